#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sourced by the release and by tests/packages.sh, which check each
# package against what this reads.

# The files that a package or install of KIND holds, in name order, from
# manifest.txt beside this file.
manifest() { # deb, rpm, tgz, zip, install, dh or recipe; the version; the architecture
	sed -n "s/^$1 //p" "$(dirname "${BASH_SOURCE[0]}")/manifest.txt" |
		sed "s/VERSION/$2/g; s/ARCH/${3:-}/g" | LC_ALL=C sort
}
