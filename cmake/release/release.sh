#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the release's files in the build tree it runs in, as the
# configure and the targets packages and checksums ask:
#   owner      fails if another workflow's release runs in this tree
#   commit     takes the commit that the release is made of, at the
#              configure, once the tree is found to hold it exactly
#   packages   installs the program once into package/stage, then makes
#              each package of that tree with its format's own tool
#   checksums  writes SHA256SUMS, once every package of this commit and
#              configuration is there and holds, inside, what the
#              manifest says and what its tree staged, and the staged
#              program is the one that a clean environment builds
# The packages and checksums steps refuse once HEAD or a tracked file
# has changed since the configure. One release at a time runs in a build
# tree. Each package is written under a temporary name and renamed when
# whole, and SHA256SUMS is removed first and written last: a release
# that is interrupted or fails leaves none, nor any part of a package.
# Usage: release.sh --source DIR --version V --epoch SECONDS
#                   --architecture DEBIAN_ARCH --rpm-architecture RPM_ARCH
#                   --formats "deb tgz rpm source zip"
#                   --static-kind static-pie|static --preset PRESET
#                   --machine MACHINE --kernel VERSION
#                   owner|commit|packages|checksums
# MACHINE is the program's, as the preset names it ("ELF64 little 62"),
# and VERSION the oldest Linux that a Linux program runs on.
# The packages and checksums steps also read CMAKE and CXX, the compiler,
# the packages step OBJCOPY and the checksums step LAUNCHER, the
# compiler's launcher, from the environment.
set -euo pipefail
shopt -s inherit_errexit
me=release
# shellcheck source=../helpers.sh
. "$(dirname "$0")/../helpers.sh"
# The tools run in an environment of this script's own: no variable of
# the caller's (GZIP, ZIPOPT, DEB_HOST_ARCH and the like) changes what
# they make.
own_environment TMPDIR CMAKE OBJCOPY CXX LAUNCHER -- "$@"

name=salztabelle
rpm_architecture="" static_kind="" preset="" machine="" kernel=""
while (($# > 1)); do
	case $1 in
	--source) source_dir=$2 ;;
	--version) version=$2 ;;
	--epoch) epoch=$2 ;;
	--architecture) architecture=$2 ;;
	--rpm-architecture) rpm_architecture=$2 ;;
	--formats) read -r -a formats <<<"$2" ;;
	--static-kind) static_kind=$2 ;;
	--preset) preset=$2 ;;
	--machine) machine=$2 ;;
	--kernel) kernel=$2 ;;
	*) break ;;
	esac
	shift 2
done
step=${1:?usage: release.sh OPTIONS owner|commit|packages|checksums}

# The file each format makes.
artefact() {
	case $1 in
	deb) echo "${name}_${version}_$architecture.deb" ;;
	tgz) echo "$name-$version-Linux-$architecture.tar.gz" ;;
	rpm) echo "$name-$version-1.$rpm_architecture.rpm" ;;
	zip) echo "$name-$version-$architecture.zip" ;;
	source) echo "$name-$version.tar.gz" ;;
	esac
}

