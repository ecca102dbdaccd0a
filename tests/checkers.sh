#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Shows that each checker bites: hands it a known-bad input and requires
# that it fails, saying why. A checker that passes a bad input fails
# this. The dev and release build trees must be there, as their
# workflows leave them; the bad packages are made from the release's
# good ones.
# Usage: tests/checkers.sh [ROW...]   (no ROW: every row; needs jq, strace,
#                                      and the tools of the checkers it runs)
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C
# The dev_full row's impostor tells that row from the German one by it.
unset LOCPATH
source_dir=$(cd "$(dirname "$0")/.." && pwd)
expected=$source_dir/tests/expected.txt
release=$source_dir/build/release
me=checkers fail_tag=FAIL
# shellcheck source=../cmake/helpers.sh
. "$source_dir/cmake/helpers.sh"
require_tools jq=jq strace=strace
version=$(cache_value "$release" CMAKE_PROJECT_VERSION)
make_work salztabelle-checkers

# checker | bad input | what the checker's failure must say
cases=(
	"output:file|one_byte_wrong|they first differ at offset"
	"output:pipe|one_byte_wrong|they first differ at offset"
	"output:dev_full|ignores_errors|exit status 0, expected 1"
	"output:close_fails|ignores_errors|exit status 0, expected 1"
	"output:write_fails|ignores_errors|exit status 0, expected 1"
	"output:file|line_by_line|4 writes, expected 1"
	"output:pipe|prints_nothing|stdout (0 bytes) is not the table of"
	"output:stdin_never_delivers|reads_stdin|exit status 124, expected 0"
	"output:pipe|started_second_time|exit status 1, expected 0"
	"output_wine:pipe|started_second_time|Wine did not start the program, run 1 of 3"
	"output_wine:pipe|started_second_time|exit status 3, expected 0"
	"output_wine:pipe|never_started|Wine did not start the program, run 3 of 3"
	"runtime:file|impostor|2 writes, expected 1"
	"runtime:pipe|impostor|2 writes, expected 1"
	"runtime:terminal|impostor|2 writes, expected 1"
	"runtime:arguments|impostor|exit status 3, expected 0"
	"runtime:empty_environment|impostor|exit status 3, expected 0"
	"runtime:stdin_closed|impostor|exit status 3, expected 0"
	"runtime:stdin_never_delivers|impostor|exit status 3, expected 0"
	"runtime:dev_full|impostor|exit status 0, expected 1"
	"runtime:german_locale|impostor|stderr is \"salztabelle: write error: Auf dem Ger"
	"runtime:closed|impostor|exit status 0, expected 1"
	"runtime:full_nonblocking_pipe|impostor|exit status 0, expected 1"
	"runtime:write_fails|impostor|exit status 0, expected 1"
	"runtime:close_fails|impostor|exit status 0, expected 1"
	"runtime:first_of_four_writes_fails|impostor|exit status 0, expected 1"
	"runtime:concurrent_runs_share_a_pipe|impostor|exit status 3, expected 0"
	"runtime:reader_gone|impostor|exit status 1, expected 141"
	"runtime:reader_gone_sigpipe_ignored|impostor|exit status 141, expected 1"
	"fixture|short_line|FAIL line 2"
	"fixture|moved_bar|FAIL line 3"
	"fixture|no_last_line_end|FAIL 370 bytes"
	"fixture|extra_line|FAIL 372 bytes in 5 lines"
	"flags:warnings|no_werror|no -Werror on the compile line"
	"flags:warnings|no_wall|no -Wall on the compile line"
	"flags:warnings|no_wextra|no -Wextra on the compile line"
	"flags:hardening|no_stack_protector|no -fstack-protector-(strong|all) on the compile line"
	"flags:hardening|stack_protector_undone|-fstack-protector-(strong|all) undone by a later -fno-stack-protector"
	"flags:hardening|no_stack_clash|no -fstack-clash-protection on the compile line"
	"flags:hardening|no_cf_protection|no -fcf-protection on the compile line"
	"flags:hardening|no_fpie|no -f(PIE|PIC|pie|pic) on the compile line"
	"flags:hardening|no_wformat|no -Wformat on the compile line"
	"flags:hardening|no_bind_now|no z:now on the link line"
	"flags:hardening|no_pie|no -pie on the link line"
	"flags:hardening|pie_undone|-pie undone by a later -no-pie"
	"flags:hardening|no_fortify|no -D_FORTIFY_SOURCE"
	"flags:hardening|unmarked_object|main.cpp.o is not marked x86 IBT SHSTK"
	"flags:hardening|half_marked_object|main.cpp.o is not marked x86 SHSTK"
	"flags:hardening|marked_start_up|build/salztabelle is not marked x86 IBT SHSTK"
	"flags:warnings|werror_undone|-Werror undone by a later -Wno-error"
	"flags:hardening|no_relro|no z:relro on the link line"
	"flags:hardening|undone_fortify|-D_FORTIFY_SOURCE=[2-9] undone by a later -U_FORTIFY_SOURCE"
	"flags:hardening|no_format_security|no -Werror=format-security on the compile line"
	"flags:hardening|lazy|z:now undone by a later z:lazy"
	"flags:hardening|cf_protection_none|-fcf-protection undone by a later -fcf-protection=none"
	"flags:hardening|first_line_no_stack_protector|no -fstack-protector-(strong|all) on the compile line"
	"flags:hardening|last_line_no_fortify|no -D_FORTIFY_SOURCE"
	"flags:debian|kept_differs|Debian 13's dpkg-buildflags for amd64 says"
	"flags:debian|kept_missing|has no line for amd64; Debian 13's is: amd64|-g -O2"
	"flags:debian|kept_missing_on_debian_12|has no line for amd64; this test, run on Debian 13, prints it"
	"flags:debian|kept_differs_unstable|Debian unstable's dpkg-buildflags for amd64 says"
	"flags:debian|kept_missing_unstable|has no line for amd64; Debian unstable's is: amd64|-g -O2"
	"flags:debian|kept_missing_unstable_on_debian_13|has no line for amd64; this test, run on Debian unstable, prints it"
	"flags:static|no_static_pie|no -static-pie on the link line"
	"static_kind:static-pie|dynamic|it names a loader (INTERP)"
	"static_kind:static-pie|fixed_addresses|it is not position-independent"
	"static_kind:static-pie|lazy|it has no BIND_NOW"
	"static_kind:static|static_pie|it is not a static program at fixed addresses"
	"static_kind:static|no_relro|it has no RELRO"
	"static_kind:static-pie|pie_no_relro|it has no RELRO"
	"static_kind:static|dynamic|it names a loader (INTERP)"
	"emulator_libc|cross_loader|is not libc6:arm64's, which is installed"
	"emulator_libc|static|the program mapped no library"
	"documents|readme_table|README.md's table is not the table"
	"documents|page_bytes|does not say \"371 bytes in all, or 375 on Windows\""
	"documents|page_section|has the sections [NAME,SYNOPSIS,DESCRIPTION,EXIT CODES"
	"documents|page_status|does not say \"dann ist der Status 1\""
	"documents|page_hyphenated|man/salztabelle.1, at 60 columns, hyphenates"
	"documents|german_page_hyphenated|de/salztabelle.1, at 60 columns, hyphenates"
	"documents|page_salt|man/salztabelle.1 does not name Calciumcarbonat, which the table holds"
	"documents|page_base|man/de/salztabelle.1 does not name Natronlauge, which the table holds"
	"documents|salt_renamed|man/de/salztabelle.1 does not name Calciumhydrogencarbonat, which the table holds"
	"documents|page_diagnostic|man/de/salztabelle.1 lists \"salztabelle: Schreibfehler: %s\", which the program never writes"
	"documents|readme_windows_gone_reader|README.md does not say that on Windows a gone reader gives \"Broken pipe\" and status 1"
	"documents|page_windows_gone_reader|man/de/salztabelle.1 does not say that on Windows a gone reader gives \"Broken pipe\" and status 1"
	"documents|wine_row_changed|man/salztabelle.1 does not say that on Windows a gone reader gives \"Broken pipe\" and status 2"
	"documents|message_changed|man/salztabelle.1 does not list the program's message \"salztabelle: cannot write: %s\""
	"ended:stdin_never_delivers|timeout_own_group|stdin_never_delivers, sent TERM to its process group, left this running"
	"ended:terminal|strace_blocking|terminal, sent TERM to its process group, left this running"
	"ended:arguments|runs_nothing|arguments: FAIL: stdout (0 bytes) is not the table of"
	"ended:arguments|passes_without_program|arguments ended with status 0 before its program started"
	"ended:arguments|waits_without_program|arguments did not start its program in 10 s"
	"ended:first_of_four_writes_fails|no_strace|rows_ended: skip: first_of_four_writes_fails: injecting the fault needs strace"
	"presets|no_workflow|the workflow armel runs []"
	"presets|wrong_build_preset|the build preset armel-checksums builds [armel packages]"
	"presets|tested_only_packages|the workflow armel runs [configure armel, build armel, test armel, build armel-packages, build armel-checksums], not [configure armel, build armel, test armel]"
	"presets|wrong_triplet|Debian's armel is arm-linux-gnueabi"
	"presets|readme_platform|does not name riscv64"
	"presets|readme_extra_platform|names hppa, which no preset builds"
	"presets|readme_windows|does not name \`salztabelle-VERSION-win32.zip\`"
	"presets|hacking_platform|HACKING.md's table of workflows does not name windows"
	"presets|no_windows|no Windows preset"
	"presets|readme_kernel|README.md's kernels names arm64 3.8, which no preset builds"
	"presets|preset_kernel|README.md's kernels does not name riscv64 4.16"
	"presets|readme_rpm|README.md's list of .rpm architectures does not name ppc64el ppc64le"
	"presets|preset_rpm|README.md's list of .rpm architectures does not name armhf armv7hl"
	"presets|readme_releases|README.md's Debian releases does not name mipsel 12"
	"presets|readme_default_releases|README.md's Debian releases names amd64 12 unstable, which no preset builds"
	"presets|readme_releases_unread|README.md's Debian releases end in words it cannot read: mips64el and mipsel 12"
	"presets|readme_no_releases|README.md's Platforms section does not say \"Debian releases them in\""
	"presets|preset_releases|README.md's Debian releases names riscv64 13 unstable, which no preset builds"
	"presets|preset_no_releases|the preset arm64 names no Debian release that builds it"
	"presets|build_not_refused|the configure of arm64 in Debian"
	"packages:deb|wrong_depends|says Depends: libc6 (>= 2.17)"
	"packages:deb|wrong_architecture|says Architecture i386"
	"packages:deb|wrong_installed_size|says Installed-Size 99"
	"packages:deb|group_writable_directory|lintian rejects"
	"packages:deb|missing_page|holds other files than its manifest"
	"packages:deb|wrong_program|the program's output is not the table"
	"packages:deb|other_date|'s files are dated 2020-01-01 00:00:00, not "
	"packages:deb|no_changelog|lacks usr/share/doc/salztabelle/changelog.gz, which every deb must hold"
	"packages:rpm|missing_page|holds other files than its manifest"
	"packages:rpm|no_licence|lacks usr/share/licenses/salztabelle/LICENSE, which every rpm must hold"
	"packages:rpm|no_glibc_version|does not require libc.so.6(GLIBC_2.34)(64bit)"
	"packages:rpm|other_licence|is not MIT-licensed"
	"packages:rpm|private_program|rpmlint rejects"
	"packages:rpm|wrong_label|is labelled i686"
	"packages:rpm|no_libc|does not require libc.so.6"
	"packages:tgz|dynamic_program|program is not static"
	"packages:tgz|no_lgpl|does not hold the LGPL 2.1"
	"packages:tgz|other_glibc|which dpkg does not know here"
	"packages:tgz|toolchain_source|glibc README names the source cross-toolchain-base=66, not glibc="
	"packages:zip|lf_licence|win64.zip's LICENSE is not"
	"packages:zip|lf_notice|win64.zip's mingw-w64-copyright.txt is not /usr/share/doc/mingw-w64-x86-64-dev/copyright with CR LF"
	"packages:zip|no_notice|holds other files than its manifest"
	"packages:zip|posix_compiler|was built by /usr/bin/x86_64-w64-mingw32-g++-posix, not a -win32 compiler"
	"packages:zip|linux_program|holds a program that file(1) calls ELF"
	"gate:format|misformatted|code should be clang-formatted"
	"gate:lint|unquoted|SC2086"
	"bench:release|slower|the release build's instructions"
	"bench:release|line_by_line|the release build's writes is 4, not 1"
	"bench:static|dynamic|the static build is not a static PIE"
	"bench:release|no_as_needed|one write, as release loads libstdc++.so.6"
	"bench:static|no_relr|one write, as static has no relocations packed as RELR"
	"bench:static|slower|the static build's instructions"
	"bench:static|line_by_line|the static build's writes is 4, not 1"
	"bench:static|extra_call|the static build's system calls, beyond its reference's is 2, not 1"
	"bench:release|slow_alike|the release build's instructions (1.33 × the benchmark's own reference's)"
	"bench:release|extra_call|the release build's system calls, beyond its reference's is 2, not 1"
)

