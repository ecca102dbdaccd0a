#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that a build's own compile and link lines carry the flags its
# preset promises: warnings as errors, and the hardening that Debian
# gives a package of that architecture (dpkg-buildflags with
# hardening=+all names the architecture's own flags, as far as this
# system's dpkg knows them, and tests/dpkg-buildflags-13.txt and
# -unstable.txt as Debian 13's and unstable's do), FORTIFY, the stack protector, format
# security, PIE, RELRO and BIND_NOW among them, and the control-flow
# marking that they give the objects (tests/property_notes.sh). Each is read as the
# compiler and the linker read it: a later word that undoes it (-fno-X,
# -U, -z norelro, -z lazy and the like) wins.
# --target names the program's target, salztabelle if not given; --static
# says how it is linked: static-pie, or static, which is not PIE.
# --os-release names the file that says which system this is, by default
# /etc/os-release. --compiler, which --hardening needs, names the
# compiler that the build runs, whose start-up files it links.
# Usage: tests/flags.sh BUILD_DIR [--warnings]
#                      [--hardening DEBIAN_ARCH --compiler COMPILER]
#                      [--target TARGET] [--static static-pie|static]
#                      [--os-release FILE]
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C
me=flags
# shellcheck source=../cmake/helpers.sh
. "$(dirname "$0")/../cmake/helpers.sh"

build=$1
shift
warnings=no architecture="" compiler="" static="" target=salztabelle os_release=/etc/os-release
while (($#)); do
	case $1 in
	--warnings) warnings=yes ;;
	--hardening) architecture=$2 && shift ;;
	--compiler) compiler=$2 && shift ;;
	--target) target=$2 && shift ;;
	--static) static=$2 && shift ;;
	--os-release) os_release=$2 && shift ;;
	*) echo "flags: unknown option $1" >&2 && exit 2 ;;
	esac
	shift
done
[ -z "$architecture" ] || [ -n "$compiler" ] || { echo "flags: --hardening needs --compiler" >&2 && exit 2; }