# The characters that a path may hold here: rpm's own scripts take its
# paths unquoted. A refused one is named whole, a UTF-8 one too.
check_path() { # what, path
	local refused
	refused=${2//[A-Za-z0-9_.\/+@,:~-]/}
	[ -n "$refused" ] || return 0
	refused=$(printf %s "$refused" | LC_ALL=C.UTF-8 grep -o '^.' || printf %s "${refused:0:1}")
	fail "$1 $2 holds '$refused', which rpm's scripts cannot take; use a path without it"
}

# A private directory for whatever the tools need outside the build tree;
# every tool run here keeps its temporary files in it.
tmp=${TMPDIR:-/tmp}
make_work "$name-release"
export TMPDIR=$work HOME=$work
locked=no
cleanup() {
	# Only the release that holds the lock writes parts in this tree.
	if [ "$locked" = yes ]; then rm -f ./*.part; fi
}

# How long a release waits for another in its tree, in seconds: longer
# than any workflow, tests under an emulator included, takes.
patience=3600

# One release step at a time in this build tree: a second one waits. The
# owner step, which waits itself for another workflow, takes no lock.
mkdir -p package
if [ "$step" != owner ]; then
	exec {lock}>package/release.lock
	if ! flock -n "$lock"; then
		echo "release: another release runs in $PWD; waiting for it"
		flock -w "$patience" "$lock" ||
			fail "another release has held $PWD/package/release.lock for $patience seconds; end it, or wait for it"
	fi
	locked=yes
fi

# git with no settings but its own and one: the checkout is trusted
# whoever owns it. That one stands in a file of its own, which git, unlike
# its -c options, hands on to the git that a clone runs in the checkout.
if [ -e "$source_dir/.git" ]; then
	git config --file "$work/gitconfig" --add safe.directory "$source_dir"
	git config --file "$work/gitconfig" --add safe.directory "$source_dir/.git"
fi
clean_git=(env GIT_CONFIG_NOSYSTEM=1 "GIT_CONFIG_GLOBAL=$work/gitconfig" GIT_ATTR_NOSYSTEM=1
	git -c core.fsmonitor=false)

# The commit that HEAD names now, or none for an unpacked source tarball.
head() {
	if [ -e "$source_dir/.git" ]; then
		"${clean_git[@]}" -C "$source_dir" rev-parse HEAD
	else
		echo none
	fi
}
# The commit the release is made of, as the configure took it.
commit() {
	[ -f package/commit ] || fail "no commit was taken for this build: configure it again"
	cat package/commit
}
# What the packages were made of: the commit and this configuration, the
# compiler, every cache value that shapes the program, and the compile
# and link lines that they make.
made_of() {
	local configuration file
	[ -f package/configuration ] || fail "no package/configuration: configure it again"
	configuration=$(for file in package/configuration compile_commands.json CMakeFiles/salztabelle.dir/link.txt \
		CMakeFiles/salztabelle-static.dir/link.txt; do
		if [ -f "$file" ]; then cat "$file"; fi
	done | sha256sum)
	printf '%s\n' "commit=$(commit)" "configuration=${configuration%% *}" "version=$version" "epoch=$epoch" \
		"static=$static_kind" "architecture=$architecture" "rpm_architecture=$rpm_architecture" \
		"machine=$machine" "kernel=$kernel" "formats=${formats[*]}"
}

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

# Where a file of contents.txt comes from, in this build.
origin() { # from
	case $1 in
	stage/* | static/* | debian/* | runtime/*) echo "package/$1" ;;
	source/*) echo "$source_dir/${1#source/}" ;;
	glibc/*) echo "$work/$1" ;;
	*) fail "contents.txt names $1, which comes from nowhere the release knows" ;;
	esac
}

# A format's tree, as contents.txt lays it out: each file copied, and
# gzipped in place as distributions ship documents (-n leaves out the
# name and time that would differ between builds).
fill() { # format, tree
	local how from path
	rm -rf "$2"
	mkdir -p "$2"
	while read -r how from path; do
		mkdir -p "$(dirname "$2/$path")"
		cp "$(origin "$from")" "$2/${path%.gz}"
		if [ "$how" = gzip ]; then gzip -9n "$2/${path%.gz}"; fi
		if [ "$how" = crlf ]; then sed -i 's/\r\{0,1\}$/\r/' "$2/$path"; fi
	done < <(contents "$1" "$version" "$architecture")
	normalise "$2"
}

# The .deb: Debian's copyright and changelog in place of LICENSE, the
# Depends that dpkg-shlibdeps finds, the control file that
# dpkg-gencontrol writes, which counts Installed-Size as Debian does,
# DEBIAN/ included.
make_deb() {
	local tree=package/deb
	rm -f package/debian/substvars package/debian/files
	fill deb "$tree"
	mkdir "$tree/DEBIAN"
	(cd "$tree" && find usr -type f | sort | xargs md5sum) >"$tree/DEBIAN/md5sums"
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

# The binary tarball: the tree under its own name, with the static
# program and glibc's notice, files in name order, owned by root.
make_tgz() {
	rm -rf "$work/glibc"
	glibc_notice "$work/glibc"
	fill tgz package/tgz
	write "$(artefact tgz)" tar_gzip package/tgz "$name-$version-Linux-$architecture"
}

# The static program carries glibc, which is under the LGPL 2.1: the
# tarball holds that licence, Debian's copyright file for the glibc that
# the compiler links, and a README that names it, says where its source
# is, and how to relink. The glibc is the libc.a that the compiler links,
# as dpkg knows its package, and its source glibc's, at the version that
# the package was built from.
glibc_notice() { # directory
	local archive package glibc source source_version
	archive=$(realpath "$("$CXX" -print-file-name=libc.a)")
	[ -f "$archive" ] || fail "$CXX links no libc.a, which the static program needs"
	package=$(dpkg -S "$archive" 2>/dev/null | sed -n '1s/: .*//p')
	[ -n "$package" ] || fail "no Debian package holds $archive, the glibc that the static program carries"
	local built_using
	IFS='|' read -r glibc source source_version built_using \
		< <(dpkg-query -W -f '${Version}|${source:Package}|${source:Version}|${Built-Using}\n' "$package")
	# A cross toolchain's libc6-dev is built from a source of its own,
	# which holds no glibc: the glibc it was built with is the one it
	# names in Built-Using.
	if [[ ", $built_using," =~ ,\ glibc\ \(=\ ([^\)]+)\), ]]; then
		source=glibc source_version=${BASH_REMATCH[1]}
	fi
	mkdir -p "$1"
	cp /usr/share/common-licenses/LGPL-2.1 "$1/LGPL-2.1"
	cp "/usr/share/doc/${package%%:*}/copyright" "$1/copyright"
	cat >"$1/README" <<EOF
bin/$name holds the GNU C Library (glibc), linked statically. glibc is
free software under the GNU Lesser General Public License, version 2.1
or later: LGPL-2.1, beside this file, is that licence, and copyright is
Debian's statement of glibc's authors and licences.

This glibc is Debian's package $package, version $glibc, built
from Debian's source package $source, version $source_version:
  apt-get source $source=$source_version
The release that holds this tarball holds that source beside it, as
${source}_${source_version#*:}.dsc and the files that it lists; the
release's SHA256SUMS gives the SHA-256 sum of each, as the .dsc does of
the files that it lists.

To relink $name with another glibc, build it from the release's source
tarball, $name-$version.tar.gz, as its README says, where that glibc is
installed; -DSALZTABELLE_STATIC=ON links it statically.
EOF
}

tar_gzip() { # directory, what in it to pack
	tar --create --file=- --sort=name --format=gnu "--mtime=@$epoch" \
		--owner=0 --group=0 --numeric-owner -C "$1" "$2" | gzip -9n
}

# rpm with its database, macros and temporary files in the private
# directory, none in HOME or /var/tmp.
rpm_tool() { # rpm or rpmbuild, options...
	local tool=$1
	shift
	env "HOME=$work" "$tool" --define "_tmppath $work" --define "_dbpath $work/rpmdb" "$@"
}

# The .rpm, by rpmbuild in the private directory, from a copy of its
# tree, package/rpm, so that rpm's own scripts, which take their paths
# unquoted, see no path of the caller's. The pages are compressed as
# rpm's brp-compress does it, which Debian's rpm 4.18 cannot run. Its
# %files are contents.txt's, a licence and a document marked so, with the
# directories that the package alone owns. Its log is kept in the build
# tree: a full TMPDIR would lose it.
make_rpm() {
	local tree=package/rpm
	fill rpm "$tree"
	cp -pR "$tree" "$work/stage"
	cp package/$name.rpmspec "$work/"
	rpm_files >package/rpm.files
	cp package/rpm.files "$work/files"
	# rpm 6 writes its own v6 format unless told: v4 is what rpm 4 (RHEL 9,
	# say) installs and libarchive reads; rpm 4 knows no other.
	rpm_tool rpmbuild -bb --quiet --target "$rpm_architecture" --define "_rpmformat 4" --define "_topdir $work/rpm" \
		--define "stage $work/stage" --define "file_list $work/files" "$work/$name.rpmspec" \
		>package/rpmbuild.log 2>&1 || {
		cat package/rpmbuild.log >&2
		fail "rpmbuild failed; its log, above, is $PWD/package/rpmbuild.log"
	}
	local made=("$work"/rpm/RPMS/*/"$(artefact rpm)")
	write "$(artefact rpm)" cat "${made[0]}"
}

rpm_files() {
	local path
	manifest rpm "$version" "$architecture" | while read -r path; do
		case $path in
		usr/share/licenses/*) printf '%s\n' "%license /$path" "%dir /$(dirname "$path")" ;;
		usr/share/doc/*) printf '%s\n' "%doc /$path" "%dir /$(dirname "$path")" ;;
		*) echo "/$path" ;;
		esac
	done | LC_ALL=C sort -u
}

# The source tarball: HEAD, archived from the private clone.
make_source() {
	write "$(artefact source)" git_archive "$(private_clone)" "$(commit)"
}

git_archive() { # clone, commit
	# git's own umask for an archive, 002, would make its members group-writable.
	"${clean_git[@]}" -C "$1" -c tar.umask=022 archive --format=tar "--prefix=$name-$version/" "$2" | gzip -9n
}

# A clone of the checkout with no configuration but git's own, made once,
# so that neither the builder's settings nor the checkout's
# info/attributes change a byte of what is archived from it.
private_clone() {
	[ -d "$work/clone" ] || "${clean_git[@]}" clone -q --shared --no-checkout "$source_dir" "$work/clone"
	echo "$work/clone"
}

# The programs that the stage holds are the ones a clean environment
# builds of the same files: the commit's tracked files (an unpacked
# source tarball's, where there is no git), configured by the same
# preset in a tree of the release's own, package/clean, with no variable
# but what a build needs and the system's PATH alone, then installed,
# stripped and cut as the stage was. Whatever the builder's environment,
# launcher or tools put into the program, a clean environment does not:
# this holds where a list of what to refuse would miss something. A
# launcher that changes nothing, such as ccache, passes.
check_clean_build() {
	local clean=package/clean source
	rm -rf "$clean"
	mkdir -p "$clean/home" "$clean/tmp" "$clean/$name-$version"
	clean=$(cd "$clean" && pwd)
	source=$clean/$name-$version
	if [ -e "$source_dir/.git" ]; then
		"${clean_git[@]}" -C "$(private_clone)" --work-tree="$source" checkout -q -f "$(commit)" -- .
	else
		(cd "$source_dir" && tar -cf - --exclude=./build .) | tar -xf - -C "$source"
	fi
	local environment=(env -i PATH=/usr/bin:/bin LC_ALL=C "HOME=$clean/home" "TMPDIR=$clean/tmp"
		"SOURCE_DATE_EPOCH=$epoch")
	local tree=$source/build/$preset targets=(--target "$name")
	if makes tgz; then targets+=(--target "$name-static"); fi
	{
		(cd "$source" && "${environment[@]}" "$CMAKE" --preset "$preset" -DBUILD_TESTING=OFF) &&
			"${environment[@]}" "$CMAKE" --build "$tree" "${targets[@]}" &&
			install_stages "$tree" "$clean" "$(cache_value "$tree" CMAKE_OBJCOPY)" \
				"${environment[@]}"
	} >"$clean/log" 2>&1 || {
		cat "$clean/log" >&2
		fail "a clean environment cannot build $(commit) with the preset $preset (above; its log is $clean/log)"
	}
	local stage differ clean_compiler
	clean_compiler=$(cache_value "$tree" CMAKE_CXX_COMPILER)
	differ=$(for stage in stage static; do
		if [ -d "package/$stage" ]; then diff -rq "package/$stage" "$clean/$stage" || true; fi
	done 2>&1)
	[ -z "$differ" ] ||
		fail "the tested program is not the one that a clean environment builds of $(commit) with the" \
			"preset $preset (env -i, PATH=/usr/bin:/bin, in $clean):"$'\n'"$differ"$'\n'"  the tested" \
			"build's compiler is $CXX, ${LAUNCHER:+launched by $LAUNCHER}${LAUNCHER:-with no launcher}; the" \
			"clean one's is $clean_compiler"
	rm -rf "$clean"
	echo "release: the tested program is the one that a clean environment builds of $(commit)"
}

# The Windows .zip: the program, LICENSE and the README, in name order,
# dated in UTC, since zip(1) writes local time, with no extra attributes.
make_zip() {
	local top=$name-$version-$architecture zip
	zip=$(artefact zip)
	fill zip package/zip
	rm -f "$zip.part"
	(cd package/zip && find "$top" -type f | sort |
		TZ=UTC zip -X -D -q -9 -@ ../../"$zip.part")
	mv -f "$zip.part" "$zip"
}

# The release is made of what one commit holds, or of an unpacked source
# tarball: a tracked file whose bytes differ from the commit's, staged or
# not, whatever git's settings for line ends and filters, would go into
# the packages but not into the source tarball. So would one whose change
# the index is told to hide.
check_committed() { # commit
	local commit=$1 hidden changed
	[ -e "$source_dir/.git" ] || return 0
	# ls-files -v marks a file assumed unchanged in lower case, one
	# skipped in the work tree with S.
	hidden=$("${clean_git[@]}" -C "$source_dir" ls-files -v | sed -n 's/^[a-zS] //p')
	[ -z "$hidden" ] ||
		fail "git's index hides changes to these files (assume-unchanged or skip-worktree);" \
			"clear that (git update-index --no-assume-unchanged --no-skip-worktree) first:"$'\n'"  ${hidden//$'\n'/$'\n  '}"
	mapfile -t changed < <(differing "$source_dir" "$commit")
	((${#changed[@]} == 0)) ||
		fail "these tracked files differ from HEAD, $commit; commit or restore them first:"$'\n'"  ${changed[*]}"
}

# The files of a commit whose bytes in a directory are not the commit's,
# or are missing there, hashed as git hashes a blob, with no filter.
differing() { # directory, commit
	local entry paths=() blobs=() hashes index
	while IFS= read -r -d '' entry; do
		blobs+=("${entry%% *}")
		paths+=("${entry#* }")
	done < <("${clean_git[@]}" -C "$source_dir" ls-tree -r -z --format='%(objectname) %(path)' "$2")
	# A commit that git cannot list is never found to match.
	((${#paths[@]})) || { echo "every file: git lists no file of commit $2" && return; }
	mapfile -t hashes < <(cd "$1" && for entry in "${paths[@]}"; do
		if [ -f "$entry" ] && [ ! -L "$entry" ]; then
			"${clean_git[@]}" hash-object --no-filters -- "$entry"
		else
			echo missing
		fi
	done)
	for index in "${!paths[@]}"; do
		[ "${hashes[index]-}" = "${blobs[index]}" ] || echo "${paths[index]}"
	done
}

# HEAD and the tracked files are still what the configure took.
check_unchanged() {
	local commit now
	commit=$(commit)
	now=$(head)
	[ "$now" = "$commit" ] ||
		fail "HEAD is now $now, but this build was configured at $commit:" \
			"configure, build and test it again (cmake --workflow)"
	check_committed "$commit"
}

# The commit, taken at the configure, and the workflow that it starts.
commit_step() {
	local commit owner
	check_owner
	commit=$(head)
	check_committed "$commit"
	echo "$commit" >package/commit
	owner=$(workflow)
	if [ -n "$owner" ]; then echo "$owner" >package/owner; else rm -f package/owner; fi
}

# The cmake --workflow that this step is part of, if any: each of its
# steps is a process of its own, so no lock spans them.
workflow() {
	local pid=$$
	while ((pid > 1)); do
		if [[ $(command_line "$pid") =~ (^|/)cmake\ --workflow\  ]]; then
			stamp "$pid"
			return
		fi
		pid=$(parent "$pid")
		[ -n "$pid" ] || return 0
	done
}

# The workflow that marks this tree as its own, as stamp names it, while
# it runs; nothing where no mark is, or one that names no process that
# runs (a workflow ended on the way, even while it wrote its mark).
owner() {
	local owner
	owner=$(cat package/owner 2>/dev/null) || return 0
	[[ $owner =~ ^[1-9][0-9]*\ [0-9]+$ ]] && [ "$(stamp "${owner%% *}")" = "$owner" ] || return 0
	echo "$owner"
}

# At a configure, which CMake cannot stop from rewriting the tree's
# cache: another workflow's release that runs here is waited for, and
# then this one refuses.
await_owner() {
	local owner waited=0
	owner=$(owner)
	[ -n "$owner" ] && [ "$(workflow)" != "$owner" ] || return 0
	echo "release: another release runs in $PWD: process ${owner%% *}," \
		"$(command_line "${owner%% *}"); waiting for it to end" >&2
	while [ "$(stamp "${owner%% *}")" = "$owner" ]; do
		((waited++ < patience)) ||
			fail "another release, process ${owner%% *}, has run in $PWD for $patience seconds; end it, or wait for it"
		sleep 1
	done
	fail "another release ran in $PWD while this one was configured; run this one again"
}

# The step's work is not taken where the workflow that ran it has ended
# meanwhile (a TERM to cmake --workflow leaves its step running alone).
check_workflow_lives() { # the workflow when the step began
	[ -z "$1" ] || [ "$(stamp "${1%% *}")" = "$1" ] ||
		fail "the workflow that ran this step, process ${1%% *}, has ended: its work is not taken"
}

# No other workflow's release runs in this tree: a workflow that was
# ended on the way leaves its mark, which names a process that has ended.
check_owner() {
	local owner
	owner=$(owner)
	[ -n "$owner" ] || return 0
	[ "$(workflow)" = "$owner" ] ||
		fail "another release runs in $PWD: process ${owner%% *}," \
			"$(command_line "${owner%% *}"); wait for it to end"
}

# What the tools write to TMPDIR while they run, and more.
needed_kib=10240

# The packaged programs run where they are unpacked, in the private
# directory: a TMPDIR mounted noexec runs none.
check_runs_programs() {
	printf '#!/bin/sh\n' >"$work/runs"
	chmod +x "$work/runs"
	"$work/runs" 2>/dev/null ||
		fail "TMPDIR $tmp runs no program (is it mounted noexec?); the release runs the packaged programs there: give another TMPDIR"
	rm -f "$work/runs"
}

# Installs a build tree's program and pages, stripped, into DIR/stage,
# and the tarball's static program, which only its component installs,
# into DIR/static; then cuts .comment, which names the compilers of every
# object linked, glibc's start-up files included, and which plain strip
# keeps. The command that follows runs each step: the release's own
# environment, or a clean one. It ends at the first step that fails,
# wherever it is called.
install_stages() { # build tree, directory, objcopy, command...
	local tree=$1 directory=$2 objcopy=$3 program
	shift 3
	"$@" "DESTDIR=$directory/stage" "$CMAKE" --install "$tree" --prefix /usr --strip || return
	if makes tgz; then
		"$@" "DESTDIR=$directory/static" "$CMAKE" --install "$tree" --prefix /usr --strip --component static ||
			return
	fi
	for program in "$directory/stage/usr/bin/$name" "$directory/static/usr/bin/$name"; do
		if [ -e "$program" ]; then "$@" "$objcopy" --remove-section=.comment "$program" || return; fi
	done
}

# Whether the release makes the format.
makes() { # format
	[[ " ${formats[*]} " == *" $1 "* ]]
}

packages() {
	local format free mine made
	rm -f SHA256SUMS
	check_owner
	mine=$(workflow)
	check_unchanged
	for format in "${formats[@]}"; do
		[ "$format" != rpm ] || check_path TMPDIR "$work"
	done
	free=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
	((free >= needed_kib)) ||
		fail "TMPDIR $tmp has $free KiB free; the release needs $needed_kib KiB there"
	check_runs_programs
	rm -f SHA256SUMS package/made ./*.part
	for format in "${formats[@]}"; do
		rm -f "$(artefact "$format")"
	done
	rm -rf package/stage package/static
	# Every tool dates what it makes by this, strip a Windows program's
	# header among them.
	export SOURCE_DATE_EPOCH=$epoch
	install_stages . "$PWD/package" "${OBJCOPY:?the packages step needs OBJCOPY}" env >/dev/null
	normalise package/stage
	if [ -d package/static ]; then normalise package/static; fi
	for format in "${formats[@]}"; do
		"make_$format"
		echo "release: made $PWD/$(artefact "$format")"
	done
	if [ ! -e "$source_dir/.git" ]; then
		echo "release: no $(artefact source): it is made from a git checkout, and this is none"
	fi
	made=$(made_of)
	check_workflow_lives "$mine"
	echo "$made" >package/made
}

# shellcheck source=/dev/null # checked on its own
. "$source_dir/cmake/release/manifest.sh"

# Fails unless the files listed on stdin are the manifest's for KIND.
holds() { # file, kind
	diff <(manifest "$2" "$version" "$architecture") <(sort) >&2 ||
		fail "$1 holds other files than its manifest, $2 (above: - missing, + more)"
}

# The files of an unpacked tree, by their paths in it.
files_in() { # tree
	(cd "$1" && find . ! -type d | sed 's,^\./,,')
}

# A tar archive ends in whole blocks, the last two of them zeros: GNU tar
# unpacks one cut off in a header without a word.
tar_ends() { # compressed tar file
	local size
	size=$(gzip -dc "$1" | wc -c)
	((size % 512 == 0 && size >= 1024)) && [ -z "$(gzip -dc "$1" | tail -c 1024 | tr -d '\0')" ]
}

# Unpacks a package whole, or fails.
unpack() { # format, file, directory
	case $1 in
	deb) dpkg-deb --info "$2" >/dev/null && dpkg-deb -x "$2" "$3" ;;
	rpm) rpm_tool rpm -K --nosignature "$2" >/dev/null && rpm2archive - <"$2" | tar -xzf - -C "$3" ;;
	tgz | source) gzip -t "$2" && tar_ends "$2" && tar -xzf "$2" -C "$3" ;;
	zip) unzip -tq "$2" >/dev/null && unzip -q "$2" -d "$3" ;;
	esac
}

# Each entry of a tree as a package must hold it, one line each, in name
# order: its path, type, mode, owner and group by number and by name (as
# the caller gives them: the format's maker sets them), time in whole
# seconds, as every format here keeps it, size and sha256; "-" where the
# entry has none. A directory's size is no content.
staged() { # tree, "uid gid uname gname"
	local path type mode time size sum
	(cd "$1" && find . -printf '%p\t%y\t%m\t%Ts\t%s\n') | sort | while IFS=$'\t' read -r path type mode time size; do
		sum=-
		case $type in
		f)
			type="file"
			sum=$(sha256sum <"$1/${path#./}")
			sum=${sum%% *}
			;;
		d) type=dir size=- ;;
		*) type="type $type" ;;
		esac
		echo "${path#./} $type $mode $2 $time $size $sum"
	done
}

# Each entry of an archive as bsdtar, libarchive's reader, finds it, in
# staged's lines.
members() { # archive, or - for stdin
	bsdtar -cf - --format=mtree --options='!all,type,mode,uid,gid,uname,gname,time,size,sha256' "@$1" |
		awk 'NR > 1 {
			path = $1
			if (path == "/." || path == ".") path = "."; else sub(/^\.\//, "", path)
			split("type mode uid gid uname gname time size sha256digest", keys)
			for (k in keys) value[keys[k]] = "-"
			for (i = 2; i <= NF; i++) value[substr($i, 1, index($i, "=") - 1)] = substr($i, index($i, "=") + 1)
			sub(/\..*/, "", value["time"])
			line = path
			for (k = 1; k <= 9; k++) line = line " " value[keys[k]]
			print line
		}' | sort
}

