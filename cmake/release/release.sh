#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the release's files in the build tree it runs in, as the targets
# packages and checksums ask:
#   packages   installs the program once into package/stage, then makes
#              each package of that tree with its format's own tool
#   checksums  writes SHA256SUMS, once every package is there and passes
#              its format's own check
# Each package is written under a temporary name and renamed when whole,
# and SHA256SUMS is removed first and written last: a release that is
# interrupted leaves none, nor anything that SHA256SUMS could list.
# Usage: release.sh --source DIR --version V --epoch SECONDS
#                   --architecture DEBIAN_ARCH --formats "deb tgz rpm source zip"
#                   packages|checksums
# The packages step also reads CMAKE and OBJCOPY from the environment.
set -euo pipefail
shopt -s inherit_errexit

name=salztabelle
while (($# > 1)); do
	case $1 in
	--source) source_dir=$2 ;;
	--version) version=$2 ;;
	--epoch) epoch=$2 ;;
	--architecture) architecture=$2 ;;
	--formats) read -r -a formats <<<"$2" ;;
	*) break ;;
	esac
	shift 2
done
step=${1:?usage: release.sh OPTIONS packages|checksums}

fail() {
	echo "release: $*" >&2
	exit 1
}

# The file each format makes.
artefact() {
	case $1 in
	deb) echo "${name}_${version}_$architecture.deb" ;;
	tgz) echo "$name-$version-Linux.tar.gz" ;;
	rpm) echo "$name-$version-1.$(uname -m).rpm" ;;
	zip) echo "$name-$version-$architecture.zip" ;;
	source) echo "$name-$version.tar.gz" ;;
	esac
}

