#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the whole release into OUTDIR: the source tarball, each
# platform's packages, and one SHA256SUMS over all of them, written last.
# A PLATFORM is a Debian architecture or a Windows preset; with none, every one
# that CMakePresets.json has a workflow for, and a platform this machine
# cannot make is refused, naming what it lacks, before anything is made.
# Each platform is made by its own workflow, in its own build tree; this
# script only gathers what each workflow's SHA256SUMS lists, each copy
# checked against its sum there, refusing a name that two platforms
# share and files of different commits.
# Usage: cmake/release/all.sh OUTDIR [PLATFORM...]
set -euo pipefail
shopt -s inherit_errexit
me=all
# shellcheck source=../helpers.sh
. "$(dirname "$0")/../helpers.sh"
# The workflows run in an environment of this script's own: no variable
# of the caller's (CXX, DEB_HOST_ARCH, MAKEFLAGS and the like) reaches
# them, but a SOURCE_DATE_EPOCH, which dates the release. HOME is a
# private one, made below.
own_environment TMPDIR SOURCE_DATE_EPOCH -- "$@"
(($# >= 1)) || fail "usage: cmake/release/all.sh OUTDIR [PLATFORM...]"
outdir=$1 given_outdir=$1
shift
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

# The platforms that are packaged, by their Debian architectures, or a
# Windows platform by its preset; amd64's preset is release.
rows=$(platforms "$source_dir")
known=()
while IFS='|' read -r preset architecture _ _ _ _ _ _ packaged _; do
	[ "$packaged" != packaged ] || known+=("${architecture:-$preset}")
done <<<"$rows"
preset() { platform_fact "$source_dir" "$1" preset; }
requested=("$@")
((${#requested[@]})) || requested=("${known[@]}")
platforms=()
for platform in "${requested[@]}"; do
	[[ " ${known[*]} " == *" $platform "* ]] || fail "no platform $platform; there are: ${known[*]}"
	# A platform given twice is made once.
	[[ " ${platforms[*]} " == *" $platform "* ]] || platforms+=("$platform")
done
# The source tarball comes from amd64's workflow.
workflows=("${platforms[@]}")
[[ " ${platforms[*]} " == *" amd64 "* ]] || workflows+=(amd64)

# One release of this checkout at a time: its workflows share the build
# trees. The lock names the process that holds it.
mkdir -p "$source_dir/build"
exec {lock}<>"$source_dir/build/all.lock"
flock -n "$lock" ||
	fail "another release runs in $source_dir: process $(cat "$source_dir/build/all.lock"); wait for it to end"
echo $$ >"$source_dir/build/all.lock"

if [ -e "$outdir" ] && [ -n "$(ls -A "$outdir")" ]; then
	fail "$outdir is not empty; give a new or empty directory"
fi
made_outdir=no
[ -e "$outdir" ] || made_outdir=yes
mkdir -p "$outdir"
outdir=$(cd "$outdir" && pwd)
# One release at a time into an OUTDIR, from whichever checkout: the
# lock is the directory's own.
exec {outdir_lock}<"$outdir"
flock -n "$outdir_lock" || fail "another release writes into $outdir; give each release an OUTDIR of its own"
make_work salztabelle-all
export HOME=$work/home
mkdir "$HOME"
# Every workflow runs in a process group of its own, and every exit ends
# them all and waits for them; one that does not reach its end takes
# back what it put in OUTDIR, the directory too if it made it.
pids=() placed=() done=no
cleanup() {
	local file
	end_groups "${pids[@]}"
	if [ "$done" = no ]; then
		for file in "${placed[@]}" SHA256SUMS.part; do rm -f "$outdir/$file" "$outdir/$file.part"; done
		if [ "$made_outdir" = yes ]; then rmdir "$outdir" 2>/dev/null || true; fi
	fi
}

# Each workflow is configured first: one that this machine cannot make
# stops the release before anything is built, and says what it needs.
missing=()
for platform in "${workflows[@]}"; do
	if ! (cd "$source_dir" && cmake --preset "$(preset "$platform")") >"$work/$platform.log" 2>&1; then
		missing+=("$platform")
		echo "all: $platform cannot be made here:" >&2
		sed -n '/CMake Error/,/Call Stack/p' "$work/$platform.log" | grep -v 'Call Stack' >&2
	fi
done
if ((${#missing[@]})); then
	# What can be made here instead, as the command that makes it; amd64's
	# workflow makes the source tarball, which every release holds.
	can=()
	for platform in "${platforms[@]}"; do
		[[ " ${missing[*]} " == *" $platform "* ]] || can+=("$platform")
	done
	if [[ " ${missing[*]} " == *" amd64 "* ]] || ((${#can[@]} == 0)); then
		fail "refused: this machine cannot make ${missing[*]}, and so makes none of them"
	fi
	line=$(printf ' %q' cmake/release/all.sh "$given_outdir" "${can[@]}")
	fail "refused: this machine cannot make ${missing[*]}; it can make the rest:"$'\n'" $line"
fi

# The workflows, side by side, each in its own tree and process group.
for platform in "${workflows[@]}"; do
	(cd "$source_dir" && exec setsid cmake --workflow --preset "$(preset "$platform")") \
		>"$work/$platform.log" 2>&1 </dev/null &
	pids+=($!)
done
failed=()
for index in "${!workflows[@]}"; do
	wait "${pids[index]}" || failed+=("${workflows[index]}")
done
pids=()
for platform in "${failed[@]}"; do
	tail -30 "$work/$platform.log" >&2
done
((${#failed[@]} == 0)) || fail "the workflows of ${failed[*]} failed"

# What each workflow made, as its SHA256SUMS lists it, all of one commit.
version=$(cache_value "$source_dir/build/release" CMAKE_PROJECT_VERSION)
source_tarball=salztabelle-$version.tar.gz
commit=""
files=()
for platform in "${workflows[@]}"; do
	build=$source_dir/build/$(preset "$platform")
	made=$(made_value "$build/package/made" commit)
	[ -n "$commit" ] || commit=$made
	[ "$made" = "$commit" ] || fail "$platform was made of commit $made, the others of $commit"
	while read -r sum file; do
		file=${file#\*}
		if [[ " ${platforms[*]} " != *" $platform "* ]] && [ "$file" != "$source_tarball" ]; then
			continue
		fi
		[ ! -e "$outdir/$file" ] || fail "two platforms make $file"
		placed+=("$file")
		cp "$build/$file" "$outdir/$file.part"
		# The copy is the file that the workflow summed, as a second
		# tool, CMake's own, finds it.
		copied=$(cmake -E sha256sum "$outdir/$file.part")
		[ "${copied%% *}" = "$sum" ] ||
			fail "the copy of $file in $outdir is not the file that $build/SHA256SUMS sums"
		mv "$outdir/$file.part" "$outdir/$file"
		files+=("$file")
	done <"$build/SHA256SUMS"
done
# A static tarball carries glibc, whose licence (the LGPL 2.1) asks for
# its source beside it: the Debian source that the tarball's notice
# names, fetched through an apt configuration of this script's own, with
# the deb-src lines of the system's Debian archives, and each file held
# to its .dsc. Where that source cannot be had, the release holds no
# static tarball, and says so.
glibc_sources() {
	local file tarballs=() versions=() version
	for file in "${files[@]}"; do [[ $file != salztabelle-*-Linux-*.tar.gz ]] || tarballs+=("$file"); done
	for file in "${tarballs[@]}"; do
		version=$(tar -xzOf "$outdir/$file" "${file%.tar.gz}/share/doc/salztabelle/glibc/README" |
			sed -n 's/^  apt-get source glibc=//p')
		[ -n "$version" ] || fail "$file's glibc notice names no source glibc=VERSION"
		[[ " ${versions[*]} " == *" $version "* ]] || versions+=("$version")
	done
	((${#versions[@]})) || return 0
	if ! fetch_glibc "${versions[@]}" >"$work/source.log" 2>&1; then
		tail -5 "$work/source.log" >&2
		echo "all: this release holds no static tarball: the glibc source that they carry, glibc ${versions[*]}, cannot be fetched here (above)" >&2
		for file in "${tarballs[@]}"; do rm "$outdir/$file"; done
		mapfile -t files < <(printf '%s\n' "${files[@]}" | grep -vxF -f <(printf '%s\n' "${tarballs[@]}"))
		return 0
	fi
	local listed
	for version in "${versions[@]}"; do
		listed=$(dsc_files "$work/source/glibc_${version#*:}.dsc")
		while read -r file; do
			[ -e "$outdir/$file" ] || { cp "$work/source/$file" "$outdir/$file" && files+=("$file"); }
		done <<<"$listed"
	done
}
# Fetches those versions of glibc's source into $work/source, through a
# private apt whose lists and cache are this script's: the system's own
# stay as they are.
fetch_glibc() { # version...
	local apt=$work/apt version
	mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts" "$work/source"
	# shellcheck disable=SC2016 # apt's own fields
	apt-get indextargets --format 'deb-src $(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' \
		'Origin: Debian' | sort -u >"$apt/sources.list"
	[ -s "$apt/sources.list" ] || { echo "apt's lists name no Debian archive" && return 1; }
	printf 'Dir::Etc::SourceList "%s";\nDir::Etc::SourceParts "%s";\nDir::State::Lists "%s";\nDir::Cache "%s";\n' \
		"$apt/sources.list" "$apt/parts" "$apt/lists" "$apt/cache" >"$apt/apt.conf"
	APT_CONFIG=$apt/apt.conf apt-get -q update || return
	for version in "$@"; do
		(cd "$work/source" && APT_CONFIG=$apt/apt.conf apt-get -q source --download-only "glibc=$version") || return
	done
}
# The .dsc and the files it lists, a name a line, each held to its sum
# in the .dsc's Checksums-Sha256.
dsc_files() { # .dsc
	local sum name directory
	directory=$(dirname "$1")
	[ -f "$1" ] || fail "apt fetched no $(basename "$1")"
	basename "$1"
	while read -r sum _ name; do
		[ "$(sha256sum <"$directory/$name" | cut -d' ' -f1)" = "$sum" ] ||
			fail "$name is not the file that $(basename "$1") sums"
		echo "$name"
	done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/s/^ \([0-9a-f]\{64\}\) \([0-9]*\) \(.*\)$/\1 \2 \3/p' "$1")
}
glibc_sources

# Each sum is checked by a second tool, CMake's own, before SHA256SUMS
# takes its name.
(
	cd "$outdir"
	sha256sum "${files[@]}" >SHA256SUMS.part
	check_sums cmake SHA256SUMS.part "${files[@]}"
	mv SHA256SUMS.part SHA256SUMS
)
done=yes
echo "all: the release of ${platforms[*]}, commit $commit, is in $outdir:"
sed 's/^[0-9a-f]* *\*\{0,1\}/  /' "$outdir/SHA256SUMS"
