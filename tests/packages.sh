#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what a workflow left in each build tree, as a packager and a user
# would. A tree with a .zip is a Windows build; any other holds a .deb and
# a binary tarball, and a native one an .rpm, the source tarball and
# SHA256SUMS too. Every package must hold what the manifest below says,
# and lintian and rpmlint must accept them. For the build machine's own
# architecture, besides: the packages' programs print the table, apt and
# rpm install and remove them (as root only), distributions' own recipes
# (debhelper, natively and for arm64, and a plain rpm recipe) build the source
# tarball with no patch, the release refuses what it must refuse, and
# builds in odd paths, from the source tarball and from a second clone on
# another day, zone, locale and umask give the same files, byte for byte.
# Usage: tests/packages.sh BUILD_DIR...
#        tests/packages.sh --deb|--rpm|--tgz FILE VERSION   (that package alone)
#        tests/packages.sh --zip FILE VERSION COMPILER TRIPLET   (a .zip alone,
#                                     as that cross compiler built it)
# Needs what tools= below and its last lines name, and says which are
# missing in one install line.
set -euo pipefail
shopt -s inherit_errexit nullglob

source_dir=$(cd "$(dirname "$0")/.." && pwd)
expected="$source_dir/tests/expected.txt"
me=packages fail_tag=FAIL
# shellcheck source=../cmake/helpers.sh
. "$source_dir/cmake/helpers.sh"
# The builder that the releases here meet is this script's own: what
# would shape a build in the caller's environment (a CUDA LIBRARY_PATH,
# say), which a packaging configure refuses, is left out.
while read -r variable _; do unset "$variable"; done < <(grep '^[A-Z]' "$source_dir/cmake/release/environment.txt")
# Everything this script and the tools it runs write outside the build
# trees goes here: rpm's database, lintian's files, the second builds.
# Its path holds a blank, which every tool but rpm's scripts must take;
# rpmbuild, and the releases, which run it, get a TMPDIR of their own,
# which they must leave empty.
caller_tmpdir=${TMPDIR:-/tmp}
make_work "salztabelle packages"
rpm_work=$(mktemp -d "$caller_tmpdir/salztabelle-rpmbuild.XXXXXX")
remove_at_exit "$rpm_work"
release_tmpdir=$(mktemp -d "$caller_tmpdir/salztabelle-release.XXXXXX")
remove_at_exit "$release_tmpdir"
export TMPDIR=$work
installed_deb=no
shm_base=""
cleanup() {
	if [ "$installed_deb" = yes ]; then
		"${apt[@]}" remove salztabelle >/dev/null 2>&1 || true
	fi
	rm -rf ${shm_base:+"$shm_base"}
}
rpm_query=(env "HOME=$work" rpm --dbpath "$work/rpmdb")
# apt installs the .deb as the README says, waiting for another apt or
# dpkg, such as the system's own updates, that holds the lock.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -q -y -o DPkg::Lock::Timeout=600)

ok() { echo "packages: ok: $*"; }

# The one file matching a pattern; the pattern is what nullglob left when
# nothing matched, so it is given again to name what is missing.
only() { # what, matches...
	local what=$1
	shift
	(($# == 1)) || fail "expected one $what, found $#: ${*:-none}"
	echo "$1"
}

# shellcheck source=/dev/null # checked on its own
. "$source_dir/cmake/release/manifest.sh"

# What a package or install of KIND must hold by this test's own rules,
# not by the manifest that the release reads, so that one edit made to
# both is seen. Every package holds the program, the licence and the
# README, and, but for a .zip, both pages, compressed; a .deb holds the
# licence as its copyright file, and its changelog; a tarball, glibc's
# notice. An install holds the program and its pages alone, and
# debhelper's .deb no README.
required() { # kind, version, architecture
	local top="" program=bin/salztabelle docs=share/doc/salztabelle licence="" readme=yes
	local pages=(share/man/man1/salztabelle.1 share/man/de/man1/salztabelle.1) gz=.gz
	case $1 in
	deb | dh) top=usr/ licence=$docs/copyright && echo "usr/$docs/changelog.gz" ;;
	rpm | recipe) top=usr/ licence=share/licenses/salztabelle/LICENSE ;;
	tgz)
		top=salztabelle-$2-Linux-$3/ licence=$docs/LICENSE
		printf '%s\n' "$top$docs/glibc/LGPL-2.1" "$top$docs/glibc/README" "$top$docs/glibc/copyright"
		;;
	zip)
		top=salztabelle-$2-$3/ program=salztabelle.exe licence=LICENSE docs="" pages=()
		echo "${top}mingw-w64-copyright.txt"
		;;
	install) readme=no ;;
	esac
	[ "$1" != dh ] || readme=no
	[ "$1" != recipe ] && [ "$1" != install ] || gz=""
	echo "$top$program"
	[ -z "$licence" ] || echo "$top$licence"
	[ "$readme" = no ] || echo "$top${docs:+$docs/}README.md"
	for page in "${pages[@]}"; do echo "$top$page$gz"; done
}

# Fails unless the file list on stdin is the manifest's, and holds what
# the rules above require.
holds() { # what, its manifest, version, architecture
	local listed lacking
	listed=$(LC_ALL=C sort)
	diff <(manifest "$2" "$3" "${4:-}") <(printf '%s\n' "$listed") >&2 ||
		fail "$1 holds other files than its manifest"
	lacking=$(LC_ALL=C comm -23 <(required "$2" "$3" "${4:-}" | LC_ALL=C sort) <(printf '%s\n' "$listed"))
	[ -z "$lacking" ] || fail "$1 lacks ${lacking//$'\n'/ }, which every $2 must hold"
}

files_in() { # tree
	(cd "$1" && find . ! -type d | sed 's,^\./,,')
}

# The program in a tree prints the table, through the build's emulator
# where it has one.
prints_table() { # what, program, emulator...
	"${@:3}" "$2" >"$work/out" || fail "$1: the program failed"
	cmp -s "$expected" "$work/out" || fail "$1: the program's output is not the table"
}

# Installed-Size as dpkg documents it: the package's tree, DEBIAN/
# included, but for the control file it is written into; each file or
# link by its size in KiB rounded up, anything else as 1.
installed_size() { # .deb
	rm -rf "$work/size"
	dpkg-deb -R "$1" "$work/size"
	rm "$work/size/DEBIAN/control"
	find "$work/size" -printf '%y %s\n' |
		awk '{ n += ($1 == "f" || $1 == "l") ? int(($2 + 1023) / 1024) : 1 } END { print n }'
}