# The files of an .rpm's header, which rpm installs from, in staged's
# lines with numbers unknown, and each file's flags last: l a licence, d
# a document, which rpm --excludedocs leaves out.
rpm_header() { # rpm
	rpm_tool rpm -qp --qf '[%{FILENAMES}\t%{FILEMODES:octal}\t%{FILEUSERNAME}\t%{FILEGROUPNAME}\t%{FILEMTIMES}\t%{FILESIZES}\t%{FILEDIGESTS}\t%{FILEFLAGS:fflags}\n]' "$1" |
		awk -F '\t' '{
			type = substr($2, 1, length($2) - 4); mode = substr($2, length($2) - 3) + 0
			type = type == "10" ? "file" : type == "4" ? "dir" : "type " type
			if (type != "file") { $6 = "-"; $7 = "-" }
			print substr($1, 2), type, mode, "-", "-", $3, $4, $5, $6, ($7 == "" ? "-" : $7), ($8 == "" ? "-" : $8)
		}' | sort
}

# A package holds exactly what its tree staged, as a reader other than
# its maker reads it back: every entry's bytes, mode, owner, group and
# time, and no entry more or less; and each layer is compressed as the
# release asks (dpkg reads a .deb's layers by their names).
check_members() { # format, file
	local file=$2 tree=package/$1
	case $1 in
	deb)
		[ "$(bsdtar -tf "$file" | paste -sd ' ')" = "debian-binary control.tar.gz data.tar.gz" ] ||
			fail "$file holds other members than debian-binary, control.tar.gz and data.tar.gz: $(bsdtar -tf "$file" | paste -sd ' ')"
		local layer
		for layer in control data; do
			bsdtar -xOf "$file" "$layer.tar.gz" >"$work/layer"
			if [ "$layer" = control ]; then
				staged "$tree/DEBIAN" "0 0 root root" >"$work/staged"
			else
				staged "$tree" "0 0 root root" | grep -v '^DEBIAN[/ ]' >"$work/staged"
			fi
			members "$work/layer" >"$work/members"
			same_members "$file's $layer.tar.gz" "$tree" "$work/staged" "$work/members"
		done
		;;
	tgz)
		staged "$tree" "0 0 - -" | grep -v '^\. ' >"$work/staged"
		members "$file" >"$work/members"
		same_members "$file" "$tree" "$work/staged" "$work/members"
		;;
	rpm)
		[ "$(rpm_tool rpm -qp --qf '%{PAYLOADCOMPRESSOR}' "$file")" = gzip ] ||
			fail "$file's payload is compressed by $(rpm_tool rpm -qp --qf '%{PAYLOADCOMPRESSOR}' "$file"), not gzip"
		# An .rpm owns its files and the directories named after it, not
		# the system's.
		staged "$tree" "0 0 - -" | awk -v name="$name" '$2 == "file" || $1 ~ "/" name "$"' >"$work/staged"
		members "$file" >"$work/members"
		same_members "$file" "$tree" "$work/staged" "$work/members"
		awk '{ $4 = $5 = "-"; $6 = $7 = "root"; flag = "-" }
			$2 == "file" && $1 ~ /^usr\/share\/licenses\// { flag = "l" }
			$2 == "file" && $1 ~ /^usr\/share\/(doc|man)\// { flag = "d" }
			{ print $0, flag }' "$work/staged" >"$work/header-staged"
		rpm_header "$file" >"$work/header"
		same_members "$file's header" "$tree" "$work/header-staged" "$work/header"
		;;
	zip)
		# A .zip keeps no owner, which bsdtar reads as 0, and DOS times,
		# which count two seconds: zip takes an odd second to the next.
		staged "$tree" "0 0 - -" | awk '$2 == "file" { $8 += $8 % 2; print }' >"$work/staged"
		TZ=UTC members "$file" >"$work/members"
		same_members "$file" "$tree" "$work/staged" "$work/members"
		local methods
		methods=$(zipinfo -s "$file" | awk 'length($1) == 10 && $1 ~ /^[-dl][-rwxsStT]+$/ && $6 !~ /^def/ { print $NF " (" $6 ")" }')
		[ -z "$methods" ] || fail "$file holds members that are not deflated: $methods"
		;;
	esac
}

