#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the presets, which hold each platform's facts, agree with
# themselves and with what the documents claim: each Linux cross preset's
# triplet is the one that Debian gives the architecture it is named for,
# every platform (amd64's release, each cross preset, each Windows one)
# has a workflow that configures, builds, tests, packages and sums it,
# HACKING's table of workflows names each, and the README's Platforms
# section lists the Linux architectures, no more and no fewer, and names
# every Windows .zip, and which Debian releases release each architecture;
# and a platform that this Debian release cannot build, as its preset
# says, is refused at its configure, which says so.
# Usage: tests/presets.sh   (needs jq and dpkg-architecture)
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C
source_dir=$(cd "$(dirname "$0")/.." && pwd)
presets=$source_dir/CMakePresets.json
me=presets
# shellcheck source=../cmake/helpers.sh
. "$source_dir/cmake/helpers.sh"

require_tools jq=jq dpkg-architecture=dpkg-dev
rows=$(platforms "$source_dir")
platforms=() architectures=() zips=() rpms=() kernels=() tested_only=() releases=() declared_tested=()
# dpkg-architecture reads DEB_HOST_ARCH and the like from the environment.
clean=()
while IFS= read -r variable; do clean+=(-u "$variable"); done < <(compgen -e | grep '^DEB_' || true)
this_release=$(debian_release /etc/os-release 2>/dev/null || echo "no Debian")
unbuildable=()
while IFS='|' read -r preset architecture triplet rpm _ qemu kernel zip packaged _ _ released built; do
	platforms+=("$preset")
	[ -z "$built" ] || holds_release "$built" "$this_release" || [ "$this_release" = "no Debian" ] ||
		unbuildable+=("$preset")
	[ "$packaged" = packaged ] || declared_tested+=("$preset")
	if [ -n "$zip" ]; then
		zips+=("\`salztabelle-VERSION-$zip.zip\`")
		continue
	fi
	[ -n "$architecture" ] || problem "the preset $preset names neither a Debian architecture nor a .zip"
	debian=$(env "${clean[@]}" dpkg-architecture -a "$architecture" -qDEB_HOST_GNU_TYPE 2>/dev/null || echo "nothing")
	[ "$debian" = "$triplet" ] || problem "the preset $preset builds for $triplet; Debian's $architecture is $debian"
	[ "$preset" = "$architecture" ] || [ -z "$qemu" ] || problem "the cross preset $preset is not named $architecture"
	# A tested-only platform makes no files that the README could claim.
	if [ "$packaged" != packaged ]; then
		tested_only+=("$architecture")
		continue
	fi
	architectures+=("$architecture")
	[ -n "$released" ] || problem "the preset $preset names no Debian release that releases it"
	[ -n "$built" ] || problem "the preset $preset names no Debian release that builds it"
	releases+=("$architecture ${released//;/ }")
	[ -n "$kernel" ] || problem "the preset $preset names no kernel that its programs need"
	kernels+=("$architecture $kernel")
	[ -z "$rpm" ] || rpms+=("$architecture $rpm")
