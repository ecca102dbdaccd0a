#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what a workflow left in each build tree, as a packager and a user
# would. A tree with a .zip is a Windows build: the .zip must hold the
# program, LICENSE and README.md. Any other tree holds a .deb and a binary
# tarball, and a native one an .rpm too: lintian and rpmlint must accept
# them, and each must hold the program, both manual pages and its
# documents. For the build machine's own architecture, besides: the
# installed tree and every package print the table, hardening-check
# accepts the binary, dpkg and rpm install and remove the packages (as
# root only), SHA256SUMS holds, a distribution's own build installs just
# the program, its pages and its documents, built with the distribution's
# flags, the source tarball holds HEAD and makes the same packages, and a
# second clone, built elsewhere on another day, in another zone and
# locale and under another umask, gives the same files, byte for byte.
# Usage: tests/packages.sh BUILD_DIR...
set -euo pipefail
shopt -s inherit_errexit nullglob

source_dir=$(cd "$(dirname "$0")/.." && pwd)
expected="$source_dir/tests/expected.txt"
work=$(mktemp -d "${TMPDIR:-/tmp}/salztabelle packages.XXXXXX")
installed_deb=no
cleanup() {
	if [ "$installed_deb" = yes ]; then
		dpkg -r salztabelle >/dev/null 2>&1 || true
	fi
	rm -rf "$work"
}
trap cleanup EXIT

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

# A tree (installed, or a package unpacked) as a user gets it: the files
# under its prefix, and whether to run the program.
check_tree() { # what, its prefix, run or not, then the documents it holds
	local name=$1 root=$2 run=$3 file
	shift 3
	for file in bin/salztabelle share/man/man1/salztabelle.1.gz \
		share/man/de/man1/salztabelle.1.gz "${@/#/share/doc/salztabelle/}"; do
		[ -f "$root/$file" ] || fail "$name lacks $file"
	done
	if [ "$run" = run ]; then
		"$root/bin/salztabelle" >"$work/out" || fail "$name: the program failed"
		cmp -s "$expected" "$work/out" || fail "$name: the program's output is not the table"
	fi
	ok "$name holds the program, its manual pages and $*"
}

