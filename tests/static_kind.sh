#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that a static program is of the kind its build found it can
# link, and hardened as that kind can be: it names no loader and no
# library, and has RELRO. A static PIE, which the system loads anywhere
# (ASLR), is also position-independent and binds its relocations at
# start-up; a static program that is not PIE has no dynamic section, so
# neither applies to it. --hardening-check adds hardening-check, which
# counts every static PIE a shared library, so readelf is the judge of
# the PIE, and of a static program's binding, which needs no BIND_NOW.
# Usage: tests/static_kind.sh [--hardening-check] static-pie|static PROGRAM
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C
me=static_kind
# shellcheck source=../cmake/helpers.sh
. "$(dirname "$0")/../cmake/helpers.sh"
hardening_check=no
if [ "$1" = --hardening-check ]; then hardening_check=yes && shift; fi
kind=$1 program=$2
linked=$(linking "$program") || fail "readelf cannot read $program"
has() { [[ $linked == *" $1 "* ]]; }
wrong=()
if has loader; then wrong+=("it names a loader (INTERP)"); fi
if has library; then wrong+=("it names a library (NEEDED)"); fi
has relro || wrong+=("it has no RELRO")
case $kind in
static-pie)
	has pie || wrong+=("it is not position-independent")
	has now || wrong+=("it has no BIND_NOW")
	;;
static)
	has fixed || wrong+=("it is not a static program at fixed addresses")
	if has dynamic; then wrong+=("it has a dynamic section"); fi
	;;
*) echo "static_kind: no kind $kind" >&2 && exit 2 ;;
esac
if ((${#wrong[@]})); then
	if has loader; then
		found="a dynamic"
	elif has pie; then
		found="a static-pie"
	else
		found="a static"
	fi
	echo "static_kind: $program is $found program, not a hardened $kind one:" >&2
	printf '  %s\n' "${wrong[@]}" >&2
	exit 1
fi
echo "static_kind: $program is a hardened $kind program"
if [ "$hardening_check" = no ]; then exit 0; fi
# hardening-check takes a static PIE for a shared library, and asks a
# program at fixed addresses for an immediate binding that it cannot
# have without a dynamic section.
options=(--nopie)
[ "$kind" = static-pie ] || options+=(--nobindnow)
exec bash "$(dirname "$0")/hardening.sh" "${options[@]}" "$program"
