#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that a build's own compile and link lines carry the flags its
# preset promises: warnings as errors, and the hardening that Debian
# gives a package of that architecture (dpkg-buildflags with
# hardening=+all names the architecture's own flags, as far as this
# system's dpkg knows them), FORTIFY, the stack protector, PIE, RELRO and
# BIND_NOW among them.
# --target names the program's target, salztabelle if not given; --static
# says how it is linked: static-pie, or static, which is not PIE.
# Usage: tests/flags.sh BUILD_DIR [--warnings] [--hardening DEBIAN_ARCH]
#                      [--target TARGET] [--static static-pie|static]
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C

build=$1
shift
warnings=no architecture="" static="" target=salztabelle
while (($#)); do
	case $1 in
	--warnings) warnings=yes ;;
	--hardening) architecture=$2 && shift ;;
	--target) target=$2 && shift ;;
	--static) static=$2 && shift ;;
	*) echo "flags: unknown option $1" >&2 && exit 2 ;;
	esac
	shift
done

# The lines as the build runs them: CMake's compile commands, and the
# link line that its Makefiles run.
mapfile -t compile_lines < <(sed -n 's/^ *"command": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json")
link_file=$build/CMakeFiles/$target.dir/link.txt
[ -f "$link_file" ] || { echo "flags: no $link_file: the presets build with Makefiles" >&2 && exit 1; }
link_line=$(cat "$link_file")
((${#compile_lines[@]})) || { echo "flags: no compile line in $build/compile_commands.json" >&2 && exit 1; }

failures=0
# Every line of the kind holds every flag; a pattern matches a word.
needs() { # kind (compile or link), pattern...
	local kind=$1 line pattern lines
	shift
	if [ "$kind" = compile ]; then lines=("${compile_lines[@]}"); else lines=("$link_line"); fi
	for pattern in "$@"; do
		for line in "${lines[@]}"; do
			if ! grep -qE -- "(^| )$pattern( |$)" <<<"$line"; then
				echo "flags: FAIL: no $pattern on the $kind line: $line"
				failures=$((failures + 1))
			fi
		done
	done
}

if [ "$warnings" = yes ]; then
	needs compile -Wall -Wextra -Werror
fi
if [ -n "$architecture" ]; then
	needs compile -fstack-protector-strong '-D_FORTIFY_SOURCE=[2-9]' '-fPI[EC]'
	needs link '-Wl,(.*,)?-z,relro(,.*)?' '-Wl,(.*,)?-z,now(,.*)?'
	case $static in
	"") needs link -pie ;;
	static-pie | static) needs link "-$static" ;;
	*) echo "flags: no static kind $static" >&2 && exit 2 ;;
	esac
	# What Debian adds for this architecture beyond those.
	mapfile -t debian < <(DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_HOST_ARCH=$architecture \
		dpkg-buildflags --get CXXFLAGS | tr ' ' '\n' |
		grep -E '^-(fstack-clash-protection|fcf-protection.*|mbranch-protection=.*)$' || true)
	if ((${#debian[@]})); then needs compile "${debian[@]}"; fi
	echo "flags: Debian's own for $architecture: ${debian[*]:-none beyond the common ones}"
fi
echo "flags: ${#compile_lines[@]} compile lines and the link line checked; $failures missing"
((failures == 0))
