#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the shell helpers that the release, CI and the tests share
# (cmake/helpers.sh), one row at a time: each row's code runs in a script
# of its own that has sourced them, as a script named "tool", and must
# end with the row's status and print exactly the row's output, stdout
# and stderr together. In the code, child CODE runs CODE in a second such
# script and prints "status N" after it, so that a row sees what that
# one's exit leaves; the row runs in a directory of its own, DIR, which
# it empties first and leaves for whoever looks into a failure; readelf
# is a function where a row gives readelf's text itself. Each row runs
# in an environment of its own, with the system's tools: the fakes that
# the release's cases put first in PATH are the release's, not these
# rows'.
# Usage: tests/helpers.sh --list | --row NAME DIR   (needs cmake and perl)
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C
source_dir=$(cd "$(dirname "$0")/.." && pwd)
me=helpers fail_tag=FAIL
# shellcheck source=../cmake/helpers.sh
. "$source_dir/cmake/helpers.sh"

# What readelf -lhdW and -V print of the parts that the helpers read:
# a dynamic PIE, a static PIE, a static program at fixed addresses, a
# program whose only NOW is in FLAGS_1, and a program's version needs.
declare -A fixtures
fixtures[dynamic_pie]='  Type:                              DYN (Position-Independent Executable file)
  INTERP         0x000318 0x0000000000000318 0x0000000000000318 0x00001c 0x00001c R   0x1
  DYNAMIC        0x002d80 0x0000000000003d80 0x0000000000003d80 0x0001f0 0x0001f0 RW  0x8
  GNU_RELRO      0x002d70 0x0000000000003d70 0x0000000000003d70 0x000290 0x000290 R   0x1
 0x0000000000000001 (NEEDED)             Shared library: [libc.so.6]
 0x000000000000001e (FLAGS)              BIND_NOW
 0x000000006ffffffb (FLAGS_1)            Flags: NOW PIE'
fixtures[static_pie]='  Type:                              DYN (Position-Independent Executable file)
  DYNAMIC        0x0a8c88 0x00000000000a8c88 0x00000000000a8c88 0x0001e0 0x0001e0 RW  0x8
  GNU_RELRO      0x0a5418 0x00000000000a5418 0x00000000000a5418 0x003be8 0x003be8 R   0x1
 0x000000000000001e (FLAGS)              BIND_NOW'
fixtures[fixed_static]='  Type:                              EXEC (Executable file)
  GNU_RELRO      0x0a5418 0x00000000004a5418 0x00000000004a5418 0x003be8 0x003be8 R   0x1'
fixtures[now_in_flags_1]='  Type:                              DYN (Position-Independent Executable file)
 0x000000006ffffffb (FLAGS_1)            Flags: NOW PIE'
fixtures[unhardened]='  Type:                              DYN (Position-Independent Executable file)
  INTERP         0x000318 0x0000000000000318 0x0000000000000318 0x00001c 0x00001c R   0x1
 0x000000006ffffffb (FLAGS_1)            Flags: PIE'
fixtures[versions]='  000000: Version: 1  File: libc.so.6  Cnt: 4
  0x0010:   Name: GLIBC_2.4  Flags: none  Version: 5
  0x0020:   Name: GLIBC_2.30  Flags: none  Version: 4
  0x0030:   Name: GLIBC_2.2.5  Flags: none  Version: 3
  0x0040:   Name: GLIBC_PRIVATE  Flags: none  Version: 2'
