#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the control-flow protection that a hardened build's flags ask
# for as its objects carry it, in their GNU property notes: IBT and SHSTK
# on amd64 (-fcf-protection), BTI and PAC on arm64
# (-mbranch-protection=standard); no other architecture has such a
# marking. The linker marks a program only where every object linked
# into it is marked, the compiler's start-up files among them, so
# PROGRAM, a dynamic one, is checked where all of those carry the
# marking, and said to be skipped otherwise: Debian 12's and 13's amd64
# start-up files carry none, nor Debian 12's arm64 ones. Needs readelf.
# Usage: tests/property_notes.sh DEBIAN_ARCH COMPILER [--program PROGRAM] OBJECT...
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C
architecture=$1 compiler=$2 program=""
shift 2
if [ "${1-}" = --program ]; then program=$2 && shift 2; fi
case $architecture in
amd64) kind=x86 features=(IBT SHSTK) ;;
arm64) kind=AArch64 features=(BTI PAC) ;;
*) echo "property notes: $architecture has no control-flow marking to check" && exit 0 ;;
esac
(($#)) || { echo "property notes: no object given" >&2 && exit 2; }

# The features that a file's notes mark, one a line. GCC 16 marks an
# AArch64 object by its build attributes instead (Tag_Feature_BTI: 1),
# which the linker turns into the program's note.
marked() { # file
	readelf -nW "$1" | sed -n "s/.*Properties: $kind feature: //p" | tr ',' '\n' | tr -d ' '
	[ "$kind" != AArch64 ] || readelf -A "$1" | sed -n 's/^[[:space:]]*Tag_Feature_\([A-Z]*\):[[:space:]]*1 .*/\1/p'
}
# Fails, naming them, unless the file is marked with every feature.
check() { # file
	local feature lacking=() have
	have=$(marked "$1") || { echo "property notes: FAIL: readelf cannot read $1" && return 1; }
	for feature in "${features[@]}"; do
		grep -qx "$feature" <<<"$have" || lacking+=("$feature")
	done
	((${#lacking[@]} == 0)) || { echo "property notes: FAIL: $1 is not marked $kind ${lacking[*]}" && return 1; }
}

failures=0
for object in "$@"; do check "$object" || failures=$((failures + 1)); done
echo "property notes: $# objects checked for $kind ${features[*]}; $failures unmarked"
if [ -n "$program" ]; then
	unmarked=""
	for start in Scrt1.o crti.o crtbeginS.o crtendS.o crtn.o; do
		file=$("$compiler" -print-file-name="$start")
		if ! check "$file" >/dev/null; then unmarked=$start && break; fi
	done
	if [ -n "$unmarked" ]; then
		echo "property notes: $program skipped: the start-up file $unmarked is not marked, so the linker marks no program"
	else
		check "$program" || failures=$((failures + 1))
		echo "property notes: $program checked, as every start-up file is marked"
	fi
fi
((failures == 0))
