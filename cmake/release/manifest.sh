#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sourced by the release, which makes each package of contents.txt
# beside this file and checks it against it, and by tests/packages.sh.

# The rows of contents.txt that a format or install of KIND holds, as
# "how from path", VERSION and ARCH in the paths given.
contents() { # deb, rpm, tgz, zip, install, dh or recipe; the version; the architecture
	local formats how from path
	while read -r formats how from path; do
		[[ $formats != \#* ]] || continue
		if [[ ,$formats, == *",$1,"* ]]; then
			path=${path//VERSION/$2}
			echo "$how $from ${path//ARCH/${3:-}}"
		fi
	done <"$(dirname "${BASH_SOURCE[0]}")/contents.txt"
}

# The files that a package or install of KIND holds, in name order.
manifest() { # kind, the version, the architecture
	contents "$@" | cut -d' ' -f3- | LC_ALL=C sort
}