# dpkg installs the package, man shows both pages, and dpkg -r leaves none
# of the package's files behind.
check_dpkg() { # .deb
	if dpkg-query -W -f='${Status}' salztabelle 2>/dev/null | grep -q installed; then
		fail "salztabelle is already installed here; not touching it"
	fi
	installed_deb=yes
	dpkg -i "$1" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i $1"; }
	dpkg -L salztabelle >"$work/files"
	salztabelle >"$work/out" || fail "the installed program failed"
	cmp -s "$expected" "$work/out" ||
		fail "the installed program does not print the table"
	MANPAGER=cat MANWIDTH=80 man salztabelle 2>&1 | grep -q 'print the table of salts' ||
		fail "man salztabelle does not show the page"
	MANPAGER=cat MANWIDTH=80 man -L de salztabelle 2>&1 | grep -q 'Tabelle der Salze' ||
		fail "man -L de salztabelle does not show the German page"
	dpkg -r salztabelle >/dev/null
	installed_deb=no
	local file left=()
	while IFS= read -r file; do
		if [ -e "$file" ] && [ ! -d "$file" ]; then left+=("$file"); fi
	done <"$work/files"
	[ ! -e /usr/share/doc/salztabelle ] || left+=(/usr/share/doc/salztabelle)
	((${#left[@]} == 0)) || fail "dpkg -r left ${left[*]}"
	ok "dpkg installs the package, man shows both pages, dpkg -r removes it"
}

check_rpm() { # .rpm
	local rpm=$1 name root="$work/rpm root"
	name=$(basename "$rpm")
	rpmlint -s -c "$source_dir/tests/rpmlint.toml" "$rpm" >"$work/rpmlint" 2>&1 ||
		{ cat "$work/rpmlint" >&2; fail "rpmlint rejects $name"; }
	ok "rpmlint accepts $name"
	[ "$(rpm -qp --qf '%{LICENSE}' "$rpm")" = MIT ] || fail "$name is not MIT-licensed"
	rpm -qpl "$rpm" >"$work/listed"
	printf '%s\n' /usr/bin/salztabelle /usr/share/doc/salztabelle \
		/usr/share/doc/salztabelle/LICENSE /usr/share/doc/salztabelle/README.md \
		/usr/share/man/de/man1/salztabelle.1.gz /usr/share/man/man1/salztabelle.1.gz |
		diff - "$work/listed" >&2 || fail "$name holds other files"
	rpm -qpR "$rpm" | grep -qx 'libc.so.6(GLIBC_2.34)(64bit)' ||
		fail "$name does not require libc: $(rpm -qpR "$rpm" | tr '\n' ' ')"
	ok "$name is MIT, holds the program, its pages and documents, and requires libc"
	if [ "$(id -u)" != 0 ]; then
		echo "packages: skipped: installing the .rpm needs root"
		return
	fi
	# Debian's rpm keeps its database in HOME unless told otherwise.
	local in_root=(rpm --root "$root" --dbpath /var/lib/rpm)
	{
		"${in_root[@]}" --initdb &&
			"${in_root[@]}" -i --nodeps "$rpm"
	} 2>"$work/rpm.log" || { cat "$work/rpm.log" >&2; fail "rpm -i $name"; }
	"$root/usr/bin/salztabelle" >"$work/out" || fail "the program installed by rpm failed"
	cmp -s "$expected" "$work/out" || fail "the program installed by rpm does not print the table"
	"${in_root[@]}" -e salztabelle 2>"$work/rpm.log" ||
		{ cat "$work/rpm.log" >&2; fail "rpm -e salztabelle"; }
	local left
	left=$(find "$root" -path "$root/var/lib/rpm" -prune -o ! -type d -print)
	[ -z "$left" ] || fail "rpm -e left $left"
	ok "rpm installs $name, the program prints the table, rpm -e removes it"
}

# A distribution builds as Debian's debhelper does: prefix /usr, build
# type None, its own flags, and DESTDIR.
check_distribution_build() {
	local build="$work/distribution" dest="$work/destdir" cxxflags ldflags
	local compiler line word count=0
	cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
	ldflags=$(dpkg-buildflags --get LDFLAGS)
	CXXFLAGS=$cxxflags LDFLAGS=$ldflags cmake -S "$source_dir" -B "$build" \
		-DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=None >"$work/configure.log" 2>&1 ||
		{ cat "$work/configure.log" >&2; fail "the distribution's configure failed"; }
	cmake --build "$build" --verbose >"$work/build.log" 2>&1 ||
		{ cat "$work/build.log" >&2; fail "the distribution's build failed"; }
	DESTDIR=$dest cmake --install "$build" >/dev/null
	(cd "$dest" && find . ! -type d | sort) >"$work/installed"
	printf '%s\n' ./usr/bin/salztabelle ./usr/share/doc/salztabelle/LICENSE \
		./usr/share/doc/salztabelle/README.md ./usr/share/man/de/man1/salztabelle.1.gz \
		./usr/share/man/man1/salztabelle.1.gz | diff - "$work/installed" >&2 ||
		fail "the distribution's install holds other files"
	compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
	while IFS= read -r line; do
		count=$((count + 1))
		for word in $cxxflags; do
			[[ " $line " == *" $word "* ]] || fail "no $word in: $line"
		done
		if [[ $line != *" -c "* ]]; then
			for word in $ldflags; do
				[[ " $line " == *" $word "* ]] || fail "no $word in: $line"
			done
		fi
	done < <(grep -F "$compiler " "$work/build.log")
	((count >= 3)) || fail "found $count compile and link lines in the build log"
	ok "a distribution's build installs the program, its pages and documents alone, with its flags on all $count compile and link lines"
}

# What a user who skips the presets gets: a plain configure builds Release,
# one in the source tree fails and leaves nothing behind, and cpack's own
# source package refuses to pack the tree.
check_plain_configure() { # build tree
	local plain="$work/plain" tree="$work/in source" waited=0
	cmake -S "$source_dir" -B "$plain" >/dev/null
	grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$plain/CMakeCache.txt" ||
		fail "a plain configure does not build Release"
	mkdir "$tree"
	git -C "$source_dir" archive HEAD | tar -x -C "$tree"
	if (cd "$tree" && cmake . >/dev/null 2>&1); then
		fail "a configure in the source tree succeeded"
	fi
	while [ -e "$tree/CMakeCache.txt" ] || [ -e "$tree/CMakeFiles" ]; do
		((waited++ < 50)) || fail "a configure in the source tree left CMakeCache.txt or CMakeFiles"
		sleep 0.1
	done
	if (cd "$1" && cpack --config CPackSourceConfig.cmake) >"$work/cpack.log" 2>&1; then
		fail "cpack made a source package"
	fi
	grep -q "source_tarball" "$work/cpack.log" ||
		fail "cpack's refusal does not name the target: $(cat "$work/cpack.log")"
	ok "a plain configure builds Release, one in the source tree cleans up, cpack's source package refuses"
}

check_source_tarball() { # build tree, version, the packages it must remake
	local build=$1 top="salztabelle-$2" file
	local tarball="$1/salztabelle-$2.tar.gz"
	shift 2
	[ -f "$tarball" ] || fail "no $tarball"
	tar -tzf "$tarball" | grep -v '/$' | sed "s,^$top/,," >"$work/listed"
	git -C "$source_dir" ls-tree -r --name-only HEAD >"$work/tracked"
	diff "$work/tracked" "$work/listed" >&2 ||
		fail "$(basename "$tarball") does not hold exactly HEAD"
	tar -xzf "$tarball" -C "$work"
	(cd "$work/$top" && cmake --workflow --preset release) >"$work/release.log" 2>&1 ||
		{ tail -40 "$work/release.log" >&2; fail "the unpacked source tarball's release failed"; }
	grep -q "made from a git checkout" "$work/release.log" ||
		fail "the unpacked source tarball's release does not say why it makes no source tarball"
	for file in "$@"; do
		cmp "$build/$file" "$work/$top/build/release/$file" ||
			fail "$file from the source tarball differs from the one from git"
	done
	ok "$(basename "$tarball") holds HEAD, and its release makes the same $*"
}

# The second clone is built on a tmpfs where there is one, in a folder
# whose path holds a blank, under umask 077, in another zone and locale
# and with another HOME, 400 days later.
check_reproducible() { # build tree, then the files to compare
	local build=$1 base=$work clone file filesystem
	shift
	if [ -w /dev/shm ] && [ "$(stat -f -c %T /dev/shm)" = tmpfs ]; then
		base=$(mktemp -d "/dev/shm/salztabelle second.XXXXXX")
	fi
	filesystem=$(stat -f -c %T "$base")
	clone="$base/second clone"
	git clone -q "$source_dir" "$clone"
	mkdir "$base/home"
	(cd "$clone" && umask 077 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 HOME="$base/home" \
		faketime '+400 days' cmake --workflow --preset release) >"$work/second.log" 2>&1 ||
		{ tail -40 "$work/second.log" >&2; fail "the second clone's release failed"; }
	for file in "$@"; do
		cmp "$build/$file" "$clone/build/release/$file" ||
			fail "$file differs between two builds of the same commit"
	done
	[ "$base" = "$work" ] || rm -rf "$base"
	ok "a second clone, built on $filesystem under umask 077, elsewhere and 400 days later, gives the same $*"
}

check_build() { # build tree
	local build version deb tgz rpm arch zips debs native=no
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
	[ "$arch" != "$(dpkg --print-architecture)" ] || native=yes
	dpkg-deb -f "$deb" Depends | grep -q '^libc6 (>= ' ||
		fail "$(basename "$deb") does not depend on libc6"
	rm -rf "$work/deb" "$work/tgz"
	dpkg-deb -x "$deb" "$work/deb"
	mkdir "$work/tgz"
	tar -xzf "$tgz" -C "$work/tgz"
	# Installed-Size as dpkg-gencontrol counts it: KiB, rounded up, for
	# each file or link, and 1 for anything else.
	local size
	size=$(find "$work/deb" -mindepth 1 -printf '%y %s\n' |
		awk '{ n += ($1 == "f" || $1 == "l") ? int(($2 + 1023) / 1024) : 1 } END { print n }')
	[ "$(dpkg-deb -f "$deb" Installed-Size)" = "$size" ] ||
		fail "$(basename "$deb") says Installed-Size $(dpkg-deb -f "$deb" Installed-Size), where dpkg counts $size"
	lintian --fail-on error,warning --pedantic --display-info --display-experimental "$deb" ||
		fail "lintian rejects $(basename "$deb")"
	ok "lintian accepts $(basename "$deb"), whose Installed-Size is dpkg's count, $size"
	local run=no
	[ "$native" = no ] || run=run
	check_tree "$(basename "$deb")" "$work/deb/usr" "$run" README.md copyright changelog.gz
	[ ! -e "$work/deb/usr/share/doc/salztabelle/LICENSE" ] ||
		fail "$(basename "$deb") holds LICENSE beside its copyright file"
	check_tree "$(basename "$tgz")" "$work/tgz/salztabelle-$version-Linux" "$run" LICENSE README.md
	[ "$native" = yes ] || return 0

	rpm=$(only "$build"/salztabelle-"$version"-1.*.rpm)
	rm -rf "$work/install"
	cmake --install "$build" --prefix "$work/install" >/dev/null
	check_tree "cmake --install" "$work/install" run LICENSE README.md
	hardening-check --nostackprotector --nocfprotection "$work/deb/usr/bin/salztabelle" \
		>"$work/hardening" || { cat "$work/hardening" >&2; fail "hardening-check rejects the packaged program"; }
	ok "hardening-check accepts the packaged program"
	if [ "$(id -u)" = 0 ]; then
		check_dpkg "$deb"
	else
		echo "packages: skipped: installing the .deb needs root"
	fi
	check_rpm "$rpm"
	(cd "$build" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not hold"
	grep -c . "$build/SHA256SUMS" | grep -qx 4 || fail "SHA256SUMS does not list the four files"
	ok "SHA256SUMS holds for the four files of the release"
	check_distribution_build
	check_plain_configure "$build"
	local packages=("$(basename "$deb")" "$(basename "$rpm")" "$(basename "$tgz")")
	check_source_tarball "$build" "$version" "${packages[@]}"
	check_reproducible "$build" "${packages[@]}" "salztabelle-$version.tar.gz" SHA256SUMS
}

(($# > 0)) || fail "usage: tests/packages.sh BUILD_DIR..."
for dir in "$@"; do
	check_build "$dir"
done
