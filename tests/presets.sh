#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the presets, which hold each platform's facts, agree with
# themselves and with what the documents claim: each Linux cross preset's
# triplet is the one that Debian gives the architecture it is named for,
# every platform (amd64's release, each cross preset, each Windows one)
# has a workflow that configures, builds, tests, packages and sums it,
# HACKING's table of workflows names each, and the README's Platforms
# section lists the Linux architectures, no more and no fewer, and names
# every Windows .zip.
# Usage: tests/presets.sh   (needs jq and dpkg-architecture)
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C
source_dir=$(cd "$(dirname "$0")/.." && pwd)
presets=$source_dir/CMakePresets.json
me=presets
# shellcheck source=../cmake/helpers.sh
. "$source_dir/cmake/helpers.sh"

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
# dpkg-architecture reads DEB_HOST_ARCH and the like from the environment.
clean=()
while IFS= read -r variable; do clean+=(-u "$variable"); done < <(compgen -e | grep '^DEB_' || true)
for entry in "${cross[@]}"; do
	name=${entry% *} triplet=${entry#* }
	debian=$(env "${clean[@]}" dpkg-architecture -a "$name" -qDEB_HOST_GNU_TYPE 2>/dev/null || echo "nothing")
	[ "$debian" = "$triplet" ] || problem "the preset $name builds for $triplet; Debian's $name is $debian"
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
# The list that follows "as Debian names them:", up to the semicolon.
listed=${platforms_section#*as Debian names them: }
[ "$listed" != "$platforms_section" ] || problem "README.md's Platforms section lists no architectures \"as Debian names them:\""
listed=${listed%%;*}
listed=${listed//, and /, }
listed=${listed// and /, }
while IFS= read -r line; do problem "$line"; done < <(
	diff <(printf '%s\n' "${architectures[@]}" | sort) <(printf '%s\n' "${listed//, /$'\n'}" | sort) |
		sed -n "s/^< \(.*\)/README.md's list of architectures does not name \1/p
			s/^> \(.*\)/README.md's list of architectures names \1, which no preset builds/p"
)
for zip in "${zips[@]}"; do
	[[ $platforms_section == *"$zip"* ]] || problem "README.md's Platforms section does not name $zip"
done
workflow_table=$(grep '^| `' "$source_dir/HACKING.md" || true)
for platform in "${platforms[@]}"; do
	[[ $workflow_table == *"\`$platform\`"* ]] || problem "HACKING.md's table of workflows does not name $platform"
done

echo "presets: ${#platforms[@]} platforms, ${#architectures[@]} Linux architectures: ${architectures[*]}"
((failures == 0))