# What the tree staged and what the package holds, as listed in two
# files, are the same.
same_members() { # what, tree, staged, held
	diff "$3" "$4" >&2 || fail "$1 holds other entries than $PWD/$2 staged (above: - staged, + in the package)"
}

# A package holds, whole, what its manifest says: it unpacks to the
# end, its files are the manifest's, each document in it is the one it
# was made from, and its program is what its name and control data say.
check_package() { # format, file
	local unpacked=$work/check/$1 file=$2
	rm -rf "$unpacked"
	mkdir -p "$unpacked"
	local said
	if ! said=$(unpack "$1" "$file" "$unpacked" 2>&1); then
		# A TMPDIR that fills as the package is unpacked is no fault of
		# the package's.
		[[ $said != *"No space left on device"* ]] ||
			fail "TMPDIR $tmp is full: $file does not unpack whole there (No space left on device); free some space, or give another TMPDIR"
		printf '%s\n' "$said" >&2
		fail "$file is damaged: it does not unpack whole"
	fi
	if [ "$1" = source ]; then
		local commit changed
		commit=$(commit)
		diff <("${clean_git[@]}" -C "$source_dir" ls-tree -r --name-only "$commit" | sed "s,^,$name-$version/," | sort) \
			<(files_in "$unpacked" | sort) >&2 ||
			fail "$file does not hold exactly the files of $commit (above: - missing, + more)"
		changed=$(differing "$unpacked/$name-$version" "$commit")
		[ -z "$changed" ] || fail "$file holds other bytes than $commit in:"$'\n'"  ${changed//$'\n'/$'\n  '}"
		return
	fi
	check_members "$1" "$file"
	files_in "$unpacked" | holds "$file" "$1"
	local how from path
	while read -r how from path; do
		if [ "$how" = program ]; then
			check_program "$1" "$file" "$unpacked/$path" "$(origin "$from")"
		else
			check_document "$file" "$unpacked/$path" "$path" "$(origin "$from")" "$how"
		fi
	done < <(contents "$1" "$version" "$architecture")
}

