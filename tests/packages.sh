#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the packages that a workflow left in each build tree, as a
# packager and a user would. A tree with a .zip is a Windows build: the
# .zip must hold the program, LICENSE and README.md. Any other tree holds
# a .deb and a binary tarball, which must hold the program, both manual
# pages, the copyright file and the changelog, and lintian must accept the
# .deb. For the build machine's own architecture, besides: the installed
# tree and both packages print the table, hardening-check accepts the
# binary, dpkg installs, runs and removes the package (as root only), the
# source tarball holds exactly what git tracks and passes the tests on its
# own, and a second clone built later in another folder gives the same
# three files, byte for byte.
# Usage: tests/packages.sh BUILD_DIR...
set -euo pipefail
shopt -s inherit_errexit nullglob

source_dir=$(cd "$(dirname "$0")/.." && pwd)
expected="$source_dir/tests/expected.txt"
work=$(mktemp -d "${TMPDIR:-/tmp}/salztabelle packages.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
	echo "packages: FAIL: $*" >&2
	exit 1
}
ok() { echo "packages: ok: $*"; }

# The one file matching a pattern.
only() {
	local matches=("$@")
	((${#matches[@]} == 1)) || fail "expected one file, found ${#matches[@]}: ${matches[*]:-$1}"
	echo "${matches[0]}"
}

# A tree (installed, or a package unpacked) as a user gets it.
check_tree() { # what, its prefix, whether to run the program
	local name=$1 root=$2 run=$3 file
	for file in bin/salztabelle share/man/man1/salztabelle.1.gz \
		share/man/de/man1/salztabelle.1.gz \
		share/doc/salztabelle/copyright share/doc/salztabelle/changelog.gz; do
		[ -f "$root/$file" ] || fail "$name lacks $file"
	done
	if [ "$run" = run ]; then
		"$root/bin/salztabelle" >"$work/out" || fail "$name: the program failed"
		cmp -s "$expected" "$work/out" || fail "$name: the program's output is not the table"
	fi
	ok "$name holds the program, its manual pages and documents"
}

check_lintian() { # .deb
	local tags="$work/lintian"
	lintian --pedantic --display-info --display-experimental "$1" >"$tags" 2>&1 || true
	if grep -E '^[EW]: ' "$tags"; then
		fail "lintian reports errors or warnings on $(basename "$1")"
	fi
	grep -E '^[IPX]: ' "$tags" | sed 's/^/packages: lintian, accepted: /' || true
	ok "lintian accepts $(basename "$1")"
}

check_hardening() { # binary
	local report line
	report=$(hardening-check "$1" 2>&1 || true)
	for line in "Position Independent Executable: yes" \
		"Fortify Source functions: yes" "Read-only relocations: yes" \
		"Immediate binding: yes"; do
		grep -qF "$line" <<<"$report" || fail "hardening-check: not \"$line\":
$report"
	done
	ok "hardening-check: PIE, fortified functions, read-only relocations, immediate binding"
}

# dpkg installs the package, man shows both pages, and dpkg -r leaves none
# of the package's files behind.
check_dpkg() { # .deb
	if [ "$(id -u)" != 0 ]; then
		echo "packages: skipped: installing the .deb needs root"
		return
	fi
	if dpkg-query -W -f='${Status}' salztabelle 2>/dev/null | grep -q installed; then
		fail "salztabelle is already installed here; not touching it"
	fi
	dpkg -i "$1" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; dpkg -r salztabelle >/dev/null 2>&1 || true; fail "dpkg -i $1"; }
	trap 'dpkg -r salztabelle >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
	dpkg -L salztabelle >"$work/files"
	salztabelle >"$work/out" || fail "the installed program failed"
	cmp -s "$expected" "$work/out" ||
		fail "the installed program does not print the table"
	MANPAGER=cat MANWIDTH=80 man salztabelle 2>&1 | grep -q 'print the table of salts' ||
		fail "man salztabelle does not show the page"
	MANPAGER=cat MANWIDTH=80 man -L de salztabelle 2>&1 | grep -q 'Tabelle der Salze' ||
		fail "man -L de salztabelle does not show the German page"
	dpkg -r salztabelle >/dev/null
	trap 'rm -rf "$work"' EXIT
	local file left=()
	while IFS= read -r file; do
		if [ -e "$file" ] && [ ! -d "$file" ]; then left+=("$file"); fi
	done <"$work/files"
	[ ! -e /usr/share/doc/salztabelle ] || left+=(/usr/share/doc/salztabelle)
	((${#left[@]} == 0)) || fail "dpkg -r left ${left[*]}"
	ok "dpkg installs the package, man shows both pages, dpkg -r removes it"
}

check_source_tarball() { # build tree, version
	local tarball="$1/salztabelle-$2.tar.gz" top="salztabelle-$2"
	[ -f "$tarball" ] || fail "no $tarball"
	tar -tzf "$tarball" | sed "s,^$top/,," >"$work/listed"
	git -C "$source_dir" ls-files >"$work/tracked"
	diff "$work/tracked" "$work/listed" >&2 ||
		fail "$(basename "$tarball") does not hold exactly what git tracks"
	tar -xzf "$tarball" -C "$work"
	(cd "$work/$top" && cmake --workflow --preset dev) >"$work/dev.log" 2>&1 ||
		{ tail -40 "$work/dev.log" >&2; fail "the unpacked source tarball fails its tests"; }
	ok "$(basename "$tarball") holds what git tracks, and passes its tests on its own"
}

check_reproducible() { # build tree, files to compare
	local build=$1 clone="$work/second clone" file
	shift
	git clone -q "$source_dir" "$clone"
	(cd "$clone" && cmake --workflow --preset release) >"$work/release.log" 2>&1 ||
		{ tail -40 "$work/release.log" >&2; fail "the second clone's release failed"; }
	for file in "$@"; do
		cmp "$build/$file" "$clone/build/release/$file" ||
			fail "$file differs between two builds of the same commit"
	done
	ok "a second clone, built later elsewhere, gives the same $*"
}

check_build() { # build tree
	local build version deb tgz arch zips debs
	build=$(cd "$1" && pwd)
	version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
	zips=("$build"/salztabelle-*.zip)
	if ((${#zips[@]})); then
		unzip -Z1 "$(only "${zips[@]}")" | sed 's,^[^/]*/,,' | sort >"$work/zipped"
		printf '%s\n' LICENSE README.md salztabelle.exe | diff - "$work/zipped" >&2 ||
			fail "$(basename "${zips[0]}") should hold salztabelle.exe, LICENSE and README.md alone"
		debs=("$build"/*.deb)
		((${#debs[@]} == 0)) || fail "a Windows build made ${debs[*]}"
		ok "$(basename "${zips[0]}") holds salztabelle.exe, LICENSE and README.md"
		return
	fi

	deb=$(only "$build"/salztabelle_"$version"_*.deb)
	tgz=$(only "$build"/salztabelle-"$version"-Linux.tar.gz)
	arch=$(dpkg-deb -f "$deb" Architecture)
	dpkg-deb -f "$deb" Depends | grep -q '^libc6 (>= ' ||
		fail "$(basename "$deb") does not depend on libc6"
	rm -rf "$work/deb" "$work/tgz"
	dpkg-deb -x "$deb" "$work/deb"
	mkdir "$work/tgz"
	tar -xzf "$tgz" -C "$work/tgz"
	check_lintian "$deb"

	if [ "$arch" != "$(dpkg --print-architecture)" ]; then
		check_tree "$(basename "$deb")" "$work/deb/usr" no
		check_tree "$(basename "$tgz")" "$work/tgz/salztabelle-$version-Linux" no
		return
	fi
	rm -rf "$work/install"
	cmake --install "$build" --prefix "$work/install" >/dev/null
	check_tree "cmake --install" "$work/install" run
	check_tree "$(basename "$deb")" "$work/deb/usr" run
	check_tree "$(basename "$tgz")" "$work/tgz/salztabelle-$version-Linux" run
	check_hardening "$work/deb/usr/bin/salztabelle"
	check_dpkg "$deb"
	check_source_tarball "$build" "$version"
	check_reproducible "$build" "$(basename "$deb")" "$(basename "$tgz")" \
		"salztabelle-$version.tar.gz"
}

(($# > 0)) || fail "usage: tests/packages.sh BUILD_DIR..."
for dir in "$@"; do
	check_build "$dir"
done