# Each of fixture.sh's claims on a line, spoilt alone: each line one
# byte longer, and each bar one byte to the left, from the fixture's own
# lines.
line_number=0
while IFS= read -r line; do
	line_number=$((line_number + 1))
	bars=()
	for ((offset = 0; offset < ${#line}; offset++)); do
		[ "${line:offset:1}" != "|" ] || bars+=("$offset")
	done
	cases+=("fixture|longer:$line_number|FAIL line $line_number: $((${#line} + 1)) bytes, bars at ${bars[*]};")
	for bar in "${!bars[@]}"; do
		moved=("${bars[@]}")
		moved[bar]=$((bars[bar] - 1))
		cases+=("fixture|bar:$line_number:${bars[bar]}|FAIL line $line_number: ${#line} bytes, bars at ${moved[*]};")
	done
done <"$expected"

# A program in place of salztabelle.
# shellcheck disable=SC2016 # the programs' own expansions
program() { # kind
	local file=$work/programs/$1
	mkdir -p "$work/programs"
	case $1 in
	one_byte_wrong) printf '#!/bin/sh\nexec sed s/Kaliumsulfat/Kaliumsulfit/ "%s"\n' "$expected" ;;
	ignores_errors) printf '#!/bin/sh\ncat "%s" 2>/dev/null\nexit 0\n' "$expected" ;;
	line_by_line) printf '#!/bin/bash\nwhile IFS= read -r line; do printf "%%s\\n" "$line"; done <"%s"\n' "$expected" ;;
	prints_nothing) printf '#!/bin/sh\nexit 0\n' ;;
	# One process, as salztabelle is: the row's timeout ends that alone.
	reads_stdin) printf '#!/bin/sh\nexec cat >/dev/null\n' ;;
	# What Wine's start.exe prints where Wine cannot start the program:
	# at each run, or at the first alone, before a run that exits 3.
	never_started | started_second_time)
		rm -f "$file.ran"
		printf '#!/bin/sh\n'
		[ "$1" = never_started ] ||
			printf '[ ! -e "%s.ran" ] || { sed "s/$/\\r/" "%s"; exit 3; }\n' "$file" "$expected"
		printf ': >"%s.ran"\nprintf "Application could not be started, or no application associated with the specified file.\\r\\nShellExecuteEx failed: Internal error.\\r\\n"\nexit 1\n' "$file"
		;;
	slower) printf '#!/bin/sh\ni=0\nwhile [ $i -lt 2000 ]; do i=$((i + 1)); done\ncat "%s"\n' "$expected" ;;
	esac >"$file"
	chmod +x "$file"
	echo "$file"
}