# A private directory for whatever the tools need outside the build tree,
# removed on every exit.
work=$(mktemp -d "${TMPDIR:-/tmp}/$name-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Every file and directory as the packages hold them, whatever the umask
# and the clock: readable by all, written by the owner, executable where
# it was, dated SOURCE_DATE_EPOCH.
normalise() { # tree
	chmod -R u=rwX,go=rX "$1"
	find "$1" -exec touch -h -d "@$epoch" {} +
}

# Writes file $1 from the command that follows, under a temporary name
# first, so that an interrupted run never leaves a part under the name.
write() { # file, command...
	local file=$1
	shift
	rm -f "$file.part"
	"$@" >"$file.part"
	mv -f "$file.part" "$file"
}

# The manual pages in a tree, compressed as distributions ship them; -n
# leaves out the name and time that would differ between builds.
compress_pages() { # the tree's prefix
	local page
	for page in "$1"/share/man/man1/$name.1 "$1"/share/man/de/man1/$name.1; do
		gzip -9n "$page"
	done
}

# The .deb: Debian's copyright and changelog in place of LICENSE, the
# Depends that dpkg-shlibdeps finds, the control file that
# dpkg-gencontrol writes, which counts Installed-Size as Debian does,
# DEBIAN/ included.
make_deb() {
	local tree=package/deb doc=package/deb/usr/share/doc/$name
	rm -rf "$tree" package/debian/substvars package/debian/files
	cp -R package/stage "$tree"
	compress_pages "$tree/usr"
	mkdir -p "$doc"
	cp "$source_dir/README.md" package/debian/copyright "$doc/"
	gzip -9n <package/debian/changelog >"$doc/changelog.gz"
	mkdir "$tree/DEBIAN"
	(cd "$tree" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$tree/DEBIAN/md5sums"
	normalise "$tree"
	(
		cd package
		export DEB_HOST_ARCH=$architecture
		dpkg-shlibdeps -Tdebian/substvars "deb/usr/bin/$name"
		dpkg-gencontrol "-p$name" -Tdebian/substvars -fdebian/files -Pdeb
	)
	normalise "$tree/DEBIAN"
	local deb
	deb=$(artefact deb)
	rm -f "$deb.part"
	dpkg-deb --root-owner-group -Zgzip -z9 \
		--build "$tree" "$deb.part" >/dev/null
	mv -f "$deb.part" "$deb"
}

# The binary tarball: the tree under its own name, with LICENSE and the
# README, files in name order, owned by root.
make_tgz() {
	local top=$name-$version-Linux
	rm -rf package/tgz
	mkdir package/tgz
	cp -R package/stage/usr "package/tgz/$top"
	compress_pages "package/tgz/$top"
	mkdir -p "package/tgz/$top/share/doc/$name"
	cp "$source_dir/LICENSE" "$source_dir/README.md" "package/tgz/$top/share/doc/$name/"
	normalise package/tgz
	write "$(artefact tgz)" tar_gzip package/tgz "$top"
}

tar_gzip() { # directory, what in it to pack
	tar --create --file=- --sort=name --format=gnu "--mtime=@$epoch" \
		--owner=0 --group=0 --numeric-owner -C "$1" "$2" | gzip -9n
}

# The .rpm, by rpmbuild in the private directory, from a copy of the
# staging tree, so that rpm's own scripts, which take their paths
# unquoted, see no path of the caller's; its database and macros stay out
# of HOME. The pages are compressed as rpm's brp-compress does it, which
# Debian's rpm 4.18 cannot run.
make_rpm() {
	local rpm=(env "HOME=$work" rpmbuild -bb --quiet
		--define "_topdir $work/rpm" --define "_tmppath $work"
		--define "_dbpath $work/rpmdb" --define "stage $work/stage"
		--define "docs $work/docs" "$work/$name.rpmspec")
	cp -R package/stage "$work/stage"
	compress_pages "$work/stage/usr"
	mkdir "$work/docs"
	cp "$source_dir/LICENSE" "$source_dir/README.md" "$work/docs/"
	cp package/$name.rpmspec "$work/"
	normalise "$work/stage"
	normalise "$work/docs"
	"${rpm[@]}" >"$work/rpmbuild.log" 2>&1 || {
		cat "$work/rpmbuild.log" >&2
		fail "rpmbuild failed"
	}
	local made=("$work"/rpm/RPMS/*/"$(artefact rpm)")
	write "$(artefact rpm)" cat "${made[0]}"
}

# The source tarball: HEAD, archived from a private clone with no
# configuration but git's own, so that neither the builder's settings nor
# the checkout's info/attributes change a byte.
clean_git=(env GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null GIT_ATTR_NOSYSTEM=1 git)
make_source() {
	local head clone=$work/clone
	head=$("${clean_git[@]}" -c "safe.directory=$source_dir" -C "$source_dir" rev-parse HEAD)
	"${clean_git[@]}" -c "safe.directory=$source_dir" clone -q --shared --no-checkout "$source_dir" "$clone"
	write "$(artefact source)" git_archive "$clone" "$head"
}

git_archive() { # clone, commit
	"${clean_git[@]}" -C "$1" archive --format=tar "--prefix=$name-$version/" "$2" | gzip -9n
}

# The Windows .zip: the program, LICENSE and the README, in name order,
# dated in UTC, since zip(1) writes local time, with no extra attributes.
make_zip() {
	local top=$name-$version-$architecture zip
	zip=$(artefact zip)
	rm -rf package/zip
	mkdir -p "package/zip/$top"
	cp package/stage/usr/bin/$name.exe "$source_dir/LICENSE" "$source_dir/README.md" "package/zip/$top/"
	normalise package/zip
	rm -f "$zip.part"
	(cd package/zip && find "$top" -type f | LC_ALL=C sort |
		TZ=UTC zip -X -D -q -9 -@ ../../"$zip.part")
	mv -f "$zip.part" "$zip"
}

# The release is made of what HEAD holds, or of an unpacked source
# tarball; a tracked file that differs from HEAD would go into the
# packages but not into the source tarball.
check_committed() {
	local changed
	[ -e "$source_dir/.git" ] || return 0
	changed=$(git -c "safe.directory=$source_dir" -C "$source_dir" diff --name-only HEAD --)
	[ -z "$changed" ] ||
		fail "these tracked files differ from HEAD; commit or restore them first:"$'\n'"  ${changed//$'\n'/$'\n  '}"
}

# rpm's own scripts take its paths unquoted.
check_tmpdir() {
	[[ $work =~ ^[A-Za-z0-9_./+@,:~-]+$ ]] ||
		fail "rpmbuild cannot work under TMPDIR $work: it holds" \
			"'$(printf %s "$work" | tr -d 'A-Za-z0-9_./+@,:~-' | cut -c1)';" \
			"set TMPDIR to a path without it"
}

packages() {
	local format
	check_committed
	for format in "${formats[@]}"; do
		[ "$format" != rpm ] || check_tmpdir
	done
	rm -f SHA256SUMS
	for format in "${formats[@]}"; do
		rm -f "$(artefact "$format")"
	done
	rm -rf package/stage
	# Every tool dates what it makes by this, strip a Windows program's
	# header among them.
	export SOURCE_DATE_EPOCH=$epoch
	DESTDIR="$PWD/package/stage" "$CMAKE" --install . --prefix /usr --strip >/dev/null
	# .comment names the compilers of every object linked, glibc's start-up
	# files included, and plain strip keeps it.
	if [ -e "package/stage/usr/bin/$name" ]; then
		"$OBJCOPY" --remove-section=.comment "package/stage/usr/bin/$name"
	fi
	normalise package/stage
	for format in "${formats[@]}"; do
		"make_$format"
		echo "release: made $PWD/$(artefact "$format")"
	done
	if [ ! -e "$source_dir/.git" ]; then
		echo "release: no $(artefact source): it is made from a git checkout, and this is none"
	fi
}

# Each package must be whole before it is summed: a missing or broken one
# means the release was interrupted, or went wrong.
checksums() {
	local format file files=()
	rm -f SHA256SUMS
	for format in "${formats[@]}"; do
		file=$(artefact "$format")
		[ -f "$file" ] || fail "no $file: make the packages first (the target packages)"
		case $format in
		deb) dpkg-deb --info "$file" >/dev/null ;;
		rpm) env "HOME=$work" rpm -K --nosignature --dbpath "$work/rpmdb" "$file" >/dev/null ;;
		tgz | source) gzip -t "$file" ;;
		zip) unzip -tq "$file" >/dev/null ;;
		esac || fail "$file is damaged"
		files+=("$file")
	done
	write SHA256SUMS sha256sum "${files[@]}"
	echo "release: SHA256SUMS of ${files[*]}, all in $PWD"
}

"$step"