# A document in a package is, byte for byte, the one it was made from: a
# page or a changelog once decompressed whole, a Windows document with
# a CR before each line's end.
check_document() { # package, the document, its path in it, its origin, how it went in
	case $5 in
	gzip) gzip -dc <"$2" >"$work/document" 2>/dev/null || fail "$1 holds $3, which is damaged" ;;
	crlf)
		sed -n 's/\r$//p' "$2" >"$work/document"
		[ "$(wc -l <"$work/document")" = "$(wc -l <"$2")" ] || fail "$1 holds $3, a line of which has no CR LF end"
		;;
	*) cp "$2" "$work/document" ;;
	esac
	cmp -s "$4" "$work/document" || fail "$1 holds $3, which is not ${4#"$source_dir/"}"
}

# A packaged program is one of this architecture, hardened as its kind
# of program can show it, labelled and depending as its package says,
# and it prints the table.
check_program() { # format, package, program, the staged program it was made from
	local format=$1 file=$2 program=$3 staged=$4 found linked glibc machine_found
	# The staged program, which a clean environment builds the same.
	cmp -s "$staged" "$program" || fail "$file holds another program than $PWD/$staged"
	machine_found=$(program_machine "$program")
	[ "$machine_found" = "$machine" ] ||
		fail "$file holds a program for $(machine_name "$source_dir" "$machine_found"), not for $(machine_name "$source_dir" "$machine")"
	if [ "$format" != zip ]; then
		# The oldest kernel that glibc, as it is built, starts on.
		found=$(readelf -n "$program" | sed -n 's/^ *OS: Linux, ABI: \([0-9]*\.[0-9]*\)\..*/\1/p')
		[ "$found" = "$kernel" ] ||
			fail "$file holds a program for Linux ${found:-of no version}, not for Linux $kernel, which the preset $preset names"
		linked=$(linking "$program")
		[[ $linked == *" relro "* ]] || fail "$file holds a program without RELRO"
		[[ $(readelf -SW "$program") != *" .comment "* ]] ||
			fail "$file holds a program with a .comment section, which names the compilers of what it links"
		if [ "$format" = tgz ]; then
			# Static, of the kind that the configure found this toolchain
			# links, and hardened as that kind can be: it runs on any Linux
			# of its architecture, whatever its C library.
			bash "$source_dir/tests/static_kind.sh" "$static_kind" "$program" >"$work/kind" 2>&1 ||
				{ cat "$work/kind" >&2; fail "$file holds no hardened $static_kind program (above)"; }
			echo "release: $file holds a hardened $static_kind program"
		else
			# The .deb's and the .rpm's program loads the system's libc.
			[[ $linked == *" pie "* ]] || fail "$file holds a program that is not position-independent"
			[[ $linked == *" loader "* ]] || fail "$file holds a program that is not dynamically linked"
			[[ $linked == *" now "* ]] || fail "$file holds a program without BIND_NOW"
			glibc=$(glibc_needed "$program")
			[ -n "$glibc" ] || fail "$file holds a program that names no glibc version"
		fi
		case $format in
		deb)
			[ "$(dpkg-deb -f "$file" Architecture)" = "$architecture" ] ||
				fail "$file says Architecture $(dpkg-deb -f "$file" Architecture), not $architecture"
			[ "$(dpkg-deb -f "$file" Depends)" = "libc6 (>= $glibc)" ] ||
				fail "$file says Depends: $(dpkg-deb -f "$file" Depends); its program needs libc6 (>= $glibc)"
			;;
		rpm)
			local label requires bits=""
			label=$(rpm_tool rpm -qp --qf '%{ARCH}' "$file")
			[ "$label" = "$rpm_architecture" ] || fail "$file is labelled $label, not $rpm_architecture"
			[[ $machine_found != ELF64* ]] || bits="(64bit)"
			requires=$(rpm_tool rpm -qpR "$file")
			[[ $'\n'$requires$'\n' == *$'\n'"libc.so.6(GLIBC_$glibc)$bits"$'\n'* ]] ||
				fail "$file does not require libc.so.6(GLIBC_$glibc)$bits"
			;;
		esac
	fi
	if [ "$format" = tgz ]; then
		run_program "$file" "$program" package/static-emulator
	else
		run_program "$file" "$program" package/emulator
	fi
}