# Builds tests/impostor.cpp, the table in it from the fixture.
impostor() { # program, compiler options...
	{ printf 'R"table(' && cat "$expected" && printf ')table"\n'; } >"$work/table.inc"
	g++ -std=c++20 -O2 -Wall -Wextra -Werror -I"$work" "${@:2}" "$source_dir/tests/impostor.cpp" -o "$1"
	echo "$1"
}

# Runs the impostor of one runtime row under every row: its own must
# fail, and then its output is shown; should another fail too, that is
# shown instead, quoted, and the status is $elsewhere, which no row's
# verdict can pass for.
output_rows=(bash "$source_dir/tests/output_cases.sh")
# The status of a bad input that another check fails: no verdict of its
# own row, whatever that other check's words.
elsewhere=125
# What the dev build's rows run with: strace, and its library whose
# setvbuf does nothing.
strace=$(command -v strace)
keep_buffering=$source_dir/build/dev/tests/libkeep_buffering.so
runtime_options=(--expected "$expected" --runner native --strace "$strace" --preload "$keep_buffering")
impostor_alone() { # row
	local impostor=$work/impostors/$1 other status
	[ -x "$work/impostor" ] || impostor "$work/impostor"
	mkdir -p "$work/impostors"
	ln -sf ../impostor "$impostor"
	for other in "${native_rows[@]}"; do
		[ "$other" != "$1" ] || continue
		rm -f "$impostor.runs"
		status=0
		"${output_rows[@]}" --row "$other" --work "$work/row" "${runtime_options[@]}" -- "$impostor" \
			>"$work/other" 2>&1 || status=$?
		if ((status != 0)); then
			echo "the impostor of $1 fails $other too (status $status):"
			sed 's/^/  | /' "$work/other"
			return "$elsewhere"
		fi
	done
	rm -f "$impostor.runs"
	"${output_rows[@]}" --row "$1" --work "$work/row" "${runtime_options[@]}" -- "$impostor"
}

# A copy of the documents and the checker's script, to spoil.
tree() { # file...
	rm -rf "$work/tree"
	mkdir -p "$work/tree/tests"
	cp -R "$source_dir/README.md" "$source_dir/HACKING.md" "$source_dir/CMakePresets.json" "$source_dir/man" \
		"$source_dir/src" "$source_dir/CMakeLists.txt" "$source_dir/cmake" "$work/tree/"
	cp "$source_dir/tests/documents.sh" "$source_dir/tests/presets.sh" "$source_dir/tests/output_cases.sh" \
		"$source_dir/tests/rows_ended.sh" "$expected" "$work/tree/tests/"
}