# The lines as the build runs them: CMake's compile commands, and the
# link line that its Makefiles run.
mapfile -t compile_lines < <(sed -n 's/^ *"command": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json")
link_file=$build/CMakeFiles/$target.dir/link.txt
[ -f "$link_file" ] || { echo "flags: no $link_file: the presets build with Makefiles" >&2 && exit 1; }
link_line=$(cat "$link_file")
((${#compile_lines[@]})) || { echo "flags: no compile line in $build/compile_commands.json" >&2 && exit 1; }

failures=0
# The words of a line as the compiler and the linker read them: each
# -Wl,A,B as the linker's words ld:A ld:B, and the linker's -z X as z:X.
words_of() { # line
	local word part parts previous="" all
	# read splits without expanding a pattern, as a path may hold one.
	read -r -a all <<<"$1"
	for word in "${all[@]}"; do
		if [[ $word == -Wl,* ]]; then
			IFS=, read -r -a parts <<<"${word#-Wl,}"
		else
			parts=("$word")
		fi
		for part in "${parts[@]}"; do
			[[ $word == -Wl,* ]] && part=ld:$part
			if [ "$previous" = ld:-z ] && [[ $part == ld:* ]]; then
				echo "z:${part#ld:}"
			elif [ "$part" != ld:-z ]; then
				echo "$part"
			fi
			previous=$part
		done
	done
}

# Every line of the kind leaves every flag in force: a promise is
# "POSITIVE NEGATIVE", two patterns, each matching a whole word; the last
# word that matches either decides, as for the compiler and the linker.
needs() { # kind (compile or link), promise...
	local kind=$1 line promise positive negative lines word state undoer
	shift
	if [ "$kind" = compile ]; then lines=("${compile_lines[@]}"); else lines=("$link_line"); fi
	for promise in "$@"; do
		positive=${promise%% *} negative=""
		[ "$positive" = "$promise" ] || negative=${promise#* }
		for line in "${lines[@]}"; do
			state=none undoer=""
			while IFS= read -r word; do
				if [[ $word =~ ^($positive)$ ]]; then
					state=on
				elif [ -n "$negative" ] && [[ $word =~ ^($negative)$ ]]; then
					[ "$state" = none ] || { state=off && undoer=$word; }
				fi
			done < <(words_of "$line")
			case $state in
			none) echo "flags: FAIL: no $positive on the $kind line: $line" ;;
			off) echo "flags: FAIL: $positive undone by a later $undoer on the $kind line: $line" ;;
			esac
			[ "$state" = on ] || failures=$((failures + 1))
		done
	done
}

# What undoes a flag of Debian's: -fX by -fno-X or another -fX=, -mX=V
# by another -mX=.
promise_of() { # flag
	local name
	case $1 in
	-f*) name=${1#-f} && name=${name%%=*} && echo "$1 -fno-$name|-f$name=.*" ;;
	-m*=*) echo "$1 ${1%%=*}=.*" ;;
	*) echo "$1" ;;
	esac
}

if [ "$warnings" = yes ]; then
	needs compile '-Wall -Wno-all' '-Wextra -Wno-extra' '-Werror -Wno-error'
fi
if [ -n "$architecture" ]; then
	needs compile '-fstack-protector-(strong|all) -fno-stack-protector|-fstack-protector' \
		'-D_FORTIFY_SOURCE=[2-9] -U_FORTIFY_SOURCE|-D_FORTIFY_SOURCE(=[01])?' \
		'-f(PIE|PIC|pie|pic) -fno-(PIE|PIC|pie|pic)' \
		'-Wformat -Wno-format' '-Werror=format-security -Wno-error=format-security|-Wno-format-security'
	needs link 'z:relro z:norelro' 'z:now z:lazy'
	case $static in
	"") needs link '-pie -no-pie' ;;
	static-pie | static) needs link "-$static" ;;
	*) echo "flags: no static kind $static" >&2 && exit 2 ;;
	esac
	# What Debian adds for this architecture beyond those: this system's
	# dpkg-buildflags, and Debian 13's and unstable's as kept in the test
	# data, a file each, tests/dpkg-buildflags-RELEASE.txt, so that a
	# system whose dpkg names fewer holds the build to them too. On each
	# of those releases its data must be what its dpkg-buildflags says.
	# Run from /, whose prefix map holds no blank, and with no DEB_*
	# setting but these.
	cleared=()
	while IFS= read -r name; do cleared+=(-u "$name"); done < <(compgen -e | grep '^DEB_' || true)
	system_flags=$(cd / && env "${cleared[@]}" DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_HOST_ARCH="$architecture" \
		dpkg-buildflags --get CXXFLAGS | sed 's/ -ffile-prefix-map=[^ ]*//g')
	this_release=$(debian_release "$os_release" 2>/dev/null || echo "no Debian")
	all_kept=""
	for release in 13 unstable; do
		data=$(dirname "$0")/dpkg-buildflags-$release.txt
		release_flags=$(sed -n "s/^$architecture|//p" "$data" 2>/dev/null || true)
		all_kept+=" $release_flags"
		if [ -z "$release_flags" ]; then
			if [ "$this_release" = "$release" ]; then
				echo "flags: FAIL: $data has no line for $architecture; Debian $release's is: $architecture|$system_flags"
			else
				echo "flags: FAIL: $data has no line for $architecture; this test, run on Debian $release, prints it"
			fi
			failures=$((failures + 1))
		elif [ "$this_release" = "$release" ] && [ "$release_flags" != "$system_flags" ]; then
			echo "flags: FAIL: Debian $release's dpkg-buildflags for $architecture says \"$system_flags\"; $data, \"$release_flags\""
			failures=$((failures + 1))
		fi
	done
	mapfile -t debian < <(printf '%s\n' "$system_flags" "$all_kept" | tr ' ' '\n' |
		grep -E '^-(fstack-clash-protection|fcf-protection.*|mbranch-protection=.*)$' | sort -u || true)
	promises=()
	for flag in "${debian[@]}"; do promises+=("$(promise_of "$flag")"); done
	if ((${#promises[@]})); then needs compile "${promises[@]}"; fi
	echo "flags: Debian's own for $architecture: ${debian[*]:-none beyond the common ones}"
	# What those flags make of the objects, and of a dynamic program.
	objects=("$build/CMakeFiles/$target.dir/src/"*.o)
	program=()
	[ -n "$static" ] || program=(--program "$build/salztabelle")
	bash "$(dirname "$0")/property_notes.sh" "$architecture" "$compiler" "${program[@]}" "${objects[@]}" ||
		failures=$((failures + 1))
fi
echo "flags: ${#compile_lines[@]} compile lines and the link line checked; $failures missing"
((failures == 0))