check_deb() { # .deb, version, emulator...
	local deb=$1 name program want glibc size architecture
	name=$(basename "$deb")
	rm -rf "$work/deb"
	dpkg-deb -x "$deb" "$work/deb"
	files_in "$work/deb" | holds "$name" deb "$2"
	# Its files are dated as CHANGELOG.md's newest heading, to the minute
	# where the heading gives a time, and to the day's start where not.
	local heading stamp dates
	heading=$(newest_date)
	[[ $heading == *" UTC" ]] || heading+=" 00:00 UTC"
	stamp=$(LC_ALL=C TZ=UTC date -d "${heading% UTC}" '+%F %T')
	dates=$(dpkg-deb --fsys-tarfile "$deb" | LC_ALL=C TZ=UTC tar -tv --full-time | awk '{ print $4, $5 }' | sort -u)
	[ "$dates" = "$stamp" ] ||
		fail "$name's files are dated ${dates//$'\n'/, }, not $stamp, as CHANGELOG.md's newest heading says"
	program=$work/deb/usr/bin/salztabelle
	architecture=$(dpkg-deb -f "$deb" Architecture)
	want=$(machine_platform "$source_dir" "$(program_machine "$program")")
	[ "$architecture" = "$want" ] ||
		fail "$name says Architecture $architecture; its program is for ${want:-$(program_machine "$program")}"
	glibc=$(glibc_needed "$program")
	[ "$(dpkg-deb -f "$deb" Depends)" = "libc6 (>= $glibc)" ] ||
		fail "$name says Depends: $(dpkg-deb -f "$deb" Depends); its program needs GLIBC_$glibc"
	# What the README says the packages need: the glibc, where it says how
	# to install them, and for armhf the processor, as the program's own
	# attributes name it.
	local platforms cpu install
	platforms=$(readme_platforms "$source_dir")
	install=$(readme_section "$source_dir" Install)
	# "need glibc 2.34 or later", or for an architecture of its own,
	# "loong64's glibc 2.36 or later".
	if [[ $install == *" $architecture's glibc "* ]]; then
		[[ $install == *" $architecture's glibc $glibc or later"* ]] ||
			fail "README.md's Install section does not say \"$architecture's glibc $glibc or later\", which $name's program needs"
	else
		[[ $install == *"The .deb and the .rpm need glibc $glibc or later"* ]] ||
			fail "README.md's Install section does not say \"The .deb and the .rpm need glibc $glibc or later\", which $name's program needs"
	fi
	if [ "$architecture" = armhf ]; then
		cpu=$(readelf -A "$program" | sed -n 's/^ *Tag_CPU_arch: //p')
		if [ "$cpu" != v7 ] || [[ $platforms != *"armhf needs ARMv7 or later"* ]]; then
			fail "$name's program is for the ARM processor $cpu; README.md's Platforms section does not say so"
		fi
	fi
	size=$(installed_size "$deb")
	[ "$(dpkg-deb -f "$deb" Installed-Size)" = "$size" ] ||
		fail "$name says Installed-Size $(dpkg-deb -f "$deb" Installed-Size), where dpkg's rule counts $size"
	prints_table "$name" "$program" "${@:3}"
	lintian --fail-on error,warning --pedantic --display-info --display-experimental "$deb" ||
		fail "lintian rejects $name"
	ok "$name holds its manifest, is $want, depends on libc6 (>= $glibc), counts $size KiB, prints the table, and lintian accepts it"
}