# The tree's rows, ended, with what they run made to outlive them, or
# the program not run at all.
ended_command() { # row, bad input
	tree
	local rows=$work/tree/tests/output_cases.sh given_strace=$strace pipe
	# shellcheck disable=SC2016 # the rows' own expansions
	pipe='^\tpipe) "\${command\[@\]}" "\${args\[@\]}"'
	case $2 in
	timeout_own_group) sed -i 's/timeout --foreground 20/timeout 20/' "$rows" ;;
	strace_blocking) sed -i 's/ -I waiting -o / -o /' "$rows" ;;
	runs_nothing) sed -i "s/$pipe/\tpipe) true/" "$rows" ;;
	passes_without_program) sed -i "s/$pipe/\tpipe) cat \"\$expected\"/" "$rows" ;;
	waits_without_program) sed -i "s/$pipe/\tpipe) sleep 300/" "$rows" ;;
	no_strace) given_strace=$work/no-strace ;;
	esac
	[ "$2" = no_strace ] || ! cmp -s "$rows" "$source_dir/tests/output_cases.sh" || fail "ended: $2 changed nothing"
	# The arguments row, which counts no writes, needs no option:
	# rows_ended.sh takes none.
	command=(bash "$work/tree/tests/rows_ended.sh" "$1" "$work/ended")
	[ "$1" = arguments ] || command+=(--strace "$given_strace" --preload "$keep_buffering")
}

# A .deb remade from the release's with one thing spoilt.
bad_deb() { # kind
	local tree=$work/deb-tree
	rm -rf "$tree"
	dpkg-deb -R "$release"/salztabelle_*_amd64.deb "$tree"
	# The files' date, which every spoilt .deb but other_date keeps.
	touch -r "$tree/usr" "$work/deb-date"
	case $1 in
	wrong_depends) sed -i 's/^Depends: .*/Depends: libc6 (>= 2.17)/' "$tree/DEBIAN/control" ;;
	wrong_architecture) sed -i 's/^Architecture: .*/Architecture: i386/' "$tree/DEBIAN/control" ;;
	wrong_installed_size) sed -i 's/^Installed-Size: .*/Installed-Size: 99/' "$tree/DEBIAN/control" ;;
	other_date) find "$tree" -exec touch -h -d '2020-01-01 00:00 UTC' {} + ;;
	group_writable_directory) chmod 0775 "$tree/usr/share/doc/salztabelle" ;;
	missing_page)
		rm "$tree/usr/share/man/de/man1/salztabelle.1.gz"
		sed -i '/man\/de\/man1/d' "$tree/DEBIAN/md5sums"
		;;
	no_changelog)
		rm "$tree/usr/share/doc/salztabelle/changelog.gz"
		sed -i '/changelog\.gz$/d' "$tree/DEBIAN/md5sums"
		;;
	wrong_program)
		# The same length, so that the program stays whole.
		sed -i 's/Kaliumsulfat/Kaliumsulfit/' "$tree/usr/bin/salztabelle"
		(cd "$tree" && md5sum usr/bin/salztabelle >>DEBIAN/md5sums.new &&
			grep -v ' usr/bin/salztabelle$' DEBIAN/md5sums >>DEBIAN/md5sums.new &&
			mv DEBIAN/md5sums.new DEBIAN/md5sums)
		;;
	esac
	[ "$1" = other_date ] || find "$tree" -exec touch -h -r "$work/deb-date" {} +
	dpkg-deb --root-owner-group -Zgzip --build "$tree" "$work/bad.deb" >/dev/null
	echo "$work/bad.deb"
}

# An .rpm made by rpmbuild from the release's recipe and staging tree,
# with one thing spoilt.
bad_rpm() { # kind
	local top=$work/rpm-top stage=$work/rpm-stage target=x86_64
	rm -rf "$top" "$stage"
	cp -R "$release/package/rpm" "$stage"
	cp "$release/package/salztabelle.rpmspec" "$work/bad.rpmspec"
	cp "$release/package/rpm.files" "$work/bad.files"
	case $1 in
	missing_page)
		rm "$stage/usr/share/man/de/man1/salztabelle.1.gz"
		sed -i '/\/de\/man1\//d' "$work/bad.files"
		;;
	wrong_label) target=i686 ;;
	no_libc) sed -i '1i %define __requires_exclude ^libc' "$work/bad.rpmspec" ;;
	no_licence)
		rm -r "$stage/usr/share/licenses"
		sed -i '/\/licenses\//d' "$work/bad.files"
		;;
	no_glibc_version) sed -i '1i %define __requires_exclude ^libc[.]so[.]6[(]GLIBC_2[.]34[)]' "$work/bad.rpmspec" ;;
	other_licence) sed -i 's/^License: MIT$/License: BSD-2-Clause/' "$work/bad.rpmspec" ;;
	private_program) sed -i 's/^\/usr\/bin\/salztabelle$/%attr(0700,root,root) &/' "$work/bad.files" ;;
	esac
	env "HOME=$work" rpmbuild -bb --quiet --target "$target" --define "_topdir $top" \
		--define "_tmppath $work" --define "_dbpath $work/rpmdb" --define "stage $stage" --define "file_list $work/bad.files" \
		"$work/bad.rpmspec" >"$work/rpmbuild.log" 2>&1 ||
		{ cat "$work/rpmbuild.log" >&2; return 1; }
	echo "$top"/RPMS/*/*.rpm
}

# A binary tarball remade from the release's with one thing spoilt.
bad_tgz() { # kind
	local tree=$work/tgz-tree tarball top
	tarball=$release/salztabelle-$version-Linux-amd64.tar.gz
	top=$(basename "$tarball" .tar.gz)
	rm -rf "$tree"
	mkdir "$tree"
	tar -xzf "$tarball" -C "$tree"
	case $1 in
	dynamic_program) cp "$release/salztabelle" "$tree/$top/bin/salztabelle" ;;
	no_lgpl) : >"$tree/$top/share/doc/salztabelle/glibc/LGPL-2.1" ;;
	other_glibc) sed -i "s/^\(This glibc is Debian's package [^,]*, version \)[^,]*/\12.17-1/" "$tree/$top/share/doc/salztabelle/glibc/README" ;;
	toolchain_source) sed -i 's/^  apt-get source .*/  apt-get source cross-toolchain-base=66/' "$tree/$top/share/doc/salztabelle/glibc/README" ;;
	esac
	tar -czf "$work/$top.tar.gz" -C "$tree" "$top"
	echo "$work/$top.tar.gz"
}