done <<<"$rows"
[[ " ${platforms[*]} " == *" release "* ]] || problem "no platform preset release"
((${#zips[@]})) || problem "no Windows preset"

for platform in "${platforms[@]}"; do
	want="configure $platform, build $platform, test $platform"
	[[ " ${declared_tested[*]} " == *" $platform "* ]] ||
		want+=", build $platform-packages, build $platform-checksums"
	steps=$(jq -r --arg name "$platform" '.workflowPresets[] | select(.name == $name) |
		[.steps[] | "\(.type) \(.name)"] | join(", ")' "$presets")
	[ "$steps" = "$want" ] || problem "the workflow $platform runs [$steps], not [$want]"
	[[ $want == *-packages* ]] || continue
	for target in packages checksums; do
		targets=$(jq -r --arg name "$platform-$target" '.buildPresets[] | select(.name == $name) |
			"\(.configurePreset) \(.targets | join(" "))"' "$presets")
		[ "$targets" = "$platform $target" ] || problem "the build preset $platform-$target builds [$targets]"
	done
done

platforms_section=$(readme_platforms "$source_dir")
# A list of the section, up to its end: "a, b and c", as lines.
items() { # the text after the list's start, the list's end
	local list=${1%%"$2"*}
	list=${list// and /, }
	printf '%s\n' "${list//, /$'\n'}"
}
# What differs between what the presets hold and what the README lists.
compare() { # what, the presets' lines, the README's lines
	while IFS= read -r line; do problem "$line"; done < <(
		diff <(sort <<<"$2") <(sort <<<"$3") |
			sed -n "s/^< \(.*\)/README.md's $1 does not name \1/p
				s/^> \(.*\)/README.md's $1 names \1, which no preset builds/p"
	)
}
# The architectures, after "as Debian names them:", up to the semicolon.
listed=${platforms_section#*as Debian names them: }
[ "$listed" != "$platforms_section" ] || problem "README.md's Platforms section lists no architectures \"as Debian names them:\""
compare "list of architectures" "$(printf '%s\n' "${architectures[@]}")" "$(items "$listed" ";")"
for zip in "${zips[@]}"; do
	[[ $platforms_section == *"$zip"* ]] || problem "README.md's Platforms section does not name $zip"
done
# "amd64, arm64 and s390x have an .rpm too, named as rpm names them
# (x86_64, aarch64, s390x)", in the same order.
listed=${platforms_section#*.tar.gz\`; }
readme_rpms=$(paste -d' ' <(items "$listed" " have an .rpm too") \
	<(items "${platforms_section#*named as rpm names them (}" ")"))
compare "list of .rpm architectures" "$(printf '%s\n' "${rpms[@]}")" "$readme_rpms"
# "a Linux kernel of 3.2 or later (arm64 3.7, riscv64 4.15)": the first
# for every architecture that the parenthesis does not name.
kernel=${platforms_section#*a Linux kernel of }
oldest=${kernel%% *}
readme_kernels=$(items "${kernel#*or later (}" ")")
while read -r architecture; do
	grep -q "^$architecture " <<<"$readme_kernels" || readme_kernels+=$'\n'"$architecture $oldest"
done < <(printf '%s\n' "${architectures[@]}")
compare "kernels" "$(printf '%s\n' "${kernels[@]}")" "$readme_kernels"
# "Debian releases them in 12, 13 and unstable, except armel (12 and 13),
# loong64 (unstable: the next release) and riscv64 (13 and unstable).":
# the first for every architecture that the exceptions do not name.
listed=${platforms_section#*Debian releases them in }
readme_releases=""
if [ "$listed" = "$platforms_section" ]; then
	problem "README.md's Platforms section does not say \"Debian releases them in\""
else
	all=$(items "${listed%%, except *}" "." | paste -sd ' ')
	exceptions=${listed#*, except }
	end=').'
	exceptions="${exceptions%%"$end"*})"
	# NAMES (RELEASES[: a note]), each after a comma or "and".
	exception='^(and )?([a-z0-9]+(( and |, )[a-z0-9]+)*) [(]([^):]*)(:[^)]*)?[)](,? )?(.*)$'
	while [[ $exceptions =~ $exception ]]; do
		names=${BASH_REMATCH[2]} named=${BASH_REMATCH[5]} exceptions=${BASH_REMATCH[8]}
		while read -r name; do
			readme_releases+="$name $(items "$named" "." | paste -sd ' ')"$'\n'
		done < <(items "$names" ".")
	done
	[ -z "$exceptions" ] || problem "README.md's Debian releases end in words it cannot read: $exceptions"
	while read -r architecture; do
		grep -q "^$architecture " <<<"$readme_releases" || readme_releases+="$architecture $all"$'\n'
	done < <(printf '%s\n' "${architectures[@]}")
fi
compare "Debian releases" "$(printf '%s\n' "${releases[@]}")" "${readme_releases%$'\n'}"
workflow_table=$(grep '^| `' "$source_dir/HACKING.md" || true)
for platform in "${platforms[@]}"; do
	[[ $workflow_table == *"\`$platform\`"* ]] || problem "HACKING.md's table of workflows does not name $platform"
done

# A platform that this Debian release cannot build, as its preset says,
# is refused at its configure, which names where it builds.
if ((${#unbuildable[@]})); then
	make_work salztabelle-presets
	for preset in "${unbuildable[@]}"; do
		want="Debian $this_release cannot build $preset:"
		if (cd "$source_dir" && env -i PATH=/usr/bin:/bin "$(command -v "${CMAKE:-cmake}")" --preset "$preset" -B "$work/$preset") \
			>"$work/configure" 2>&1; then
			problem "the configure of $preset passes in Debian $this_release, which its preset says cannot build it"
		elif ! tr -s ' \n' '  ' <"$work/configure" | grep -qF "$want"; then
			problem "the configure of $preset in Debian $this_release does not say \"$want\": $(grep -A2 'CMake Error' "$work/configure" | tr -s ' \n' '  ')"
		fi
	done
fi

echo "presets: ${#platforms[@]} platforms, ${#architectures[@]} Linux architectures packaged:" \
	"${architectures[*]}${tested_only[*]:+; tested only: ${tested_only[*]}}"
((failures == 0))