# A tarball's program is static: it names no loader and no library, and
# prints the table with no C library at all, through the emulator with an
# empty directory for the target's libraries, or natively in an empty
# root that holds nothing but the program (as root); armel's also on the
# ARM1176 of the first Raspberry Pi and the Pi Zero. The Linux it needs,
# as its own ABI note names it, is what the README says.
check_tgz() { # tarball, version, architecture, emulator...
	local name program emulator=("${@:4}") found linked
	name=$(basename "$1")
	rm -rf "$work/tgz"
	mkdir "$work/tgz"
	tar -xzf "$1" -C "$work/tgz"
	files_in "$work/tgz" | holds "$name" tgz "$2" "$3"
	program=$work/tgz/salztabelle-$2-Linux-$3/bin/salztabelle
	found=$(machine_platform "$source_dir" "$(program_machine "$program")")
	[ "$found" = "$3" ] || fail "$name holds a program for ${found:-$(program_machine "$program")}"
	linked=$(linking "$program")
	if [[ $linked == *" loader "* || $linked == *" library "* ]]; then
		fail "$name's program is not static: it names a loader or a library"
	fi
	rm -rf "$work/no-libc"
	mkdir "$work/no-libc"
	if ((${#emulator[@]})); then
		[ "${emulator[1]-}" = -L ] || fail "the emulator ${emulator[*]} takes no -L for the target's libraries"
		emulator[2]=$work/no-libc
		prints_table "$name, with no C library" "$program" "${emulator[@]}"
		if [ "$3" = armel ]; then
			prints_table "$name, on an ARM1176" "$program" "${emulator[0]}" -cpu arm1176 "${emulator[@]:1}"
		fi
	elif [ "$(id -u)" = 0 ]; then
		cp "$program" "$work/no-libc/salztabelle"
		prints_table "$name, in an empty root" /salztabelle chroot "$work/no-libc"
	else
		echo "packages: skipped: running $name's program in an empty root needs root"
	fi
	local abi want
	abi=$(readelf -n "$program" | sed -n 's/^ *OS: Linux, ABI: \([0-9]*\.[0-9]*\)\..*/\1/p')
	want=$(platform_fact "$source_dir" "$3" kernel)
	[[ -n $abi && $abi == "$want" ]] ||
		fail "$name's program needs Linux ${abi:-of no version}; the preset of $3 says ${want:-nothing}"
	# glibc's licence, its copyright file, and the glibc its README names,
	# as this system's dpkg knows it.
	local notice=$work/tgz/salztabelle-$2-Linux-$3/share/doc/salztabelle/glibc package glibc
	cmp -s /usr/share/common-licenses/LGPL-2.1 "$notice/LGPL-2.1" ||
		fail "$name does not hold the LGPL 2.1, glibc's licence"
	read -r package glibc < <(sed -n "s/^This glibc is Debian's package \([^,]*\), version \([^,]*\), built$/\1 \2/p" "$notice/README")
	[[ -n $glibc && $(dpkg-query -W -f '${Version}' "$package" 2>/dev/null) == "$glibc" ]] ||
		fail "$name's glibc README names ${package:-no package} ${glibc:-of no version}, which dpkg does not know here"
	cmp -s "/usr/share/doc/${package%%:*}/copyright" "$notice/copyright" ||
		fail "$name does not hold the copyright file of $package"
	# Its source: the source package glibc, at the version that the
	# package was built from, which a cross toolchain's names in its
	# Built-Using; this test's own reading of dpkg.
	local source built_using named
	IFS='|' read -r source built_using < <(dpkg-query -W -f '${source:Package}=${source:Version}|${Built-Using}\n' "$package")
	if [[ $built_using == *"glibc (= "* ]]; then
		source=${built_using#*glibc (= } source=glibc=${source%%)*}
	fi
	named=$(sed -n 's/^  apt-get source //p' "$notice/README")
	[ "$named" = "$source" ] || fail "$name's glibc README names the source ${named:-nothing}, not $source, which $package was built from"
	ok "$name holds its manifest, a static program for Linux $abi, which prints the table with no C library, and the notices of its glibc, $package $glibc, from $source"
}

# apt installs the package, man shows both pages, and its removal leaves none
# of the package's files behind.
check_dpkg() { # .deb
	if dpkg-query -W -f='${Status}' salztabelle 2>/dev/null | grep installed >/dev/null; then
		fail "salztabelle is already installed here; not touching it"
	fi
	installed_deb=yes
	"${apt[@]}" install --no-install-recommends "$1" >"$work/dpkg.log" 2>&1 ||
		{ cat "$work/dpkg.log" >&2; fail "apt-get install $1"; }
	dpkg -L salztabelle >"$work/files"
	prints_table "the installed program" salztabelle
	# Justified text may set words two blanks apart.
	MANPAGER=cat MANWIDTH=80 man salztabelle 2>&1 | tr -s ' ' | grep 'print the table of salts' >/dev/null ||
		fail "man salztabelle does not show the page"
	MANPAGER=cat MANWIDTH=80 man -L de salztabelle 2>&1 | tr -s ' ' | grep 'Tabelle der Salze' >/dev/null ||
		fail "man -L de salztabelle does not show the German page"
	"${apt[@]}" remove salztabelle >/dev/null 2>&1
	installed_deb=no
	local file left=()
	while IFS= read -r file; do
		if [ -e "$file" ] && [ ! -d "$file" ]; then left+=("$file"); fi
	done <"$work/files"
	[ ! -e /usr/share/doc/salztabelle ] || left+=(/usr/share/doc/salztabelle)
	((${#left[@]} == 0)) || fail "apt-get remove left ${left[*]}"
	ok "apt-get installs the package, man shows both pages, apt-get remove removes it"
}

# The regular files that an .rpm holds.
rpm_files() { # .rpm
	"${rpm_query[@]}" -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$1" | sed -n 's,^-[^ ]* /,,p'
}

# An .rpm's label, listing and Requires; its program prints the table,
# through the build's emulator for another architecture. The build
# machine's own rpm installs and removes it too.
check_rpm() { # .rpm, version, emulator...
	local rpm=$1 version=$2 name root="$work/rpm root" program want glibc bits=""
	name=$(basename "$rpm")
	shift 2
	rpm_files "$rpm" | holds "$name" rpm "$version"
	rm -rf "$work/rpm-files"
	mkdir "$work/rpm-files"
	rpm2archive - <"$rpm" | tar -xzf - -C "$work/rpm-files"
	program=$work/rpm-files/usr/bin/salztabelle
	want=$(machine_platform "$source_dir" "$(program_machine "$program")")
	[ -n "$want" ] || fail "$name's program is for $(program_machine "$program"), which no platform's preset names"
	want=$(platform_fact "$source_dir" "$want" rpm)
	if [ "$("${rpm_query[@]}" -qp --qf '%{ARCH}' "$rpm")" != "$want" ] || [[ $name != *".$want.rpm" ]]; then
		fail "$name is labelled $("${rpm_query[@]}" -qp --qf '%{ARCH}' "$rpm"); its program is $want"
	fi
	glibc=$(glibc_needed "$program")
	[[ $(program_machine "$program") != ELF64* ]] || bits="(64bit)"
	"${rpm_query[@]}" -qpR "$rpm" | grep -xF "libc.so.6(GLIBC_$glibc)$bits" >/dev/null ||
		fail "$name does not require libc.so.6(GLIBC_$glibc)$bits: $("${rpm_query[@]}" -qpR "$rpm" | tr '\n' ' ')"
	prints_table "$name" "$program" "$@"
	env "HOME=$work" rpmlint -s -c "$source_dir/tests/rpmlint.toml" "$rpm" >"$work/rpmlint" 2>&1 ||
		{ cat "$work/rpmlint" >&2; fail "rpmlint rejects $name"; }
	[ "$("${rpm_query[@]}" -qp --qf '%{LICENSE}' "$rpm")" = MIT ] || fail "$name is not MIT-licensed"
	ok "rpmlint accepts $name, which is MIT, $want, holds its manifest, requires libc.so.6(GLIBC_$glibc)$bits, and prints the table"
	(($# == 0)) || return 0
	if [ "$(id -u)" != 0 ]; then
		echo "packages: skipped: installing the .rpm needs root"
		return
	fi
	local in_root=(env "HOME=$work" rpm --root "$root" --dbpath /var/lib/rpm)
	{
		"${in_root[@]}" --initdb &&
			"${in_root[@]}" -i --nodeps "$rpm"
	} 2>"$work/rpm.log" || { cat "$work/rpm.log" >&2; fail "rpm -i $name"; }
	prints_table "the program installed by rpm" "$root/usr/bin/salztabelle"
	"${in_root[@]}" -e salztabelle 2>"$work/rpm.log" ||
		{ cat "$work/rpm.log" >&2; fail "rpm -e salztabelle"; }
	local left
	left=$(find "$root" -path "$root/var/lib/rpm" -prune -o ! -type d -print)
	[ -z "$left" ] || fail "rpm -e left $left"
	ok "rpm installs $name, the program prints the table, rpm -e removes it"
}

# A distribution builds as Debian's debhelper does: prefix /usr, build
# type None, its own flags, and DESTDIR. Its install holds the program and
# its pages alone, and its flags reach every compile and link line.
check_distribution_build() { # version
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
	files_in "$dest/usr" | holds "the distribution's install" install "$1"
	compiler=$(cache_value "$build" CMAKE_CXX_COMPILER)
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
	ok "a distribution's build installs its manifest, with its flags on all $count compile and link lines"
}

# The date of CHANGELOG.md's newest section.
newest_date() {
	sed -n 's/^## [0-9.]* (\([0-9-]*\( [0-9:]* UTC\)\{0,1\}\))$/\1/p; T; q' "$source_dir/CHANGELOG.md"
}

# Debian's own recipe, natively and for arm64, from the source tarball:
# dh with its cmake build system and every hardening flag, tests on, and
# nothing overridden. blhc finds no line without the flags, and lintian
# no tag at all.
check_debhelper() { # source tarball, version, architecture, copyright file
	local top=$work/dh-$3 build_options=() packaged
	rm -rf "$top"
	mkdir "$top"
	tar -xzf "$1" -C "$top"
	local tree=$top/salztabelle-$2
	# The recipe's files, a changelog of this version dated as the
	# project's newest section, and the release's copyright file.
	cp -R "$source_dir/tests/debian" "$tree/debian"
	cat >"$tree/debian/changelog" <<EOF
salztabelle ($2) unstable; urgency=medium

  * A test build.

 -- A Packager <packager@example.org>  $(LC_ALL=C date -u -R -d "$(newest_date)")
EOF
	cp "$4" "$tree/debian/copyright"
	[ "$3" = "$(dpkg --print-architecture)" ] || build_options=(-a"$3")
	(cd "$tree" && dpkg-buildpackage -us -uc -b "${build_options[@]}") >"$work/dh-$3.log" 2>&1 ||
		{ tail -40 "$work/dh-$3.log" >&2; fail "dpkg-buildpackage ${build_options[*]} failed"; }
	blhc --all "$work/dh-$3.log" || fail "blhc finds the flags missing in the $3 build"
	packaged=$(only "$3 .deb from debhelper" "$top"/salztabelle_"$2"_"$3".deb)
	rm -rf "$work/dh-deb"
	dpkg-deb -x "$packaged" "$work/dh-deb"
	files_in "$work/dh-deb" | holds "debhelper's $3 .deb" dh "$2"
	lintian -EvIL +pedantic --fail-on error,warning,info,pedantic,experimental \
		"$packaged" >"$work/lintian" 2>&1 || { cat "$work/lintian" >&2; fail "lintian tags debhelper's $3 .deb"; }
	! grep -E '^[EWIPX]: ' "$work/lintian" || fail "lintian tags debhelper's $3 .deb"
	ok "debhelper builds the source tarball for $3 with no patch; blhc and lintian find nothing"
}

# A minimal rpm recipe, as a distribution writes one, building the source
# tarball with cmake: rpmbuild finds no file installed but not packaged.
check_rpm_recipe() { # source tarball, version
	local top=$rpm_work
	mkdir -p "$top/SOURCES"
	cp "$1" "$top/SOURCES/"
	env "HOME=$top" TMPDIR="$top" rpmbuild -bb --define "_topdir $top" --define "_tmppath $top" \
		--define "_dbpath $top/rpmdb" --define "version $2" "$source_dir/tests/recipe.rpmspec" >"$work/recipe.log" 2>&1 ||
		{ tail -40 "$work/recipe.log" >&2; fail "rpmbuild of a plain rpm recipe failed"; }
	local packaged
	packaged=$(only ".rpm of the plain rpm recipe" "$top"/RPMS/*/salztabelle-"$2"-1.*.rpm)
	# Its pages are compressed or not, and its documents' directories
	# versioned or not, as its rpm's own macros choose.
	rpm_files "$packaged" | sed "s/\.1\.gz$/.1/; s,/salztabelle-$2/,/salztabelle/," |
		holds "the plain rpm recipe's .rpm" recipe "$2"
	ok "a plain rpm recipe builds the source tarball, with no file left unpackaged"
}

# What a user who skips the presets gets: a plain configure builds Release
# with nothing but CMake and a compiler, not even date(1), and writes no
# release file; one in the source tree stops, names what it wrote, and
# deletes nothing, not even a CMakeFiles/ that was there before.
check_plain_configure() { # version
	local plain="$work/plain" tree="$work/in source" bin="$work/no date"
	mkdir "$bin"
	printf '#!/bin/sh\nexit 1\n' >"$bin/date"
	chmod +x "$bin/date"
	PATH="$bin:$PATH" cmake -S "$source_dir" -B "$plain" >"$work/plain.log" 2>&1 ||
		{ cat "$work/plain.log" >&2; fail "a plain configure with a failing date(1) failed"; }
	grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$plain/CMakeCache.txt" ||
		fail "a plain configure does not build Release"
	! grep -qi warning "$work/plain.log" || fail "a plain configure warns: $(cat "$work/plain.log")"
	[ ! -e "$plain/package" ] || fail "a plain configure wrote the release's files"
	local multi="$work/multi config"
	{
		cmake -S "$source_dir" -B "$multi" -G "Ninja Multi-Config" &&
			cmake --build "$multi" && DESTDIR="$multi/dest" cmake --install "$multi"
	} >"$work/multi.log" 2>&1 || { cat "$work/multi.log" >&2; fail "a plain build with Ninja Multi-Config failed"; }
	if [ ! -x "$multi/Release/salztabelle" ] || [ -e "$multi/Debug/salztabelle" ]; then
		fail "a plain build with Ninja Multi-Config does not build Release alone"
	fi
	files_in "$multi/dest/usr/local" | holds "Ninja Multi-Config's plain install" install "$1"
	mkdir "$tree"
	git -C "$source_dir" archive HEAD | tar -x -C "$tree"
	mkdir "$tree/CMakeFiles"
	touch "$tree/CMakeFiles/kept"
	if (cd "$tree" && cmake . >"$work/in-source.log" 2>&1); then
		fail "a configure in the source tree succeeded"
	fi
	tr -s ' \n' '  ' <"$work/in-source.log" | grep 'Delete the CMakeCache.txt and CMakeFiles/' >/dev/null ||
		fail "the in-source refusal names nothing to delete: $(cat "$work/in-source.log")"
	[ -e "$tree/CMakeFiles/kept" ] || fail "a configure in the source tree deleted files"
	ok "a plain configure builds Release without date(1) and writes no release file, and so does Ninja Multi-Config; one in the source tree stops and deletes nothing"
	# A packager's -g: the debug information names neither path.
	local where programs=()
	for where in "$work/debug one" "$work/debug [two]/deeper"; do
		mkdir -p "$where/source"
		git -C "$source_dir" archive HEAD | tar -x -C "$where/source"
		{ CXXFLAGS=-g cmake -S "$where/source" -B "$where/build" && cmake --build "$where/build"; } >"$work/debug.log" 2>&1 ||
			{ cat "$work/debug.log" >&2; fail "a plain build with CXXFLAGS=-g failed"; }
		programs+=("$where/build/salztabelle")
	done
	readelf -S "${programs[0]}" | grep -F .debug_info >/dev/null || fail "CXXFLAGS=-g gave no debug information"
	cmp "${programs[@]}" || fail "plain builds with CXXFLAGS=-g in two paths make two programs"
	ok "plain builds with CXXFLAGS=-g in two paths make the same program"
}

# The release, run from a copy of the source in DIRECTORY.
release_in() { # directory, log
	(cd "$1" && TMPDIR=$release_tmpdir cmake --workflow --preset release) >"$2" 2>&1
}

check_source_tarball() { # build tree, version, the packages it must remake
	local build=$1 top="salztabelle-$2" file modes
	local tarball="$1/salztabelle-$2.tar.gz"
	shift 2
	tar -tzf "$tarball" | grep -v '/$' | sed "s,^$top/,," >"$work/listed"
	git -C "$source_dir" ls-tree -r --name-only HEAD >"$work/tracked"
	diff "$work/tracked" "$work/listed" >&2 ||
		fail "$(basename "$tarball") does not hold exactly HEAD"
	# Root unpacking it gets no tree that others may write.
	modes=$(tar -tvzf "$tarball" | awk '$1 !~ /^(-rw-r--r--|-rwxr-xr-x|drwxr-xr-x)$/ { print $1, $NF }')
	[ -z "$modes" ] || fail "$(basename "$tarball") holds members neither 644 nor 755: $modes"
	tar -xzf "$tarball" -C "$work"
	release_in "$work/$top" "$work/release.log" ||
		{ tail -40 "$work/release.log" >&2; fail "the unpacked source tarball's release failed"; }
	grep -q "made from a git checkout" "$work/release.log" ||
		fail "the unpacked source tarball's release does not say why it makes no source tarball"
	for file in "$@"; do
		cmp "$build/$file" "$work/$top/build/release/$file" ||
			fail "$file from the source tarball differs from the one from git"
	done
	ok "$(basename "$tarball") holds HEAD, its members 644 and 755, and its release makes the same $*"
}

# shellcheck source=release_cases.sh
. "$source_dir/tests/release_cases.sh"

# The glibc source that all.sh ships beside the static tarballs among
# the files in OUTDIR: the .dsc of the version that each tarball's notice
# names (which check_tgz holds to the glibc it links), saying that it is
# glibc of that version, and the files it lists; a name a line.
shipped_sources() { # OUTDIR, file...
	local out=$1 file version dsc
	shift
	for file in "$@"; do
		[[ $file == salztabelle-*-Linux-*.tar.gz ]] || continue
		version=$(tar -xzOf "$out/$file" "${file%.tar.gz}/share/doc/salztabelle/glibc/README" |
			sed -n 's/^  apt-get source glibc=//p')
		dsc=glibc_${version#*:}.dsc
		[ -f "$out/$dsc" ] || fail "all.sh's OUTDIR holds no $dsc, the source of $file's glibc"
		if ! grep -qx "Source: glibc" "$out/$dsc" || ! grep -qx "Version: $version" "$out/$dsc"; then
			fail "all.sh's $dsc is not the source of glibc $version"
		fi
		echo "$dsc"
		sed -n '/^Checksums-Sha256:/,/^[^ ]/s/^ [0-9a-f]\{64\} [0-9]* \(.*\)$/\1/p' "$out/$dsc"
	done | sort -u
}

# What all.sh's OUTDIR must hold of those files: each, with the glibc
# source of its static tarballs; or, where all.sh said that it could not
# fetch that source here, each but the static tarballs, which it must
# not release without it.
outdir_files() { # all.sh's log, OUTDIR, file...
	local log=$1 out=$2 file
	shift 2
	if grep -qF "this release holds no static tarball" "$log"; then
		for file in "$@"; do [[ $file == salztabelle-*-Linux-*.tar.gz ]] || echo "$file"; done
	else
		printf '%s\n' "$@"
		shipped_sources "$out" "$@"
	fi
}

# all.sh as a releaser runs it: a platform named twice is made once, and
# OUTDIR holds that platform's files alone, the same as its workflow's
# whatever the caller's environment holds,
# under one SHA256SUMS; a TERM while its workflows run ends every one of
# them, with status 143, and takes back OUTDIR, which it made.
check_all() { # build tree, then amd64's files
	local build=$1 clone=$work/all out=$work/all-out status=0 file pid waited=0 left
	shift
	git clone -q "$source_dir" "$clone"
	# In an environment that the workflows must not see.
	(cd "$clone" && env TMPDIR="$release_tmpdir" CDPATH=.:/usr CXXFLAGS=-g TAR_OPTIONS=--mode=go+w \
		GZIP=--rsyncable DEB_HOST_ARCH=arm64 MAKEFLAGS=-i cmake/release/all.sh "$out" amd64 amd64) \
		>"$work/all.log" 2>&1 </dev/null ||
		{ tail -30 "$work/all.log" >&2; fail "all.sh OUTDIR amd64 amd64 failed"; }
	local held
	held=$(outdir_files "$work/all.log" "$out" "$@")
	diff <(sort <<<"$held") <(find "$out" -mindepth 1 -printf '%P\n' | sort) >&2 ||
		fail "all.sh's OUTDIR holds other files than amd64's and their glibc's source (above: - missing, + more)"
	for file in $held; do
		case $file in
		glibc_*) ;;
		SHA256SUMS)
			# The workflow's sums of what it holds, and the source's besides.
			cmp <(awk 'NR == FNR { held[$0]; next } $2 in held' <(printf '%s\n' "$held") "$build/$file") \
				<(awk '$2 !~ /^glibc_/' "$out/$file") ||
				fail "all.sh's $file lists other sums than the release workflow's and the glibc source's"
			;;
		*) cmp "$build/$file" "$out/$file" || fail "all.sh's $file differs from the release workflow's" ;;
		esac
	done
	ok "all.sh, given amd64 twice with CDPATH, CXXFLAGS, TAR_OPTIONS, GZIP, DEB_HOST_ARCH and MAKEFLAGS set, makes it once, and its OUTDIR holds amd64's files alone, with their glibc's source: ${held//$'\n'/ }"
	check_all_copies "$clone"
	out=$work/all-interrupted
	(cd "$clone" && TMPDIR=$release_tmpdir exec cmake/release/all.sh "$out" amd64) >"$work/all.log" 2>&1 </dev/null &
	pid=$!
	# Once a workflow of its own runs.
	until [ -e "$clone/build/release/package/owner" ]; do
		((waited++ < 1500)) || { kill -KILL "$pid"; fail "all.sh started no workflow in 300 seconds"; }
		sleep 0.2
	done
	# A second all.sh in the same checkout refuses at once.
	(cd "$clone" && TMPDIR=$release_tmpdir cmake/release/all.sh "$work/all-second" amd64) >"$work/all-second.log" 2>&1 </dev/null &&
		fail "a second all.sh in the same checkout ran"
	grep -F "another release runs in" "$work/all-second.log" >/dev/null ||
		{ cat "$work/all-second.log" >&2; fail "a second all.sh does not say that another runs"; }
	[ ! -e "$work/all-second" ] || fail "a second all.sh left $work/all-second"
	# So does one in another checkout that is given the same OUTDIR.
	git clone -q "$source_dir" "$work/all-other"
	(cd "$work/all-other" && TMPDIR=$release_tmpdir cmake/release/all.sh "$out" amd64) >"$work/all-other.log" 2>&1 </dev/null &&
		fail "a second all.sh into the same OUTDIR ran"
	grep -F "another release writes into $out" "$work/all-other.log" >/dev/null ||
		{ cat "$work/all-other.log" >&2; fail "a second all.sh into the same OUTDIR does not say that another writes there"; }
	kill -TERM "$pid"
	wait "$pid" || status=$?
	((status == 143)) || { tail -30 "$work/all.log" >&2; fail "all.sh, sent TERM, ended with status $status, not 143"; }
	left=$(processes_with "$clone")
	[ -z "$left" ] || fail "all.sh, sent TERM, left these running:"$'\n'"$left"
	[ ! -e "$out" ] || fail "all.sh, sent TERM, left $out: $(ls -A "$out")"
	ok "all.sh refuses while another runs in its checkout or into its OUTDIR; sent TERM while its workflows run, it ends them all with status 143 and takes back its OUTDIR"
	# An OUTDIR that fills: no file stands there under its name, whole or
	# not, and the next release in the tree takes the TERMed one's mark
	# for no one's.
	if [ "$(id -u)" != 0 ] || ! unshare --mount --propagation private true 2>/dev/null; then
		echo "packages: skipped: all.sh into a full OUTDIR needs root and a private mount namespace"
		return
	fi
	out=$work/all-full
	mkdir "$out"
	status=0
	# shellcheck disable=SC2016 # expanded by that shell
	(cd "$clone" && TMPDIR=$release_tmpdir unshare --mount --propagation private \
		sh -c 'mount -t tmpfs -o size=24k tmpfs "$1" && cmake/release/all.sh "$1" amd64' full "$out") \
		>"$work/all.log" 2>&1 </dev/null || status=$?
	((status != 0)) || fail "all.sh into a full OUTDIR succeeded"
	! grep -F "another release" "$work/all.log" >/dev/null || fail "all.sh took a TERMed workflow's mark for a release that runs"
	[ -z "$(find "$out" -mindepth 1)" ] || fail "all.sh into a full OUTDIR left $(find "$out" -mindepth 1)"
	ok "all.sh into an OUTDIR that fills fails and leaves nothing there"
}

# all.sh over a cp that copies short into OUTDIR: it checks each copy
# against the sum that its workflow wrote, fails naming the file, and
# takes back OUTDIR. The workflow that it ran dated its packages by the
# SOURCE_DATE_EPOCH that all.sh was given.
check_all_copies() { # clone
	local clone=$1 out=$work/all-short epoch=1800000000 dates
	mkdir "$work/short-copy"
	ln -s "$source_dir/tests/fakes/cp" "$work/short-copy/"
	! (cd "$clone" && env TMPDIR="$release_tmpdir" SOURCE_DATE_EPOCH=$epoch PATH="$work/short-copy:$PATH" 		cmake/release/all.sh "$out" amd64) >"$work/all.log" 2>&1 </dev/null ||
		fail "all.sh over a cp that copies short succeeded"
	grep -F "is not the file that $clone/build/release/SHA256SUMS sums" "$work/all.log" >/dev/null ||
		{ tail -30 "$work/all.log" >&2; fail "all.sh over a cp that copies short does not say that a copy is not the file summed"; }
	[ ! -e "$out" ] || fail "all.sh over a cp that copies short left $out"
	dates=$(dpkg-deb --fsys-tarfile "$(only .deb "$clone"/build/release/*.deb)" |
		LC_ALL=C TZ=UTC tar -tv --full-time | awk '{ print $4, $5 }' | sort -u)
	[ "$dates" = "$(LC_ALL=C TZ=UTC date -d "@$epoch" '+%F %T')" ] ||
		fail "all.sh given SOURCE_DATE_EPOCH=$epoch made a .deb whose files are dated ${dates//$'\n'/, }"
	ok "all.sh over a cp that copies short fails, naming the copy, and leaves no OUTDIR; given SOURCE_DATE_EPOCH, its workflow dates the .deb by it"
}

# The second clone is built on a tmpfs where there is one, in a folder
# whose path holds a blank, under umask 077, in another zone and locale
# and with another HOME, 400 days later.
# A Windows or cross tree's packages, made again from a second clone,
# elsewhere, later and under umask 077, are the same bytes: its tests ran
# in the first.
# A platform's release made alone by all.sh, from a second clone at a
# path with blanks, later and under umask 077: its OUTDIR holds the
# platform's files, the source tarball and SHA256SUMS, and nothing else,
# and each of the platform's files is the build tree's, byte for byte.
check_alone() { # platform, build tree, version, then the platform's files
	local platform=$1 build=$2 version=$3 clone="$work/alone $1" out="$work/alone $1, made" file
	shift 3
	git clone -q "$source_dir" "$clone"
	(cd "$clone" && umask 077 && TMPDIR=$release_tmpdir cmake/release/all.sh "$out" "$platform") \
		>"$work/alone.log" 2>&1 </dev/null || { tail -40 "$work/alone.log" >&2; fail "all.sh OUTDIR $platform failed"; }
	local held
	held=$(outdir_files "$work/alone.log" "$out" "$@" "salztabelle-$version.tar.gz" SHA256SUMS)
	diff <(sort <<<"$held") <(find "$out" -mindepth 1 -printf '%P\n' | sort) >&2 ||
		fail "all.sh's OUTDIR for $platform alone holds other files than its own and their glibc's source (above: - missing, + more)"
	for file in "$@"; do
		[ -e "$out/$file" ] || continue
		cmp "$build/$file" "$out/$file" || fail "$file differs between two builds of the same commit"
	done
	(cd "$out" && sha256sum --quiet -c SHA256SUMS) || fail "all.sh's SHA256SUMS for $platform alone does not hold"
	rm -rf "$clone" "$out"
	ok "all.sh $platform alone, from a second clone built elsewhere, later and under umask 077, holds its files alone, each the same as the first build's: $*"
}

check_second_build() { # preset, build tree, then the files to compare
	local preset=$1 build=$2 clone="$work/second $1" file
	shift 2
	git clone -q "$source_dir" "$clone"
	(cd "$clone" && umask 077 && export TMPDIR=$release_tmpdir &&
		cmake --preset "$preset" && cmake --build --preset "$preset-packages" &&
		cmake --build --preset "$preset-checksums") >"$work/second.log" 2>&1 ||
		{ tail -40 "$work/second.log" >&2; fail "the second clone's release of $preset failed"; }
	for file in "$@"; do
		cmp "$build/$file" "$clone/build/$preset/$file" ||
			fail "$file differs between two builds of the same commit"
	done
	rm -rf "$clone"
	ok "a second clone of $preset, built elsewhere, later and under umask 077, gives the same $*"
}

check_reproducible() { # build tree, then the files to compare
	local build=$1 base=$work clone file filesystem
	shift
	if [ -w /dev/shm ] && [ "$(stat -f -c %T /dev/shm)" = tmpfs ]; then
		shm_base=$(mktemp -d "/dev/shm/salztabelle second.XXXXXX")
		base=$shm_base
	fi
	filesystem=$(stat -f -c %T "$base")
	clone="$base/second clone"
	git clone -q "$source_dir" "$clone"
	mkdir "$base/home"
	(cd "$clone" && umask 077 && TMPDIR=$release_tmpdir TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 HOME="$base/home" \
		faketime '+400 days' cmake --workflow --preset release) >"$work/second.log" 2>&1 ||
		{ tail -40 "$work/second.log" >&2; fail "the second clone's release failed"; }
	for file in "$@"; do
		cmp "$build/$file" "$clone/build/release/$file" ||
			fail "$file differs between two builds of the same commit"
	done
	ok "a second clone, built on $filesystem under umask 077, elsewhere and 400 days later, gives the same $*"
}

# The Windows tests' Wine server, once ended, leaves no directory in /tmp.
check_wine_server() { # prefix
	local name
	name=$(cat "$1/wineserver" 2>/dev/null) || fail "Wine's prefix $1 names no server directory"
	[[ $name =~ ^wine-[[:alnum:]]+$ ]] || fail "Wine's prefix $1 names the server directory '$name'"
	[ ! -e "/tmp/$name" ] || fail "the Windows tests left Wine's server directory /tmp/$name"
	ok "the Windows tests removed Wine's server directory"
}

# The cross workflow's cases run for the first cross tree alone.
cross_cases=no

# A .zip: its manifest, its program's kind, its documents.
check_zip() { # .zip, version, the compiler that built it, its triplet
	local zip=$1 version=$2 compiler=$3 triplet=$4 label kind
	label=${zip##*-}
	label=${label%.zip}
	unzip -Z1 "$zip" | holds "$(basename "$zip")" zip "$version" "$label"
	unzip -tq "$zip" >/dev/null || fail "$(basename "$zip") is damaged"
	# The program's kind, as file(1) reads it, against the label; its
	# wording differs between versions.
	unzip -p "$zip" "salztabelle-$version-$label/salztabelle.exe" >"$work/program.exe"
	kind=$(file -b "$work/program.exe")
	case $label in
	win64) [[ $kind == "PE32+ "* && $kind == *x86-64* ]] ;;
	win32) [[ $kind == "PE32 "* && ($kind == *80386* || $kind == *i386*) ]] ;;
	*) false ;;
	esac || fail "$(basename "$zip") holds a program that file(1) calls $kind"
	# Its documents, for Windows's editors, with CR LF line ends: ours, and
	# the notices of the runtime that the program links, from its
	# compiler's package, a -win32 one, which links no winpthreads.
	local top=salztabelle-$version-$label processor document source
	[[ $compiler == *-win32 ]] || fail "$(basename "$zip") was built by $compiler, not a -win32 compiler"
	processor=${triplet%%-*}
	for document in README.md LICENSE mingw-w64-copyright.txt; do
		source=$source_dir/$document
		[ "$document" != mingw-w64-copyright.txt ] || source=/usr/share/doc/mingw-w64-${processor//_/-}-dev/copyright
		cmp -s <(sed 's/$/\r/' "$source") <(unzip -p "$zip" "$top/$document") ||
			fail "$(basename "$zip")'s $document is not $source with CR LF line ends"
	done
	unzip -p "$zip" "$top/mingw-w64-copyright.txt" | grep -q '^License: ZPL-2\.1' ||
		fail "$(basename "$zip")'s mingw-w64-copyright.txt holds no ZPL 2.1"
	unzip -p "$zip" "$top/README.md" | tr -s ' \r\n' '   ' | grep -q 'mingw-w64-copyright.txt[^.]*Runtime Library Exception' ||
		fail "$(basename "$zip")'s README.md does not say which notices it carries and why the GCC runtime needs none"
	ok "$(basename "$zip") holds its manifest, its documents with CR LF and mingw-w64's notices"
}

# A Windows tree: its .zip, its SHA256SUMS, its Wine, its cases.
check_windows_build() { # build tree, version, .zip
	local build=$1 version=$2 zip=$3
	require_tools "${zip_tools[@]}"
	check_zip "$zip" "$version" "$(cache_value "$build" SALZTABELLE_CROSS_CXX)" "$(cache_value "$build" SALZTABELLE_TRIPLET)"
	(cd "$build" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not hold"
	ok "SHA256SUMS holds for $(basename "$zip")"
	check_wine_server "$build/tests/wine/prefix"
	check_release_cases windows_release_cases "$build" "$(basename "$zip")" SHA256SUMS
	check_second_build "$(basename "$build")" "$build" "$(basename "$zip")" SHA256SUMS
}

# SHA256SUMS holds, for as many files as the release's formats.
check_sums_file() { # build tree, what
	local files
	files=$(made_value "$1/package/made" formats | wc -w)
	(cd "$1" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not hold"
	[ "$(wc -l <"$1/SHA256SUMS")" = "$files" ] || fail "SHA256SUMS does not list the $files files"
	ok "SHA256SUMS holds for the $files files of $2"
}

# A cross tree: every one is built a second time; the first by all.sh,
# alone, and with the release cases.
check_cross_build() { # build tree, version, architecture
	local listed
	check_sums_file "$1" "the $3 release"
	mapfile -t listed < <(sed 's/^[0-9a-f]*  //' "$1/SHA256SUMS")
	if [ "$cross_cases" = no ]; then
		cross_cases=yes
		check_release_cases cross_release_cases "$1" "${listed[@]}" SHA256SUMS
		check_alone "$3" "$1" "$2" "${listed[@]}"
	else
		check_second_build "$(basename "$1")" "$1" "${listed[@]}" SHA256SUMS
	fi
}

# The native tree: its .deb installed, distributions' recipes, the
# source tarball, the release cases, all.sh and a second build.
check_native_build() { # build tree, version, then its packages
	local build=$1 version=$2 tarball="$1/salztabelle-$2.tar.gz"
	shift 2
	require_tools rpmbuild=rpm dpkg-buildpackage=dpkg-dev dh=debhelper blhc=blhc jq=jq faketime=faketime \
		hardening-check=devscripts i686-linux-gnu-g++=g++-i686-linux-gnu aarch64-linux-gnu-g++=crossbuild-essential-arm64
	bash "$source_dir/tests/hardening.sh" "$work/deb/usr/bin/salztabelle" >"$work/hardening" ||
		{ cat "$work/hardening" >&2; fail "hardening-check rejects the packaged program"; }
	ok "hardening-check accepts the packaged program"
	if [ "$(id -u)" = 0 ]; then
		check_dpkg "$build/$1"
	else
		echo "packages: skipped: installing the .deb needs root"
	fi
	check_sums_file "$build" "the release"
	check_distribution_build "$version"
	check_debhelper "$tarball" "$version" "$(dpkg --print-architecture)" "$build/package/debian/copyright"
	check_debhelper "$tarball" "$version" arm64 "$build/package/debian/copyright"
	check_rpm_recipe "$tarball" "$version"
	check_plain_configure "$version"
	check_source_tarball "$build" "$version" "$@"
	check_release_cases release_cases "$build" "$@" "salztabelle-$version.tar.gz" SHA256SUMS
	check_all "$build" "$@" "salztabelle-$version.tar.gz" SHA256SUMS
	check_reproducible "$build" "$@" "salztabelle-$version.tar.gz" SHA256SUMS
}

check_build() { # build tree
	local build version deb tgz rpm=""
	build=$(cd "$1" && pwd)
	version=$(cache_value "$build" CMAKE_PROJECT_VERSION)
	local zips=("$build"/salztabelle-"$version"-*.zip)
	if ((${#zips[@]})); then
		check_windows_build "$build" "$version" "$(only .zip "${zips[@]}")"
		return
	fi
	# A cross build's program runs through its emulator.
	local emulator=() architecture
	if [ -s "$build/package/emulator" ]; then
		IFS=';' read -r -a emulator <"$build/package/emulator"
	fi
	deb=$(only .deb "$build"/salztabelle_"$version"_*.deb)
	architecture=$(dpkg-deb -f "$deb" Architecture)
	tgz=$(only "binary tarball" "$build/salztabelle-$version-Linux-$architecture.tar.gz")
	check_deb "$deb" "$version" "${emulator[@]}"
	check_tgz "$tgz" "$version" "$architecture" "${emulator[@]}"
	# Every architecture that rpm has a name for has its .rpm.
	local label rpms=("$build"/salztabelle-"$version"-1.*.rpm)
	label=$(platform_fact "$source_dir" "$architecture" rpm)
	if [ -n "$label" ]; then
		rpm=$build/salztabelle-$version-1.$label.rpm
		[ -f "$rpm" ] || fail "no $(basename "$rpm"): rpm names $architecture $label, so it must have its .rpm"
		check_rpm "$rpm" "$version" "${emulator[@]}"
	elif ((${#rpms[@]})); then
		fail "$architecture, which rpm has no name for, has an .rpm: ${rpms[*]}"
	fi
	if ((${#emulator[@]})); then
		check_cross_build "$build" "$version" "$architecture"
	else
		check_native_build "$build" "$version" "$(basename "$deb")" "$(basename "$rpm")" "$(basename "$tgz")"
	fi
}

# What every check here runs; a native build's and a Windows one's need
# more (check_native_build, check_windows_build). A missing one is
# named before any verdict that it would spoil.
tools=(lintian=lintian rpmlint=rpmlint rpm=rpm dpkg-deb=dpkg bsdtar=libarchive-tools file=file readelf=binutils)
zip_tools=(unzip=unzip zip=zip)
# One file alone, as the checkers' own test hands it bad ones.
case ${1:-} in
--zip)
	(($# == 5)) || fail "usage: tests/packages.sh --zip FILE VERSION COMPILER TRIPLET"
	require_tools "${tools[@]}" "${zip_tools[@]}"
	check_zip "${@:2}"
	exit
	;;
--deb | --rpm | --tgz)
	(($# == 3)) || fail "usage: tests/packages.sh --deb|--rpm|--tgz FILE VERSION"
	require_tools "${tools[@]}"
	if [ "$1" = --tgz ]; then
		# A tarball of the build machine's architecture, named by its file.
		architecture=${2##*-Linux-}
		check_tgz "$2" "$3" "${architecture%.tar.gz}"
	else
		"check_${1#--}" "$2" "$3"
	fi
	exit
	;;
esac
(($# > 0)) || fail "usage: tests/packages.sh BUILD_DIR... | --deb|--rpm|--tgz FILE VERSION | --zip FILE VERSION COMPILER TRIPLET"
require_tools "${tools[@]}"
for dir in "$@"; do
	check_build "$dir"
done