# A .zip remade from the Windows tree's with one thing spoilt.
windows=$source_dir/build/windows
bad_zip() { # kind
	local tree=$work/zip-tree zip top
	zip=$windows/salztabelle-$version-win64.zip
	top=$(basename "$zip" .zip)
	rm -rf "$tree" "$work/$top.zip"
	unzip -q "$zip" -d "$tree"
	case $1 in
	lf_licence) tr -d '\r' <"$tree/$top/LICENSE" >"$work/LICENSE" && mv "$work/LICENSE" "$tree/$top/LICENSE" ;;
	lf_notice) cp "/usr/share/doc/mingw-w64-x86-64-dev/copyright" "$tree/$top/mingw-w64-copyright.txt" ;;
	no_notice) rm "$tree/$top/mingw-w64-copyright.txt" ;;
	linux_program) cp "$release/salztabelle" "$tree/$top/salztabelle.exe" ;;
	esac
	(cd "$tree" && zip -q -X -D -r "$work/$top.zip" "$top")
	echo "$work/$top.zip"
}

# A small program linked as the kind says, to hand to static_kind.sh.
linked() { # kind
	local options=()
	case $1 in
	dynamic) echo "$release/salztabelle" && return ;;
	static_pie) echo "$release/static/salztabelle" && return ;;
	fixed_addresses) options=(-static "-Wl,-z,relro,-z,now") ;;
	lazy) options=(-fPIE -static-pie "-Wl,-z,relro,-z,lazy") ;;
	no_relro) options=(-static "-Wl,-z,norelro") ;;
	pie_no_relro) options=(-fPIE -static-pie "-Wl,-z,norelro,-z,now") ;;
	esac
	printf 'int main() { return 0; }\n' >"$work/small.cpp"
	g++ "${options[@]}" "$work/small.cpp" -o "$work/$1" && echo "$work/$1"
}

# A build tree whose compile or link lines lack a flag: dev's promises
# warnings as errors, release's its hardening.
bad_build() { # the good tree, kind
	local build=$work/build target
	rm -rf "$build"
	mkdir "$build"
	cp "$1/compile_commands.json" "$build/"
	for target in salztabelle salztabelle-static; do
		[ -f "$1/CMakeFiles/$target.dir/link.txt" ] || continue
		mkdir -p "$build/CMakeFiles/$target.dir"
		cp "$1/CMakeFiles/$target.dir/link.txt" "$build/CMakeFiles/$target.dir/"
		cp -R "$1/CMakeFiles/$target.dir/src" "$build/CMakeFiles/$target.dir/"
	done
	cp "$1/salztabelle" "$build/"
	echo g++ >"$build/compiler"
	shift
	case $1 in
	no_werror) sed -i 's/ -Werror / /g' "$build/compile_commands.json" ;;
	no_wall) sed -i 's/ -Wall / /g' "$build/compile_commands.json" ;;
	no_wextra) sed -i 's/ -Wextra / /g' "$build/compile_commands.json" ;;
	no_stack_protector) sed -i 's/ -fstack-protector-strong / /g' "$build/compile_commands.json" ;;
	stack_protector_undone) sed -i 's/ -o / -fno-stack-protector -o /' "$build/compile_commands.json" ;;
	no_stack_clash) sed -i 's/ -fstack-clash-protection / /g' "$build/compile_commands.json" ;;
	no_cf_protection) sed -i 's/ -fcf-protection / /g' "$build/compile_commands.json" ;;
	no_fpie) sed -i 's/ -fPIE / /g' "$build/compile_commands.json" ;;
	no_wformat) sed -i 's/ -Wformat / /g' "$build/compile_commands.json" ;;
	no_bind_now) sed -i 's/,-z,now//' "$build/CMakeFiles/salztabelle.dir/link.txt" ;;
	no_pie) sed -i 's/ -pie / /' "$build/CMakeFiles/salztabelle.dir/link.txt" ;;
	pie_undone) sed -i 's/ -pie / -pie -no-pie /' "$build/CMakeFiles/salztabelle.dir/link.txt" ;;
	no_fortify) sed -i 's/ -D_FORTIFY_SOURCE=2 / /g' "$build/compile_commands.json" ;;
	# A compiler whose start-up files are all marked, as Debian 13's
	# for arm64 are: the program, which is not, is then checked too.
	marked_start_up)
		printf '#!/bin/sh\necho "%s"\n' "$build/CMakeFiles/salztabelle.dir/src/main.cpp.o" >"$build/marked-g++"
		chmod +x "$build/marked-g++"
		echo "$build/marked-g++" >"$build/compiler"
		;;
	# An object compiled without the marking, or with half of it.
	unmarked_object | half_marked_object)
		local protection=none
		[ "$1" = unmarked_object ] || protection=branch
		g++ -x c++ -c "-fcf-protection=$protection" -o "$build/CMakeFiles/salztabelle.dir/src/main.cpp.o" - <<<'int f() { return 0; }'
		;;
	werror_undone) sed -i 's/ -o / -Wno-error -o /' "$build/compile_commands.json" ;;
	no_relro) sed -i 's/-z,relro,//' "$build/CMakeFiles/salztabelle.dir/link.txt" ;;
	undone_fortify) sed -i 's/ -o / -U_FORTIFY_SOURCE -o /' "$build/compile_commands.json" ;;
	no_format_security) sed -i 's/ -Werror=format-security / /g' "$build/compile_commands.json" ;;
	lazy) sed -i 's/-z,now/-z,now,-z,lazy/' "$build/CMakeFiles/salztabelle.dir/link.txt" ;;
	cf_protection_none) sed -i 's/ -o / -fcf-protection=none -o /' "$build/compile_commands.json" ;;
	# One line alone loses a flag: the first, or the last, after lines
	# that hold it.
	first_line_no_stack_protector) sed -i '0,/ -fstack-protector-strong /s// /' "$build/compile_commands.json" ;;
	last_line_no_fortify)
		tac "$build/compile_commands.json" | sed '0,/ -D_FORTIFY_SOURCE=2 /s// /' | tac >"$build/commands"
		mv "$build/commands" "$build/compile_commands.json"
		;;
	no_static_pie) sed -i -E 's/ -static-pie( |$)/\1/' "$build/CMakeFiles/salztabelle-static.dir/link.txt" ;;
	esac
	echo "$build"
}

# Every row that runs natively has its impostor here.
mapfile -t native_rows < <("${output_rows[@]}" --list --runner native)
for row in "${native_rows[@]}"; do
	[[ " ${cases[*]} " == *" runtime:$row|"* ]] || fail "the runtime row $row has no impostor"
done

