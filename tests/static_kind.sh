#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that a static program is of the kind its build found it can
# link, and hardened as that kind can be: it names no loader and no
# library, and has RELRO. A static PIE, which the system loads anywhere
# (ASLR), is also position-independent and binds its relocations at
# start-up; a static program that is not PIE has no dynamic section, so
# neither applies to it. --hardening-check adds hardening-check, which
# counts every static PIE a shared library, so readelf is the judge of
# the PIE.
# Usage: tests/static_kind.sh [--hardening-check] static-pie|static PROGRAM
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C
hardening_check=no
if [ "$1" = --hardening-check ]; then hardening_check=yes && shift; fi
kind=$1 program=$2
headers=$(readelf -lhdW "$program")
failures=()
grep -q '^ *INTERP ' <<<"$headers" && failures+=("it names a loader (INTERP)")
grep -q '(NEEDED)' <<<"$headers" && failures+=("it names a library (NEEDED)")
grep -q '^ *GNU_RELRO ' <<<"$headers" || failures+=("it has no RELRO")
case $kind in
static-pie)
	grep -Eq '^ *Type: +DYN ' <<<"$headers" || failures+=("it is not position-independent")
	grep -Eq '\(FLAGS(_1)?\).*[ _]NOW' <<<"$headers" || failures+=("it has no BIND_NOW")
	;;
static)
	grep -Eq '^ *Type: +EXEC ' <<<"$headers" || failures+=("it is not a static program at fixed addresses")
	grep -q '^ *DYNAMIC ' <<<"$headers" && failures+=("it has a dynamic section")
	;;
*) echo "static_kind: no kind $kind" >&2 && exit 2 ;;
esac
if ((${#failures[@]})); then
	if grep -q '^ *INTERP ' <<<"$headers"; then
		found="a dynamic"
	elif grep -Eq '^ *Type: +DYN ' <<<"$headers"; then
		found="a static-pie"
	else
		found="a static"
	fi
	echo "static_kind: $program is $found program, not a hardened $kind one:" >&2
	printf '  %s\n' "${failures[@]}" >&2
	exit 1
fi
echo "static_kind: $program is a hardened $kind program"
[ "$hardening_check" = no ] || exec bash "$(dirname "$0")/hardening.sh" --nopie "$program"
