#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the presets, which hold each platform's facts, agree with
# themselves and with what the documents claim: each Linux cross preset
# is named as Debian names the architecture of its compiler's triplet,
# every platform (amd64's release, each cross preset, each Windows one)
# has a workflow that configures, builds, tests, packages and sums it,
# HACKING's table of workflows names each, and the README's Platforms
# section names every Linux architecture and every Windows .zip.
# Usage: tests/presets.sh   (needs jq and dpkg-architecture)
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C
source_dir=$(cd "$(dirname "$0")/.." && pwd)
presets=$source_dir/CMakePresets.json

failures=0
problem() {
	echo "presets: FAIL: $*"
	failures=$((failures + 1))
}

mapfile -t cross < <(jq -r '.configurePresets[] | select(.inherits == "cross") |
	"\(.name) \(.cacheVariables.SALZTABELLE_TRIPLET)"' "$presets")
((${#cross[@]})) || problem "no cross preset"
mapfile -t windows < <(jq -r '.configurePresets[] | select(.inherits == "mingw") |
	"\(.name) \(.cacheVariables.SALZTABELLE_ZIP_LABEL)"' "$presets")
((${#windows[@]})) || problem "no Windows preset"
platforms=(release)
architectures=(amd64)
zips=()
for entry in "${windows[@]}"; do
	platforms+=("${entry% *}")
	zips+=("\`salztabelle-VERSION-${entry#* }.zip\`")
done
for entry in "${cross[@]}"; do
	name=${entry% *} triplet=${entry#* }
	debian=$(dpkg-architecture -t "$triplet" -qDEB_HOST_ARCH 2>/dev/null || echo "nothing")
	[ "$debian" = "$name" ] || problem "the preset $name builds for $triplet, which Debian calls $debian"
	platforms+=("$name")
	architectures+=("$name")
done

for platform in "${platforms[@]}"; do
	want="configure $platform, build $platform, test $platform, build $platform-packages, build $platform-checksums"
	steps=$(jq -r --arg name "$platform" '.workflowPresets[] | select(.name == $name) |
		[.steps[] | "\(.type) \(.name)"] | join(", ")' "$presets")
	[ "$steps" = "$want" ] || problem "the workflow $platform runs [$steps], not [$want]"
	for target in packages checksums; do
		targets=$(jq -r --arg name "$platform-$target" '.buildPresets[] | select(.name == $name) |
			"\(.configurePreset) \(.targets | join(" "))"' "$presets")
		[ "$targets" = "$platform $target" ] || problem "the build preset $platform-$target builds [$targets]"
	done
done

platforms_section=$(sed -n '/^## Platforms/,/^## /p' "$source_dir/README.md" | tr -s ' \n' '  ')
for architecture in "${architectures[@]}" "${zips[@]}"; do
	[[ $platforms_section == *"$architecture"* ]] || problem "README.md's Platforms section does not name $architecture"
done
workflow_table=$(grep '^| `' "$source_dir/HACKING.md" || true)
for platform in "${platforms[@]}"; do
	[[ $workflow_table == *"\`$platform\`"* ]] || problem "HACKING.md's table of workflows does not name $platform"
done

echo "presets: ${#platforms[@]} platforms, ${#architectures[@]} Linux architectures: ${architectures[*]}"
((failures == 0))