# The command that hands each kind of checker its bad input, a function
# for each, which sets command.
fixture_command() { # bad input
	case $1 in
	short_line) sed '2s/  |/ |/' "$expected" ;;
	moved_bar) sed '3s/| K/ |K/' "$expected" ;;
	no_last_line_end) head -c -1 "$expected" ;;
	extra_line) cat "$expected" && echo ;;
	longer:*) sed "${1#longer:}s/\$/ /" "$expected" ;;
	bar:*)
		IFS=: read -r _ number offset <<<"$1"
		awk -v n="$number" -v o="$offset" 'NR == n { $0 = substr($0, 1, o - 1) "| " substr($0, o + 2) } { print }' "$expected"
		;;
	esac >"$work/fixture"
	command=(bash "$source_dir/tests/fixture.sh" "$work/fixture")
}
flags_command() { # kind, bad input
	local tree data system os_release
	case $1 in
	warnings) command=(bash "$source_dir/tests/flags.sh" "$(bad_build "$source_dir/build/dev" "$2")" --warnings) ;;
	hardening)
		tree=$(bad_build "$release" "$2")
		command=(bash "$source_dir/tests/flags.sh" "$tree" --hardening amd64 --compiler "$(cat "$tree/compiler")")
		;;
	debian)
		# Debian 13's data, or with _unstable unstable's, is damaged, on
		# that release or, by _on_debian_N, on another.
		rm -rf "$work/tree"
		mkdir -p "$work/tree/tests" "$work/tree/cmake"
		cp "$source_dir/tests/flags.sh" "$source_dir"/tests/dpkg-buildflags-*.txt "$work/tree/tests/"
		cp "$source_dir/cmake/helpers.sh" "$work/tree/cmake/"
		# The release pretended, and the data that its dpkg agrees with, as
		# it was before it was spoilt; Debian 12, which has no data of its
		# own, compares none, and its dpkg agrees with 13's.
		local agrees
		data=13 system=13
		[[ $2 != *_unstable* ]] || data=unstable system=unstable
		case $2 in
		*_on_debian_12) system=12 ;;
		*_on_debian_13) system=13 ;;
		esac
		agrees=$system os_release="VERSION_ID=\"$system\""
		[ "$system" != 12 ] || agrees=13
		[ "$system" != unstable ] || os_release='PRETTY_NAME="Debian GNU/Linux forky/sid"'
		case $2 in
		kept_differs*) sed '/^amd64|/s/ -fcf-protection//' "$source_dir/tests/dpkg-buildflags-$data.txt" ;;
		kept_missing*) sed '/^amd64|/d' "$source_dir/tests/dpkg-buildflags-$data.txt" ;;
		esac >"$work/tree/tests/dpkg-buildflags-$data.txt"
		printf 'ID=debian\n%s\n' "$os_release" >"$work/os-release"
		command=(env "PATH=$source_dir/tests/fakes/agreeing:$PATH"
			"FAKE_BUILDFLAGS=$source_dir/tests/dpkg-buildflags-$agrees.txt"
			bash "$work/tree/tests/flags.sh" "$release" --hardening amd64 --compiler g++ --os-release "$work/os-release")
		;;
	static)
		command=(bash "$source_dir/tests/flags.sh" "$(bad_build "$release" "$2")" --hardening amd64
			--compiler g++ --target salztabelle-static --static static-pie)
		;;
	esac
}
emulator_libc_command() { # bad input
	local triplet options
	# arm64's program, through qemu given the cross compiler's
	# libraries, whose loader is then the cross compiler's; or a
	# static one, which loads nothing.
	triplet=$(platform_fact "$source_dir" arm64 triplet)
	options=(-fno-exceptions "-Wl,--as-needed")
	[ "$1" != static ] || options+=(-static)
	"$triplet-g++" -O2 "${options[@]}" "$source_dir/tests/mapped_files.cpp" -o "$work/mapped_files"
	command=(bash "$source_dir/tests/emulator_libc.sh" arm64 "qemu-$(platform_fact "$source_dir" arm64 qemu)" -L
		"/usr/$triplet" "$work/mapped_files")
}
tree_command() { # checker, bad input
	tree
	case $2 in
	readme_table) sed -i 's/| Natriumsulfat    |/| Natriumsulfit    |/' "$work/tree/README.md" ;;
	page_bytes) sed -i 's/371 bytes in all/372 bytes in all/' "$work/tree/man/salztabelle.1" ;;
	page_section) sed -i 's/^\.Sh EXIT STATUS$/.Sh EXIT CODES/' "$work/tree/man/salztabelle.1" ;;
	page_status) sed -i 's/dann ist der Status 1\./dann ist der Status 2./' "$work/tree/man/de/salztabelle.1" ;;
	page_hyphenated) sed -i '/^\.hla xx$/d' "$work/tree/man/salztabelle.1" ;;
	german_page_hyphenated) sed -i '/^\.hla xx$/d' "$work/tree/man/de/salztabelle.1" ;;
	page_salt) sed -i 's/Calciumcarbonat/Calciumcarbonit/' "$work/tree/man/salztabelle.1" ;;
	page_base) sed -i 's/Natronlauge/Natronlaug/' "$work/tree/man/de/salztabelle.1" ;;
	salt_renamed) sed -i 's/Calciumcarbonat/Calciumhydrogencarbonat/' "$work/tree/tests/expected.txt" "$work/tree/README.md" ;;
	page_diagnostic) sed -i 's/^\.It "salztabelle: write error: %s"$/.It "salztabelle: Schreibfehler: %s"/' "$work/tree/man/de/salztabelle.1" ;;
	readme_windows_gone_reader) sed -i 's/^Windows has no SIGPIPE: there it says/On Windows it says/' "$work/tree/README.md" ;;
	page_windows_gone_reader) sed -i 's/^dem Status 1\.$/dem Status 2./' "$work/tree/man/de/salztabelle.1" ;;
	wine_row_changed) sed -i 's/"reader_gone|reader_gone|||1|Broken pipe|/"reader_gone|reader_gone|||2|Broken pipe|/' "$work/tree/tests/output_cases.sh" ;;
	message_changed) sed -i 's/"salztabelle: write error: %s\\n"/"salztabelle: cannot write: %s\\n"/' "$work/tree/src/main.cpp" ;;
	no_workflow) jq 'del(.workflowPresets[] | select(.name == "armel"))' "$source_dir/CMakePresets.json" >"$work/tree/CMakePresets.json" ;;
	wrong_build_preset)
		jq '(.buildPresets[] | select(.name == "armel-checksums") | .targets) = ["packages"]' \
			"$source_dir/CMakePresets.json" >"$work/tree/CMakePresets.json"
		;;
	tested_only_packages)
		jq '(.configurePresets[] | select(.name == "armel") | .cacheVariables.SALZTABELLE_PACKAGING) = "OFF"' \
			"$source_dir/CMakePresets.json" >"$work/tree/CMakePresets.json"
		;;
	wrong_triplet) sed -i 's/"arm-linux-gnueabi"/"arm-linux-gnueabihf"/' "$work/tree/CMakePresets.json" ;;
	readme_platform) sed -i 's/riscv64 and s390x/and s390x/' "$work/tree/README.md" ;;
	readme_extra_platform) sed -i 's/riscv64 and s390x/riscv64, hppa and s390x/' "$work/tree/README.md" ;;
	readme_windows) sed -i 's/-win32\.zip/-i686.zip/' "$work/tree/README.md" ;;
	hacking_platform)
		# shellcheck disable=SC2016 # backquotes, not an expansion
		sed -i 's/^| `windows` |/| `win64` |/' "$work/tree/HACKING.md"
		;;
	no_windows)
		jq '[.configurePresets[] | select(.inherits == "mingw") | .name] as $w |
			.configurePresets |= map(select(.inherits != "mingw")) |
			(.buildPresets, .testPresets) |= map(select(.configurePreset as $c | $w | index($c) | not)) |
			.workflowPresets |= map(select(.steps[0].name as $c | $w | index($c) | not))' \
			"$source_dir/CMakePresets.json" >"$work/tree/CMakePresets.json"
		;;
	readme_kernel) sed -i 's/(arm64 3\.7,/(arm64 3.8,/' "$work/tree/README.md" ;;
	preset_kernel) sed -i 's/"SALZTABELLE_KERNEL": "4\.15"/"SALZTABELLE_KERNEL": "4.16"/' "$work/tree/CMakePresets.json" ;;
	readme_rpm) sed -i 's/loongarch64, ppc64le, s390x)/loongarch64, ppc64, s390x)/' "$work/tree/README.md" ;;
	readme_releases) sed -i 's/^mips64el and mipsel (12)/mips64el (12)/' "$work/tree/README.md" ;;
	readme_default_releases) sed -i 's/Debian releases them in 12, 13 and$/Debian releases them in 12 and/' "$work/tree/README.md" ;;
	readme_releases_unread) sed -i 's/^mips64el and mipsel (12)/mips64el and mipsel 12/' "$work/tree/README.md" ;;
	readme_no_releases) sed -i 's/Debian releases them in/Debian has them in/' "$work/tree/README.md" ;;
	preset_releases)
		jq '(.configurePresets[] | select(.name == "riscv64") | .cacheVariables.SALZTABELLE_RELEASED_IN) = "12;13;unstable"' \
			"$source_dir/CMakePresets.json" >"$work/tree/CMakePresets.json"
		;;
	build_not_refused)
		# arm64 declared unbuildable here, and the configure's refusal gone.
		jq '(.configurePresets[] | select(.name == "arm64") | .cacheVariables.SALZTABELLE_BUILT_IN) = "none"' \
			"$source_dir/CMakePresets.json" >"$work/tree/CMakePresets.json"
		sed -i 's/if(NOT debian_release IN_LIST SALZTABELLE_BUILT_IN)/if(FALSE)/' "$work/tree/cmake/Cross.cmake"
		;;
	preset_no_releases)
		jq '(.configurePresets[] | select(.name == "cross") | .cacheVariables) |= del(.SALZTABELLE_BUILT_IN)' \
			"$source_dir/CMakePresets.json" >"$work/tree/CMakePresets.json"
		;;
	preset_rpm)
		jq '(.configurePresets[] | select(.name == "armhf") | .cacheVariables.SALZTABELLE_RPM_ARCHITECTURE) = "armv7hl"' \
			"$source_dir/CMakePresets.json" >"$work/tree/CMakePresets.json"
		;;
	esac
	if [ "$1" = documents ]; then
		command=(bash "$work/tree/tests/documents.sh" "$work/tree/tests/expected.txt")
	else
		command=(bash "$work/tree/tests/presets.sh")
	fi
}
packages_command() { # format, bad input
	local package checker_tree=$source_dir dropped=""
	package=$("bad_$1" "$2") || return
	# A file dropped from its manifest as well: the test's own rules
	# must still miss it.
	case $2 in
	no_changelog) dropped=changelog.gz ;;
	no_licence) dropped=LICENSE ;;
	esac
	if [ -n "$dropped" ]; then
		checker_tree=$work/whole
		rm -rf "$checker_tree"
		mkdir -p "$checker_tree/cmake"
		cp -R "$source_dir/tests" "$source_dir/README.md" "$source_dir/CMakePresets.json" "$checker_tree/"
		cp -R "$source_dir/cmake/release" "$source_dir/cmake/helpers.sh" "$checker_tree/cmake/"
		# The format leaves the row of that file.
		awk -v format="$1" -v file="/$dropped" '
			!/^#/ && substr($4, length($4) - length(file) + 1) == file {
				formats = "," $1 ","
				sub("," format ",", ",", formats)
				$1 = substr(formats, 2, length(formats) - 2)
			}
			$1 != "" { print }' "$source_dir/cmake/release/contents.txt" >"$checker_tree/cmake/release/contents.txt"
	fi
	command=(bash "$checker_tree/tests/packages.sh" "--$1" "$package" "$version")
	if [ "$1" = zip ]; then
		local compiler
		compiler=$(cache_value "$windows" SALZTABELLE_CROSS_CXX)
		[ "$2" != posix_compiler ] || compiler=${compiler%-win32}-posix
		command+=("$compiler" "$(cache_value "$windows" SALZTABELLE_TRIPLET)")
	fi
}
gate_command() { # gate
	case $1 in
	format)
		sed 's/^\t(void)std::setvbuf/  (void)std::setvbuf/' "$source_dir/src/main.cpp" >"$work/main.cpp"
		command=("$source_dir/.ci/format" "$work/main.cpp")
		;;
	lint)
		# shellcheck disable=SC2016 # the bad script's own expansion
		printf '#!/bin/sh\necho $1\n' >"$work/unquoted.sh"
		command=("$source_dir/.ci/lint" "$work/unquoted.sh")
		;;
	esac
}
# The table as bench/one_write.cpp includes it, one byte a line.
one_write_include() {
	mkdir -p "$work/one_write_include"
	od -An -v -tx1 "$expected" | tr ' ' '\n' | sed -n "s/^\([0-9a-f][0-9a-f]\)\$/'\\\\x\1',/p" \
		>"$work/one_write_include/table.inc"
}
bench_command() { # build, bad input
	local given needed checker=bench:$1 bad=$2
	case $checker:$bad in
	bench:static:dynamic) given=$release/salztabelle ;;
	bench:release:slower | bench:release:line_by_line) given=$(program "$bad") ;;
	bench:release:no_as_needed)
		# Program and reference both linked with --no-as-needed, so
		# that both load the C++ runtime they do not use: only the
		# reference of the benchmark's own flags still loads libc
		# alone.
		one_write_include
		needed=(g++ -std=c++20 -O3 -fno-exceptions -fPIE -pie "-Wl,--no-as-needed")
		"${needed[@]}" "$source_dir/src/main.cpp" "$source_dir/src/tables.cpp" -o "$work/bench-no_as_needed"
		"${needed[@]}" -I "$work/one_write_include" "$source_dir/bench/one_write.cpp" -o "$work/bench-no_as_needed-reference"
		given=$work/bench-no_as_needed
		;;
	bench:static:no_relr)
		# The static build's reference, a static PIE whose relocations
		# are not packed.
		one_write_include
		g++ -std=c++20 -O3 -fno-exceptions -fPIE -static-pie -I "$work/one_write_include" \
			"$source_dir/bench/one_write.cpp" -o "$work/bench-no_relr-reference"
		given=$work/bench-no_relr-reference
		;;
	bench:static:*) given=$(impostor "$work/bench-$bad" -fPIE -static-pie "-DFAULT=\"$bad\"") ;;
	bench:release:slow_alike)
		# salztabelle and its reference slowed alike, as flags that slow
		# both would: only the benchmark's own reference shows it.
		one_write_include
		printf '__attribute__((constructor)) static void slow_alike() { for (int i = 0; i < 200000; ++i) __asm__ volatile(""); }\n' \
			>"$work/slow_alike.cpp"
		g++ -std=c++20 -O2 -Wl,--as-needed "$source_dir/src/main.cpp" "$source_dir/src/tables.cpp" "$work/slow_alike.cpp" \
			-o "$work/bench-slow_alike"
		g++ -std=c++20 -O3 -fno-exceptions -fPIE -pie -I "$work/one_write_include" "$source_dir/bench/one_write.cpp" \
			"$work/slow_alike.cpp" -o "$work/bench-slow_alike-reference"
		given=$work/bench-slow_alike
		;;
	bench:release:extra_call)
		# salztabelle's own sources and one call more: the impostor
		# would bring the C++ runtime's own calls.
		printf '#include <unistd.h>\n__attribute__((constructor)) static void extra_call() { (void)getppid(); }\n' >"$work/extra_call.cpp"
		g++ -std=c++20 -O2 -Wl,--as-needed "$source_dir/src/main.cpp" "$source_dir/src/tables.cpp" "$work/extra_call.cpp" \
			-o "$work/bench-extra_call"
		given=$work/bench-extra_call
		;;
	esac
	# The builds once for every row, and only the counts that the targets
	# rest on.
	command=("$source_dir/bench/run" --trees "$work/bench-trees" --counts-only)
	if [ "$bad" = no_relr ]; then command+=(--static-reference "$given"); else command+=("--$1" "$given"); fi
	case $bad in
	no_as_needed | slow_alike) command+=(--release-reference "$work/bench-$bad-reference") ;;
	esac
}