# Platforms' presets: a packaged one, a tested-only one, a Windows one,
# and two that are none: a developer's build and a plain one.
# shellcheck disable=SC2016 # a macro of CMake's presets
fixtures[presets]='{
  "version": 6,
  "configurePresets": [
    {"name": "base", "hidden": true, "cacheVariables": {"SALZTABELLE_PACKAGING": "ON"}},
    {"name": "one", "inherits": "base", "cacheVariables": {"SALZTABELLE_ARCHITECTURE": "${presetName}",
      "SALZTABELLE_TRIPLET": "one-linux-gnu", "SALZTABELLE_RPM_ARCHITECTURE": "uno",
      "SALZTABELLE_MACHINE": "ELF64 little 1", "SALZTABELLE_QEMU": "q1", "SALZTABELLE_KERNEL": "3.2",
      "SALZTABELLE_RELEASED_IN": "unstable", "SALZTABELLE_BUILT_IN": "13;unstable"}},
    {"name": "two", "cacheVariables": {"SALZTABELLE_ARCHITECTURE": "zwei", "SALZTABELLE_MACHINE": "ELF32 big 2",
      "SALZTABELLE_KERNEL": "4.15"}},
    {"name": "win", "inherits": "base", "cacheVariables": {"SALZTABELLE_MACHINE": "PE 332",
      "SALZTABELLE_ZIP_LABEL": "w32", "SALZTABELLE_COMPILER_PACKAGE": "g++-w",
      "SALZTABELLE_EMULATOR_PACKAGES": "wine;wine32:i386"}},
    {"name": "developer", "inherits": "one", "cacheVariables": {"SALZTABELLE_DEVELOPER_MODE": "ON"}},
    {"name": "plain", "cacheVariables": {"CMAKE_BUILD_TYPE": "Debug"}}
  ]
}'
# shellcheck disable=SC2016 # the rows' code is expanded where it runs
presets='printf "%s\n" "$FIXTURE" >CMakePresets.json'
# shellcheck disable=SC2016 # the rows' code is expanded where it runs
fake_readelf='readelf() { printf "%s\n" "$FIXTURE"; }'
# A table, a tarball's program that prints it, and a .deb's program that
# stops as one does under a glibc older than it needs, naming each
# version that it lacks on a line of its own.
# shellcheck disable=SC2016 # the rows' code is expanded where it runs
older_glibc_files='printf "T\n" >table; program tgz 0 "T\n" ""; program deb 1 "" "./deb: version \`GLIBC_2.34'"'"' not found (required by ./deb)\n./deb: version \`GLIBC_2.33'"'"' not found (required by ./deb)\n"'

