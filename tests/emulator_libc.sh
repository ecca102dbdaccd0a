#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reports which C library and loader a cross build's emulator gives the
# target's programs, from the files that tests/mapped_files.cpp, run
# through it, maps. Where the target's multiarch libc6:ARCH is installed,
# which the .deb depends on, every file it maps but itself must be that
# package's: not the libc that the cross compiler brings.
# Usage: tests/emulator_libc.sh DEBIAN_ARCH EMULATOR... PROGRAM
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C

architecture=$1
shift
program=$(realpath "${@: -1}")
mapfile -t mapped < <("$@")
((${#mapped[@]})) || { echo "emulator_libc: FAIL: $* mapped no file" && exit 1; }
libraries=()
for file in "${mapped[@]}"; do
	[ "$file" = "$program" ] || libraries+=("$file")
done
((${#libraries[@]})) || { echo "emulator_libc: FAIL: the program mapped no library: ${mapped[*]}" && exit 1; }
echo "emulator_libc: through $*, the target's programs load: ${libraries[*]}"

if [ -z "$architecture" ]; then
	echo "emulator_libc: no Debian architecture is known here (dpkg-dev is missing): not compared with libc6"
	exit 0
fi
package=libc6:$architecture
if [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) != *" ok installed" ]]; then
	echo "emulator_libc: $package is not installed here: these are the cross compiler's"
	exit 0
fi
declare -A packaged=()
while IFS= read -r file; do
	[ -f "$file" ] && packaged[$(realpath "$file")]=yes
done < <(dpkg-query -L "$package")
failures=0
for file in "${libraries[@]}"; do
	if [ -z "${packaged[$file]-}" ]; then
		echo "emulator_libc: FAIL: $file is not $package's, which is installed and which the .deb depends on"
		failures=$((failures + 1))
	fi
done
((failures == 0)) || exit 1
echo "emulator_libc: each is $package's"