ran=0
for entry in "${cases[@]}"; do
	IFS='|' read -r checker bad want <<<"$entry"
	if (($#)) && [[ " $* " != *" $checker "* ]]; then continue; fi
	ran=$((ran + 1))
	command=()
	case $checker in
	output:*)
		command=("${output_rows[@]}" --row "${checker#output:}" --work "$work/row"
			--expected "$expected" --runner native --strace "$strace" -- "$(program "$bad")")
		;;
	output_wine:*)
		command=("${output_rows[@]}" --row "${checker#output_wine:}" --work "$work/row"
			--expected "$expected" --runner wine -- "$(program "$bad")")
		;;
	runtime:*) command=(impostor_alone "${checker#runtime:}") ;;
	fixture) fixture_command "$bad" ;;
	flags:*) flags_command "${checker#flags:}" "$bad" ;;
	static_kind:*) command=(bash "$source_dir/tests/static_kind.sh" "${checker#static_kind:}" "$(linked "$bad")") ;;
	emulator_libc) emulator_libc_command "$bad" ;;
	documents | presets) tree_command "$checker" "$bad" ;;
	ended:*) ended_command "${checker#ended:}" "$bad" ;;
	packages:*)
		# A run that could not build Windows, where no Wine installs, has
		# no .zip to spoil.
		if [ "$checker" = packages:zip ] && [ ! -f "$windows/salztabelle-$version-win64.zip" ]; then
			echo "checkers: skipped: packages:zip $bad: no .zip in $windows, which the windows workflow makes"
			continue
		fi
		packages_command "${checker#packages:}" "$bad" ||
			{ problem "cannot make a ${checker#packages:} with $bad" && continue; }
		;;
	gate:*) gate_command "${checker#gate:}" ;;
	bench:*) bench_command "${checker#bench:}" "$bad" ;;
	esac
	status=0
	"${command[@]}" >"$work/out" 2>&1 </dev/null || status=$?
	if ((status == 0)); then
		problem "$checker passes $bad"
	elif ((status == elsewhere)); then
		problem "$checker: its bad input $bad fails another check first:"
		tail -20 "$work/out"
	elif ! grep -qF -- "$want" "$work/out"; then
		problem "$checker fails $bad without saying \"$want\":"
		tail -20 "$work/out"
	else
		echo "checkers: ok: $checker fails $bad, saying \"$want\""
	fi
done
echo "checkers: $((ran - failures)) passed, $failures failed"
# A run that names no row runs them all; one that runs none proves nothing.
if ((ran == 0)) || { (($# == 0)) && ((ran != ${#cases[@]})); }; then
	fail "$ran of the ${#cases[@]} rows ran"
fi
((failures == 0))