# name | fixture for readelf | code | status | output, \n between lines
# shellcheck disable=SC2016 # the rows' code is expanded where it runs
rows=(
	'fail_names_the_script||fail "it broke"; echo not reached|1|tool: it broke'
	'fail_tag_follows_the_name||fail_tag=FAIL; fail "it broke"|1|tool: FAIL: it broke'
	'skip_is_ctests_skip||skip "no strace here"; echo not reached|77|tool: skip: no strace here'
	'problems_are_counted_and_go_on||problem one; problem two; echo "$failures"|0|tool: FAIL: one\ntool: FAIL: two\n2'
	'cleanup_runs_at_exit_keeping_the_status||cleanup() { echo cleaned; }; exit 3|3|cleaned'
	'a_failing_cleanup_still_removes_work||child "make_work t; echo \"\$work\" >w; cleanup() { false; echo on; }"; [ ! -e "$(cat w)" ] && echo removed|0|on\nstatus 0\nremoved'
	'hangup_exits_129_and_removes_work||child "make_work t; echo \"\$work\" >w; kill -HUP \$\$; sleep 9"; [ ! -e "$(cat w)" ] && echo removed|0|status 129\nremoved'
	'interrupt_exits_130_and_removes_work||child "make_work t; echo \"\$work\" >w; kill -INT \$\$; sleep 9"; [ ! -e "$(cat w)" ] && echo removed|0|status 130\nremoved'
	'a_signal_during_clean_up_cannot_cut_it_short||child "make_work t; echo \"\$work\" >w; cleanup() { kill -TERM \$\$; echo still cleaning; }; kill -TERM \$\$; sleep 9"; [ ! -e "$(cat w)" ] && echo removed|0|still cleaning\nstatus 143\nremoved'
	'a_signal_is_an_exit_not_a_death||for signal in HUP INT TERM; do printf "%s\n" "me=tool" ". \"\$HELPERS\"" "kill -$signal \$\$; sleep 9" >c.sh; perl "$DEFAULTS" perl -e '"'"'$r = system("bash", "c.sh"); print $r & 127 ? "signal " . ($r & 127) : "exit " . ($r >> 8), "\n"'"'"'; done|0|exit 129\nexit 130\nexit 143'
	'terminate_exits_143_and_removes_work||child "make_work t; echo \"\$work\" >w; kill -TERM \$\$; sleep 9"; [ ! -e "$(cat w)" ] && echo removed|0|status 143\nremoved'
	'work_is_private_and_removed_at_exit||child "make_work t; echo \"\$work\" >w; stat -c %a \"\$work\"; [[ \$work == \"\$TMPDIR/t.\"* ]] && echo in TMPDIR"; [ ! -e "$(cat w)" ] && echo removed|0|700\nin TMPDIR\nstatus 0\nremoved'
	'a_further_path_is_removed_at_exit||child "mkdir more; remove_at_exit \"\$PWD/more\""; [ ! -e more ] && echo removed|0|status 0\nremoved'
	'only_the_shell_cleans_up||make_work t; cleanup() { echo cleaned; }; (leave); [ -d "$work" ] && echo kept|0|kept\ncleaned'
	'a_relative_tmpdir_is_refused||TMPDIR=relative make_work t|1|tool: TMPDIR is relative, a relative path; give an absolute one'
	'a_tmpdir_without_room_is_named||(TMPDIR=/proc make_work t) 2>&1 | grep "^tool:" || true|0|tool: cannot make a directory in TMPDIR /proc'
	'own_environment_keeps_only_what_it_names||export DROPPED=1 KEPT="a b" LC_ALL=C.UTF-8; child "own_environment KEPT ABSENT -- one \"two three\"; echo \"\$# \$2,\${DROPPED-unset},\$KEPT,\${ABSENT-unset},\$LC_ALL\""|0|2 two three,unset,a b,unset,C\nstatus 0'
	'cache_value_takes_the_whole_name||printf "%s\n" "//the compiler" "CMAKE_CXX_COMPILER_LAUNCHER:STRING=ccache" "CMAKE_CXX_COMPILER:FILEPATH=/usr/bin/g++" "CMAKE_PROJECT_VERSION:STATIC=1.2.3" >CMakeCache.txt; cache_value . CMAKE_CXX_COMPILER; cache_value . CMAKE_PROJECT_VERSION; cache_value . CMAKE_OBJCOPY|0|/usr/bin/g++\n1.2.3'
	'made_value_takes_the_whole_key||printf "%s\n" rpm_architecture=aarch64 architecture=arm64 "formats=deb tgz" >made; made_value made architecture; made_value made formats; made_value made kernel|0|arm64\ndeb tgz'
	'stamp_names_a_process_for_good||sleep 9 & p=$!; s=$(stamp "$p"); [[ $s =~ ^$p\ [0-9]+$ ]] && [ "$(stamp "$p")" = "$s" ] && echo same; kill -KILL "$p"; wait "$p" 2>/dev/null || true; [ -z "$(stamp "$p")" ] && echo ended; [[ $(stamp 1) =~ ^1\ [0-9]+$ ]] && echo first|0|same\nended\nfirst'
	'stamp_takes_nothing_that_is_no_process||stamp 0; stamp -1; stamp abc; stamp ""; stamp "1 2"; echo none|0|none'
	'stamp_reads_past_an_odd_name||cp "$(command -v sleep)" "a) 1 2"; "./a) 1 2" 9 & p=$!; sleep 0.2; s=$(stamp "$p"); mine=$(stamp $$); disown -a; kill -KILL "$p"; ((${s#* } >= ${mine#* })) && echo later|0|later'
	'parent_state_and_command_line||sleep 1 & p=$!; sleep 0.2; [ "$(parent "$p")" = $$ ] && echo child; state "$p"; command_line "$p"; echo; kill -STOP "$p"; sleep 0.2; state "$p"; kill -CONT "$p"; wait "$p"; state "$p"; parent "$p"; command_line "$p"; echo gone|0|child\nS\nsleep 1 \nT\ngone'
	'processes_with_finds_by_arguments_environment_and_directory||t=$$-$RANDOM; mkdir "place-$t"; cp "$(command -v sleep)" "sleep-$t-a"; "./sleep-$t-a" 300 & a=$!; env "MARK=$t-b" sleep 300 & b=$!; (cd "place-$t" && exec sleep 300) & c=$!; sleep 300 & d=$!; sleep 0.3; for x in "$t-a $a" "$t-b $b" "$PWD/place-$t $c" "$t-d "; do [ "$(processes_with "${x% *}" | cut -d" " -f1)" = "${x##* }" ] && echo found; done; disown -a; kill -KILL $a $b $c $d|0|found\nfound\nfound\nfound'
	'glibc_needed_is_the_highest_by_version|versions|'"$fake_readelf"'; glibc_needed program|0|2.30'
	'older_glibc_shows_a_tarball_that_prints_and_a_deb_that_stops||'"$older_glibc_files"'; older_glibc_shows table ./tgz ./deb 2.34 .|0|./deb: version `GLIBC_2.34'"'"' not found (required by ./deb)'
	'older_glibc_refuses_a_tarball_program_that_fails||'"$older_glibc_files"'; program tgz 1 "T\n" "it broke\n"; older_glibc_shows table ./tgz ./deb 2.34 .|1|it broke\ntool: the binary tarball'"'"'s program ./tgz does not print the table (status 1)'
	'older_glibc_refuses_a_tarball_program_that_prints_other_bytes||'"$older_glibc_files"'; program tgz 0 "T \n" ""; older_glibc_shows table ./tgz ./deb 2.34 .|1|tool: the binary tarball'"'"'s program ./tgz does not print the table (status 0)'
	'older_glibc_refuses_a_deb_program_that_runs_though_it_names_the_version||'"$older_glibc_files"'; program deb 0 "T\n" "./deb: version \`GLIBC_2.34'"'"' not found\n"; older_glibc_shows table ./tgz ./deb 2.34 .|1|./deb: version `GLIBC_2.34'"'"' not found\ntool: the .deb'"'"'s program ./deb does not say that GLIBC_2.34 is missing (status 0)'
	'older_glibc_refuses_a_deb_program_that_lacks_another_version||'"$older_glibc_files"'; older_glibc_shows table ./tgz ./deb 2.35 .|1|./deb: version `GLIBC_2.34'"'"' not found (required by ./deb)\n./deb: version `GLIBC_2.33'"'"' not found (required by ./deb)\ntool: the .deb'"'"'s program ./deb does not say that GLIBC_2.35 is missing (status 1)'
	'older_glibc_runs_both_programs_through_the_emulator||'"$older_glibc_files"'; chmod -x tgz deb; older_glibc_shows table ./tgz ./deb 2.34 . sh|0|./deb: version `GLIBC_2.34'"'"' not found (required by ./deb)'
	'linking_of_a_dynamic_pie|dynamic_pie|'"$fake_readelf"'; linking program|0| loader library relro now pie dynamic '
	'linking_of_a_static_pie|static_pie|'"$fake_readelf"'; linking program|0| relro now pie dynamic '
	'linking_of_a_static_program_at_fixed_addresses|fixed_static|'"$fake_readelf"'; linking program|0| relro fixed '
	'linking_takes_now_from_flags_1|now_in_flags_1|'"$fake_readelf"'; linking program|0| now pie '
	'linking_of_an_unhardened_program|unhardened|'"$fake_readelf"'; linking program|0| loader pie '
	'linking_of_what_readelf_cannot_read||linking nothing 2>/dev/null || echo "status $?"|0|status 1'
	'check_sums_passes_true_sums||printf a >a; printf b >b; "$CMAKE" -E sha256sum a b >sums; check_sums "$CMAKE" sums a b && echo held|0|held'
	'check_sums_refuses_a_wrong_sum||printf a >a; printf b >b; "$CMAKE" -E sha256sum a a >sums; check_sums "$CMAKE" sums a b|1|tool: sha256sum does not list the sums of a b as cmake -E sha256sum finds them'
	'check_sums_refuses_a_short_list||printf a >a; printf b >b; "$CMAKE" -E sha256sum a >sums; check_sums "$CMAKE" sums a b|1|tool: sha256sum does not list the sums of a b as cmake -E sha256sum finds them'
	'check_sums_refuses_another_order||printf a >a; printf b >b; "$CMAKE" -E sha256sum b a >sums; check_sums "$CMAKE" sums a b|1|tool: sha256sum does not list the sums of a b as cmake -E sha256sum finds them'
	'program_machine_reads_either_byte_order||elf 2 1 258 0 >le; elf 2 2 258 0 >be; program_machine le; program_machine be|0|ELF64 little 258\nELF64 big 258'
	'program_machine_names_the_arm_float_abi||elf 1 1 40 0x05000400 >hard; elf 1 1 40 0x05000200 >soft; elf 1 1 40 0x05000000 >none; for f in hard soft none; do program_machine $f; done|0|ELF32 little 40 hard-float\nELF32 little 40 soft-float\nELF32 little 40'
	'program_machine_of_a_pe_program||pe PE 34404 >x64; pe PE 332 >x86; program_machine x64; program_machine x86|0|PE 34404\nPE 332'
	'program_machine_of_what_is_no_program||printf MZ >short; pe PX 34404 >unsigned; printf "%100s" "" >blanks; for f in short unsigned blanks missing; do program_machine $f; done|0|no program\nno program\nno program\nno program'
	'platforms_are_the_presets_that_name_a_machine|presets|'"$presets"'; platforms . | tr "|" ,|0|one,one,one-linux-gnu,uno,ELF64 little 1,q1,3.2,,packaged,,,unstable,13;unstable\ntwo,zwei,,,ELF32 big 2,,4.15,,tested only,,,,\nwin,,,,PE 332,,,w32,packaged,g++-w,wine;wine32:i386,,'
	'platforms_fails_where_cmake_cannot_read_the_presets||printf "{" >CMakePresets.json; (platforms .) 2>&1 | grep "^tool:"|1|tool: cmake cannot read the presets of . (above)'
	'platform_fact_by_architecture_or_preset|presets|'"$presets"'; platform_fact . zwei kernel; platform_fact . two packaged; platform_fact . one rpm; platform_fact . win emulators; platform_fact . win rpm; platform_fact . one built; platform_fact . one released; echo end|0|4.15\ntested only\nuno\nwine;wine32:i386\n\n13;unstable\nunstable\nend'
	'platform_fact_refuses_an_unknown_platform|presets|'"$presets"'; platform_fact . developer kernel|1|tool: no platform'"'"'s preset names developer'
	'platform_fact_refuses_an_unknown_fact|presets|'"$presets"'; platform_fact . one colour|1|tool: a platform has no fact colour'
	'machine_platform_and_machine_name|presets|'"$presets"'; machine_platform . "ELF32 big 2"; machine_platform . "PE 332"; machine_platform . "ELF64 little 9"; machine_name . "ELF64 little 1"; machine_name . "ELF64 little 9"|0|zwei\nwin\none (ELF64 little 1)\nELF64 little 9'
	'debian_release_by_number_or_unstable||printf "%s\n" "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"" "VERSION_ID=\"12\"" ID=debian >12; printf "%s\n" "PRETTY_NAME=\"Debian GNU/Linux forky/sid\"" ID=debian >sid; printf "%s\n" ID=debian "PRETTY_NAME=\"Debian GNU/Linux forky\"" >testing; printf "%s\n" ID=ubuntu VERSION_ID=\"24.04\" >ubuntu; for f in 12 sid testing ubuntu; do debian_release $f; done|0|12\nunstable\nno Debian\nno Debian'
	'archive_architectures_of_debian_archives_alone||mkdir lists; printf "%s\n" "Origin: Debian" "Architectures: all amd64 armel" "" "SHA256:" " 0 1 main/binary-mips/Packages" >lists/a_InRelease; printf "%s\n" "Origin: Debian" "Architectures: amd64 loong64" >lists/b_Release; printf "%s\n" "Origin: Vendor" "Architectures: sparc64" >lists/c_InRelease; printf "%s\n" "Architectures: m68k" >lists/d_Release; archive_architectures lists; archive_architectures none; echo end|0|all\namd64\narmel\nloong64\nend'
	'holds_release_holds_whole_names||for r in 12 13 1 unstable stable; do holds_release "12;13;unstable" $r && echo "$r yes" || echo "$r no"; done; holds_release "" 12 || echo empty|0|12 yes\n13 yes\n1 no\nunstable yes\nstable no\nempty'
	'releases_disagree_names_each_disagreement||releases_disagree 13 "$(printf "%s\n" all amd64 armel riscv64)" "amd64=12;13;unstable" "armel=12" "riscv64=13;unstable" "loong64=unstable" "mipsel=12;13" "s390x=13"; echo end|0|the preset of armel says that Debian 13 does not release it; its archive'"'"'s Release files list it\nthe preset of mipsel says that Debian 13 releases it; its archive'"'"'s Release files do not list it\nthe preset of s390x says that Debian 13 releases it; its archive'"'"'s Release files do not list it\nend'
	'releases_disagree_reads_whole_names||releases_disagree 1 "$(printf "%s\n" mips64el arm)" "mips=1" "arm64=1;10" "arm=12;1"; echo end|0|the preset of mips says that Debian 1 releases it; its archive'"'"'s Release files do not list it\nthe preset of arm64 says that Debian 1 releases it; its archive'"'"'s Release files do not list it\nend'
	'require_tools_passes_where_all_are_here||require_tools sh=dash cat=coreutils && echo here|0|here'
	'require_tools_names_each_package_once||require_tools sh=dash no-such-a=pkg-a no-such-b=pkg-b no-such-c=pkg-a; echo not reached|1|tool: this needs pkg-a pkg-b, which this machine lacks; to install: sudo apt-get install --no-install-recommends pkg-a pkg-b'
	'side_by_side_runs_parts_at_once_and_shows_each_whole||a() { echo a1; touch a.mark; for _ in {1..200}; do [ -e b.mark ] && break; sleep 0.05; done; [ -e b.mark ] || exit 9; echo a2 >&2; }; b() { for _ in {1..200}; do [ -e a.mark ] && break; sleep 0.05; done; [ -e a.mark ] || exit 9; echo b1; touch b.mark; echo b2; }; side_by_side . a b >shown; grep -x -A1 a1 shown; grep -x -A1 b1 shown; grep -c "^=== [ab] passed in [0-9]* s: its output$" shown|0|a1\na2\nb1\nb2\n2'
	'side_by_side_one_at_a_time_waits_for_each||a() { sleep 0.2; echo a-ended >>order; echo from a; }; b() { echo b-started >>order; echo from b; }; side_by_side --one-at-a-time . a b >shown; sed "s/in [0-9]* s/in N s/" shown; cat order; [[ $- == *m* ]] || echo "no job control"|0|tool: a started\n\n=== a passed in N s: its output\nfrom a\ntool: b started\n\n=== b passed in N s: its output\nfrom b\na-ended\nb-started\nno job control'
	'side_by_side_ends_the_others_at_the_first_failure||child "a() { until [ -s b.child ]; do sleep 0.05; done; echo broke; exit 3; }; b() { sleep 60 & echo \$! >b.child; wait; }; side_by_side . a b; echo not reached" 2>&1 | sed "s/after [0-9]* s/after N s/"; case $(state "$(cat b.child)") in "" | Z) echo ended ;; esac|0|tool: a started\ntool: b started\ntool: b was ended\n\n=== a, which failed: its output\nbroke\ntool: a failed with status 3 after N s (its output is above); the parts still running were ended\nstatus 1\nended'
	'side_by_side_parts_end_with_the_script||child "a() { sleep 60 & echo \$! >a.child; wait; }; b() { until [ -s a.child ]; do sleep 0.05; done; kill -TERM \$\$; sleep 60; }; make_work t; echo \"\$work\" >w; side_by_side \"\$work\" a b; echo not reached" | sort; case $(state "$(cat a.child)") in "" | Z) echo ended ;; esac; [ ! -e "$(cat w)" ] && echo removed|0|status 143\ntool: a started\ntool: a was ended\ntool: b started\ntool: b was ended\nended\nremoved'
	'parts_fit_at_each_end_of_each_bound||for free in 36 35 29 28; do (parts_fit $free here a=9 b=20 c=5 d=2) 2>&1 || true; done; for free in 6 5; do (parts_fit $free there a=1 b=5 c=5) 2>&1 || true; done; parts_fit 22 anywhere a=20 b=1 c=2|0|side by side\nthe disk has 35 GB free where here, not the 36 GB that the parts need side by side: they run one at a time\nthe disk has 29 GB free where here, not the 36 GB that the parts need side by side: they run one at a time\ntool: the disk has 28 GB free where here, and the parts need 29 GB even one at a time\nthe disk has 6 GB free where there, not the 11 GB that the parts need side by side: they run one at a time\ntool: the disk has 5 GB free where there, and the parts need 6 GB even one at a time\nthe disk has 22 GB free where anywhere, not the 23 GB that the parts need side by side: they run one at a time'
	'group_alive_takes_a_zombie_for_ended||set -m; perl -e '"'"'$| = 1; $c = fork; if (!$c) { setpgrp; exit } print "$c\n"; select(undef, undef, undef, 0.05) until -e "done"'"'"' >c & p=$!; set +m; until [ -s c ] && [ "$(state "$(cat c)")" = Z ]; do sleep 0.05; done; group_alive "$p" && echo alive; group_alive "$(cat c)" || echo ended; kill -0 -- "-$(cat c)" && echo zombie; touch done; wait "$p"|0|alive\nended\nzombie'
	'end_groups_waits_for_every_member_of_each_group||set -m; bash -c '"'"'bash -c "trap \"sleep 0.5; echo late >late; exit\" TERM; touch ready; sleep 60 & wait" & wait'"'"' & p=$!; set +m; until [ -e ready ]; do sleep 0.05; done; end_groups "$p"; cat late; group_alive "$p" || echo ended|0|late\nended'
	'end_groups_takes_a_group_that_has_ended||set -m; true & p=$!; set +m; sleep 0.2; end_groups "$p"; echo ended|0|ended'
	'wine_environment_keeps_a_prefix_whole||wine_environment "/a b/[x]*"; printf "<%s>\n" "${wine[@]}"|0|<env>\n<-u>\n<TMPDIR>\n<WINEPREFIX=/a b/[x]*>\n<WINEDEBUG=-all>\n<WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=>'
)