# What the build tree's own program shows of its making, before it was
# stripped: FORTIFY's checked calls, the stack protector on every
# compile line, and the control-flow marking in the objects.
check_build() {
	local command program
	# The Windows program is built as mingw-w64 builds, unhardened.
	[ -e package/stage/usr/bin/salztabelle ] || return 0
	for program in salztabelle static/salztabelle; do
		[ -e "$program" ] || continue
		[[ $(readelf -sW "$program") == *_chk* ]] ||
			fail "$PWD/$program calls none of FORTIFY's checked functions"
	done
	[ -f compile_commands.json ] || fail "no compile_commands.json in $PWD: configure it again"
	while IFS= read -r command; do
		if [[ $command != *-fstack-protector-strong* ]] ||
			[[ ${command##*-fstack-protector-strong} == *-fno-stack-protector* ]]; then
			fail "a compile line of $PWD has no -fstack-protector-strong: $command"
		fi
	done < <(sed -n 's/^ *"command": //p' compile_commands.json)
	# The control-flow marking that the flags give the objects, and the
	# dynamic program where the start-up files let the linker keep it.
	local target notes=()
	for target in salztabelle salztabelle-static; do
		notes=()
		[ "$target" != salztabelle ] || notes=(--program salztabelle)
		bash "$source_dir/tests/property_notes.sh" "$architecture" "$CXX" "${notes[@]}" \
			"CMakeFiles/$target.dir/src/"*.o >"$work/notes" 2>&1 ||
			{ cat "$work/notes" >&2; fail "the objects of $PWD lack the control-flow marking that their flags ask for (above)"; }
		cat "$work/notes"
	done
}

# Wine keeps its server's socket and lock in a directory of /tmp that its
# prefix names, and leaves it there when the server ends.
remove_wine_server() { # prefix
	local name
	name=$(cat "$1/wineserver" 2>/dev/null) || return 0
	if [[ $name =~ ^wine-[[:alnum:]]+$ ]]; then rm -rf -- "/tmp/$name"; fi
}

# The packaged program prints the table, through the emulator where the
# build has one; a Windows one under a Wine of the release's own,
# which is ended before the release goes on. The emulator is the one its
# file names: the tarball's static program is given no C library.
run_program() { # package, program, emulator file
	local emulator=() want=$source_dir/tests/expected.txt status=0
	IFS=';' read -r -a emulator <"$3"
	if [ "${emulator[0]-}" = wine ]; then
		local server
		server=$(cat "$(dirname "$3")/wineserver") ||
			fail "the build tree names no Wine server in $(dirname "$3")/wineserver: configure it again"
		sed 's/$/\r/' "$want" >"$work/expected"
		want=$work/expected
		local wine
		wine_environment "$work/wine"
		# The prefix is made, and its server waited for, before the
		# program runs: a program that starts while Wine still makes its
		# prefix may fail under load.
		"${wine[@]}" "${emulator[@]}" wineboot --init >"$work/err" 2>&1 </dev/null ||
			{ cat "$work/err" >&2; fail "Wine cannot make a prefix for $1's program (wineboot --init, above)"; }
		"${wine[@]}" "$server" -w 2>/dev/null || true
		"${wine[@]}" "${emulator[@]}" "$2" >"$work/out" 2>"$work/err" </dev/null || status=$?
		"${wine[@]}" "$server" -k 2>/dev/null || true
		"${wine[@]}" "$server" -w 2>/dev/null || true
		remove_wine_server "$work/wine"
	else
		"${emulator[@]}" "$2" >"$work/out" 2>"$work/err" </dev/null || status=$?
	fi
	((status == 0)) || { cat "$work/err" >&2; fail "$1 holds a program that fails, with status $status (its stderr above)"; }
	cmp -s "$want" "$work/out" || fail "$1 holds a program that does not print the table of tests/expected.txt"
}

# SHA256SUMS sums the packages of this commit and configuration alone,
# and only once each holds what it must.
checksums() {
	local format file files=() mine
	rm -f SHA256SUMS
	check_owner
	mine=$(workflow)
	check_unchanged
	[ -f package/made ] || fail "no packages of this build: make them first (the target packages)"
	check_runs_programs
	[ "$(cat package/made)" = "$(made_of)" ] ||
		fail "the packages in $PWD were made of another commit or configuration;" \
			"make them again (the target packages):"$'\n'"$(diff package/made <(made_of) |
				sed -n 's/^< /  made of: /p; s/^> /  now:     /p')"
	# The glibc notice as it must read now, for the tarball's to equal.
	if makes tgz; then glibc_notice "$work/glibc"; fi
	for format in "${formats[@]}"; do
		file=$(artefact "$format")
		[ -f "$file" ] || fail "no $file: make the packages first (the target packages)"
		check_package "$format" "$file"
		files+=("$file")
	done
	check_build
	check_clean_build
	sha256sum "${files[@]}" >SHA256SUMS.part
	check_sums "$CMAKE" SHA256SUMS.part "${files[@]}"
	check_workflow_lives "$mine"
	mv -f SHA256SUMS.part SHA256SUMS
	rm -f package/owner
	echo "release: SHA256SUMS of ${files[*]}, all in $PWD"
}

case $step in
owner) await_owner ;;
commit) commit_step ;;
packages | checksums) "$step" ;;
*) fail "no step $step" ;;
esac