if [ "${1-}" = --list ]; then
	printf '%s\n' "${rows[@]%%|*}"
	exit 0
fi
if [ "${1-}" != --row ] || (($# != 3)); then fail "usage: tests/helpers.sh --list | --row NAME DIR"; fi
entry=""
for candidate in "${rows[@]}"; do
	[ "${candidate%%|*}" != "$2" ] || entry=$candidate
done
[ -n "$entry" ] || fail "no row named $2"
IFS='|' read -r name fixture _ <<<"$entry"
# The code's own | are the code's: the status and the output, which hold
# none, are the last two fields.
code=${entry#"$name|$fixture|"}
want=${code##*|}
code=${code%|*}
want_status=${code##*|}
code=${code%|*}

row=$3
[[ $row == /* ]] || row=$PWD/$row
rm -rf "$row"
mkdir -p "$row/tmp"
# A signal ignored where the test started (a background job of a
# non-interactive shell ignores SIGINT) cannot be trapped by a shell:
# each script gets them back at their defaults.
# shellcheck disable=SC2016 # perl's own variables
printf '%s\n' '$SIG{$_} = "DEFAULT" for qw(HUP INT TERM); exec { $ARGV[0] } @ARGV or die "$ARGV[0]: $!\n";' >"$row/defaults.pl"
preamble=$(printf 'set -euo pipefail\nme=tool\n. %q\n' "$source_dir/cmake/helpers.sh")
# elf CLASS ORDER MACHINE FLAGS writes an ELF header (class 1 or 2, byte
# order 1 little or 2 big), pe SIGNATURE MACHINE a PE program's headers,
# program FILE STATUS OUT ERR a program that prints OUT and ERR (printf's
# %b) and exits with STATUS.
# shellcheck disable=SC2016 # perl's own variables
makers=(
	'elf() { perl -e '"'"'($c, $d, $m, $f) = @ARGV; ($s, $l) = $d == 1 ? ("v", "V") : ("n", "N"); print "\x7fELF", pack("CCC", $c, $d, 1), "\0" x 9, pack($s, 2), pack($s, $m), pack($l, 1), "\0" x ($c == 2 ? 24 : 12), pack($l, oct($f)), pack($s, $c == 2 ? 64 : 52), "\0" x 10'"'"' "$@"; }'
	'pe() { perl -e '"'"'print "MZ", "\0" x 58, pack("V", 64), $ARGV[0], "\0\0", pack("v", $ARGV[1])'"'"' "$@"; }'
	'program() { printf "%b" "$3" >"$1.out"; printf "%b" "$4" >"$1.err"; printf "#!/bin/sh\\ncat \"\$0.out\"; cat \"\$0.err\" >&2; exit %d\\n" "$2" >"$1"; chmod +x "$1"; }'
)
printf '%s\n' "$preamble" "${makers[@]}" \
	"child() { printf '%s\\n' $(printf %q "$preamble") \"\$1\" >child.sh; local s=0; perl $(printf %q "$row/defaults.pl") bash child.sh || s=\$?; echo \"status \$s\"; }" \
	"$code" >"$row/row.sh"
status=0
(
	cd "$row"
	exec env -i PATH=/usr/bin:/bin "HOME=$row" "TMPDIR=$row/tmp" "CMAKE=${CMAKE:-cmake}" \
		"HELPERS=$source_dir/cmake/helpers.sh" "DEFAULTS=$row/defaults.pl" \
		"FIXTURE=${fixture:+${fixtures[$fixture]}}" perl "$row/defaults.pl" bash "$row/row.sh"
) >"$row/out" 2>&1 </dev/null || status=$?
printf '%b' "${want}${want:+\n}" >"$row/want"
if [ "$status" != "$want_status" ] || ! cmp -s "$row/want" "$row/out"; then
	echo "FAIL $name: status $status, expected $want_status; output (- expected, + printed):"
	diff -u "$row/want" "$row/out" | tail -n +3 || true
	exit 1
fi
echo "ok   $name"
