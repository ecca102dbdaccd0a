# SPDX-License-Identifier: MIT
# The release cases of tests/packages.sh, which sources this: their
# tables, a row each, the setups and verdicts of each kind, and the run
# of a table's cases side by side. It uses packages.sh's helpers and
# directories (work, release_tmpdir) and its version.

# Clones of HEAD, released where and as each case says by the build tree's
# own workflow, give the same files as the build tree, or fail naming the
# reason; either way they leave
# nothing in their TMPDIR or HOME, and no part of a file in the build tree.
# name | directory | setup | what must come of the release:
#   same           the same files as the build tree
#   refusal:TEXT   a failure that says TEXT, before any package is made
#   rejected:TEXT  a failure that says TEXT, and no SHA256SUMS
#   made           a release of other bytes, with its SHA256SUMS
#   interrupted    a failure, and no SHA256SUMS
#   unset:TEXT     its setup does not take, and the case fails saying
#                  TEXT, before any release runs
# VERSION in TEXT stands for the version, CLONE for the clone's path.
tab=$'\t'
# shellcheck disable=SC2034 # read by name
release_cases=(
	"blanks and brackets|a[1]*(b+c) d||same"
	"quotes, dollars and percents|it's \$HOME %{x} ?+||same"
	"a double quote|say \"cheese\"||refusal:holds \""
	"a tab|a${tab}tab||refusal:holds a tab"
	"a builder's git configuration|plain|git_configuration|same"
	"git configuration in the environment|plain|git_environment|same"
	"a checkout owned by another user|plain|other_owner|same"
	"a tracked file changed|plain|dirty|refusal:differ from HEAD"
	"a change only staged|plain|staged|refusal:differ from HEAD"
	"a change hidden from the index|plain|hidden|refusal:hides changes"
	"a Turkish locale, in which I lowers to a dotless i|plain|locale:tr_TR|same"
	"an Estonian locale, in which z sorts before t|plain|locale:et_EE|same"
	"a Lithuanian locale, in which y sorts before j|plain|locale:lt_LT|same"
	"a Turkish locale that does not load|plain|unloaded_locale:tr_TR|unset:tr_TR.UTF-8 does not do in the release's environment what the case is for"
	"a locale case whose test holds in C too|plain|locale_tested:tr_TR:true|unset:the test of tr_TR holds in C too: true"
	"a TMPDIR holding a blank|plain|tmpdir:a b|refusal:holds ' '"
	"a TMPDIR holding a dollar|plain|tmpdir:a\$b|refusal:holds '\$'"
	"a TMPDIR holding a non-ASCII character|plain|tmpdir:Säure|refusal:holds 'ä'"
	"a relative TMPDIR|plain|relative_tmpdir|refusal:a relative path"
	"a full TMPDIR|plain|tmpfs:48k|refusal:KiB free; the release needs"
	"a TMPDIR of 9 MiB, just under what the release needs|plain|tmpfs:9m|refusal:KiB free; the release needs"
	"a TMPDIR of 11 MiB, just above what the release needs|plain|tmpfs:11m|same"
	"a TMPDIR mounted noexec|plain|tmpfs:64m,noexec|refusal:runs no program (is it mounted noexec?)"
	"a TMPDIR that fills while the packages are checked|plain|tmpfs:11m+filling/tar|rejected:is full: salztabelle_VERSION_amd64.deb does not unpack whole there"
	"a junk SOURCE_DATE_EPOCH|plain|junk_epoch|refusal:SOURCE_DATE_EPOCH"
	"the first SOURCE_DATE_EPOCH taken|plain|epoch:315532800|made"
	"the second before it|plain|epoch:315532799|refusal:SOURCE_DATE_EPOCH"
	"the last SOURCE_DATE_EPOCH taken|plain|epoch:4294967295|made"
	"the second after it|plain|epoch:4294967296|refusal:SOURCE_DATE_EPOCH"
	"a release dated on the 5th of a month|plain|epoch:1799107200|made"
	"under umask 002|plain|umask:002|same"
	"under umask 077|plain|umask:077|same"
	"under another host name|plain|host_name|same"
	"a heading off by a blank|plain|loose_heading|refusal:a heading not of the form"
	"a section listed twice|plain|duplicate_section|refusal:whose version is not below"
	"a German page whose footer names another version|plain|os:de|refusal:man/de/salztabelle.1 says \".Os salztabelle 0.9\""
	"an English page whose footer names no version|plain|os:en|refusal:man/salztabelle.1 says \".Os\""
	"an older section dated later|plain|later_older_section|refusal:a section not dated before"
	"an older section dated alike|plain|alike_older_section|refusal:a section not dated before"
	"a tar that writes half its output|plain|fake:tar|rejected:is damaged"
	"a dpkg-deb that truncates the .deb|plain|fake:dpkg-deb|rejected:.deb is damaged"
	"a git whose archive stops early|plain|fake:git|rejected:salztabelle-VERSION.tar.gz is damaged"
	"a gzip that truncates the pages|plain|fake:gzip|rejected:, which is damaged"
	"two releases at once in one tree|plain|concurrent|same"
	"a build tree that is a link to another directory|plain|linked_build|same"
	"a checkout reached through a link|plain|linked_source|same"
	"another workflow that holds the tree for longer than a release waits|plain|held_owner|refusal:has run in CLONE/build/release for 3600 seconds; end it, or wait for it"
	"a release mark left empty, as a workflow ended during its configure leaves it|plain|owner:|same"
	"a release mark that names no process|plain|owner:x 1|same"
	"a release mark cut short after the number of a process that runs|plain|owner:1|same"
	"two release workflows at once in one tree|plain|two_workflows|same"
	"a checksums run after a new commit|plain|stale_checksums|rejected:HEAD is now"
	"the packages made after a commit that followed the tests|plain|commit_after_tests|rejected:HEAD is now"
	"a checksums run after a reconfigure with other flags|plain|reconfigured|rejected:made of another commit or configuration"
	"a compiler in the environment|plain|env:CXX=i686-linux-gnu-g++|refusal:CXX=\"i686-linux-gnu-g++\" in the environment"
	"compiler flags that undo the hardening|plain|env:CXXFLAGS=-fno-stack-protector -U_FORTIFY_SOURCE -fcf-protection=none|refusal:CXXFLAGS=\"-fno-stack-protector"
	"linker flags that undo the hardening|plain|env:LDFLAGS=-Wl,-z,norelro,-z,lazy|refusal:LDFLAGS=\"-Wl,-z,norelro"
	"debug information asked for|plain|env:CXXFLAGS=-g|refusal:CXXFLAGS=\"-g\" in the environment"
	"a static build left in the cache|plain|stale_cache:-DSALZTABELLE_STATIC=ON|refusal:SALZTABELLE_STATIC=\"ON\" in the cache, which the preset release does not set&&Remove these: cmake --fresh --preset release"
	"a release build's linker flag left in the cache|plain|stale_cache:-DCMAKE_EXE_LINKER_FLAGS_RELEASE=-Wl,--hash-style=sysv|refusal:CMAKE_EXE_LINKER_FLAGS_RELEASE=\"-Wl,--hash-style=sysv\" in the cache, which the preset release does not set"
	"a release build's compile flag left in the cache|plain|stale_cache:-DCMAKE_CXX_FLAGS_RELEASE=-O0|refusal:CMAKE_CXX_FLAGS_RELEASE=\"-O0\" in the cache, which the preset release does not set"
	"a shared library's release linker flag left in the cache|plain|stale_cache:-DCMAKE_SHARED_LINKER_FLAGS_RELEASE=-Wl,-z,lazy|refusal:CMAKE_SHARED_LINKER_FLAGS_RELEASE=\"-Wl,-z,lazy\" in the cache"
	"another architecture in DEB_HOST_ARCH|plain|env:DEB_HOST_ARCH=arm64|same"
	"CDPATH exported|plain|env:CDPATH=.:/usr|same"
	"TAR_OPTIONS that open the modes|plain|env:TAR_OPTIONS=--mode=go+w|same"
	"GZIP options|plain|env:GZIP=--rsyncable|same"
	"make told to ignore errors, and a changed file|plain|dirty_makeflags|refusal:differ from HEAD"
	"a preloaded library that writes to every program's output|plain|preload_writing|refusal:LD_PRELOAD=\"$release_tmpdir/&&/libwrites.so\" in the environment, which ld.so(8) names: it loads a library that writes \"preloaded\" to what every program prints"
	"a makefile that MAKEFILES names, which tells make to ignore errors, and a dpkg-shlibdeps that writes no Depends|plain|makefiles|refusal:MAKEFILES=\"$release_tmpdir/"
	"GNUMAKEFLAGS that tell make to ignore errors, and a dpkg-shlibdeps that writes no Depends|plain|make_variable:GNUMAKEFLAGS|rejected:its program needs libc6 (>="
	"MAKEFLAGS that tell make to ignore errors, and a dpkg-shlibdeps that writes no Depends|plain|make_variable:MAKEFLAGS|rejected:its program needs libc6 (>="
	"a toolchain file in the environment that starts the release's flags otherwise|plain|toolchain_environment|refusal:CMAKE_TOOLCHAIN_FILE=\"$release_tmpdir/"
	"autocrlf in the checkout's own configuration, and CR LF files|plain|autocrlf|refusal:differ from HEAD"
	"a sha256sum that writes its first line alone|plain|fake:sha256sum|rejected:does not list the sums of"
	"a dpkg-shlibdeps that writes no Depends|plain|fake:dpkg-shlibdeps|rejected:its program needs libc6 (>="
	"a gzip that makes empty pages|plain|fake:empty-pages/gzip|rejected:salztabelle.1.gz, which is not man/"
	"a localedef that fails, as where the locales' definitions are missing|plain|fake:localedef|same"
	"a commit while the packages are made|plain|fake:committing/rpmbuild|rejected:HEAD is now"
	"a 32-bit compiler given on the command line|plain|by_hand:-DCMAKE_CXX_COMPILER=i686-linux-gnu-g++|refusal:The preset release packages for x86_64-linux-gnu, but this compiler builds for i386-linux-gnu"
	"a preset whose machine is not its program's|plain|by_hand:-DSALZTABELLE_MACHINE=ELF32 little 3|rejected:holds a program for amd64 (ELF64 little 62), not for i386 (ELF32 little 3)"
	"a preset whose kernel is not its program's|plain|by_hand:-DSALZTABELLE_KERNEL=3.10|rejected:holds a program for Linux 3.2, not for Linux 3.10, which the preset release names"
	"no RELRO|plain|by_hand:-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,norelro,-z,now|rejected:holds a program without RELRO"
	"no BIND_NOW|plain|by_hand:-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro|rejected:holds a program without BIND_NOW"
	"no FORTIFY|plain|by_hand:-DCMAKE_CXX_FLAGS=-fstack-protector-strong|rejected:calls none of FORTIFY's checked functions"
	"no stack protector|plain|by_hand:-DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=2|rejected:has no -fstack-protector-strong"
	"objects without the control-flow marking|plain|by_hand:-DCMAKE_CXX_FLAGS=-fstack-protector-strong -D_FORTIFY_SOURCE=2 -fcf-protection=none|rejected:main.cpp.o is not marked x86 IBT SHSTK"
	"a dpkg-deb that packs the unstripped program in place of the staged one|plain|deb_change:cp -p salztabelle \"\$copy/usr/bin/salztabelle\"|rejected:salztabelle_VERSION_amd64.deb's data.tar.gz holds other entries than"
	"a dpkg-deb that adds a field to the staged control file|plain|deb_change:echo 'X-Changed: yes' >>\"\$copy/DEBIAN/control\"|rejected:salztabelle_VERSION_amd64.deb's control.tar.gz holds other entries than"
	"a dpkg-deb that compresses with xz where it is asked for gzip|plain|fake:xz-data/dpkg-deb|rejected:holds other members than debian-binary, control.tar.gz and data.tar.gz"
	"a cp that adds a byte to the program as it lays out a package|plain|fake:changing-cp/cp|rejected:salztabelle_VERSION_amd64.deb holds another program than"
	"a tar that makes every member writable by all|plain|tar_option:--mode=a+w|rejected:salztabelle-VERSION-Linux-amd64.tar.gz holds other entries than"
	"a tar that gives every member to another owner|plain|tar_option:--owner=65534|rejected:salztabelle-VERSION-Linux-amd64.tar.gz holds other entries than"
	"a tar that gives every member to another group|plain|tar_option:--group=65534|rejected:salztabelle-VERSION-Linux-amd64.tar.gz holds other entries than"
	"a tar that dates every member otherwise|plain|tar_option:--mtime=@86400|rejected:salztabelle-VERSION-Linux-amd64.tar.gz holds other entries than"
	"an rpmbuild that compresses the payload with xz|plain|fake:xz-payload/rpmbuild|rejected:payload is compressed by xz, not gzip"
	"an rpmbuild that marks the program as a document|plain|fake:doc-program/rpmbuild|rejected:x86_64.rpm's header holds other entries than"
	"a g++ first on PATH that drops the control-flow and stack-clash hardening|plain|fake:no-hardening/g++|refusal:main.cpp.o is not marked x86 IBT SHSTK"
	"a compiler launcher that drops the control-flow and stack-clash hardening|plain|env:CMAKE_CXX_COMPILER_LAUNCHER=$source_dir/tests/fakes/dropping-launcher|refusal:main.cpp.o is not marked x86 IBT SHSTK"
	"a g++ first on PATH that optimises less than it is asked to|plain|fake:less-optimised/g++|rejected:the tested program is not the one that a clean environment builds&&with no launcher; the clean one's is /usr/bin/g++"
	"a compiler launcher that optimises less than it is asked to|plain|env:CMAKE_CXX_COMPILER_LAUNCHER=$source_dir/tests/fakes/less-optimising-launcher|rejected:the tested program is not the one that a clean environment builds&&launched by $source_dir/tests/fakes/less-optimising-launcher"
	"a compiler launcher that changes nothing, as ccache|plain|env:CMAKE_CXX_COMPILER_LAUNCHER=$source_dir/tests/fakes/launcher|same"
	"an interrupted release|plain|interrupted|interrupted"
	"a TERM to the workflow alone while it packs|plain|fake:term-workflow/sha256sum|rejected:has ended: its work is not taken"
	"a TERM to the workflow alone while it sums|plain|fake:term-summing-workflow/sha256sum|rejected:has ended: its work is not taken"
)
# What a compiler, its linker, make and CMake read from the environment,
# as their manuals name it, beside the variables that rows above give a
# value: each, set empty, is refused by name.
shaping_environment=(CC CFLAGS CPPFLAGS CMAKE_BUILD_TYPE CMAKE_CONFIGURATION_TYPES CMAKE_GENERATOR_PLATFORM
	CMAKE_GENERATOR_TOOLSET CMAKE_OSX_ARCHITECTURES CMAKE_INSTALL_MODE CMAKE_PREFIX_PATH CMAKE_PROGRAM_PATH
	GCC_COMPARE_DEBUG GCC_EXEC_PREFIX COMPILER_PATH LIBRARY_PATH CPATH C_INCLUDE_PATH CPLUS_INCLUDE_PATH
	OBJC_INCLUDE_PATH DEPENDENCIES_OUTPUT SUNPRO_DEPENDENCIES GCC_EXTRA_DIAGNOSTIC_OUTPUT GNUTARGET
	LDEMULATION COLLECT_NO_DEMANGLE LD_RUN_PATH)
release_cases+=("what a compiler, its linker or CMake reads, each set empty|plain|empty:${shaping_environment[*]}|refusal:$(
	printf '%s="" in the environment&&' "${shaping_environment[@]}")")
# The Windows workflows': zip reads ZIPOPT, and Wine keeps a prefix in the
# build tree.
# shellcheck disable=SC2034 # read by name
windows_release_cases=(
	"ZIPOPT that turn line ends to CR LF|plain|env:ZIPOPT=-l|same"
	"a zip that stores where it is asked to deflate|plain|fake:stored/zip|rejected:holds members that are not deflated"
	"Wine's server directories, noted|plain|fake:recording/wineserver|same"
	"a path that Windows allows in no file name|a*b||refusal:which Windows allows in no file name"
)
# A cross workflow's, run for the first cross tree given: OTHER stands for
# an architecture that is not the tree's.
# shellcheck disable=SC2034 # read by name
cross_release_cases=(
	"another architecture in DEB_HOST_ARCH|plain|env:DEB_HOST_ARCH=OTHER|same"
)

# The locales that a case names, made here, as a minimal system has none.
locales=$work/locales
make_locale() { # name
	mkdir -p "$locales"
	[ -e "$locales/$1.UTF-8/LC_CTYPE" ] || localedef -i "$1" -f UTF-8 "$locales/$1.UTF-8" >/dev/null 2>&1 || true
	[ -e "$locales/$1.UTF-8/LC_CTYPE" ] || fail "localedef cannot make $1.UTF-8: the package locales is missing"
}
# What each case's locale does that C does not, as its name says, as a
# test of bash's, which must fail in C: glibc takes a locale that does
# not load as C, without a word, and the case would pass unseen.
# shellcheck disable=SC2016 # bash -c expands them, in the locale
declare -A locale_shows=(
	[tr_TR]='word=I && [ "${word,,}" = ı ]'
	[et_EE]='[[ z < t ]]'
	[lt_LT]='[[ y < j ]]'
)
# A case runs in release_case's scope: the functions below read and set
# its variables (clone, top, private, tmpdir, home, log, preset, name,
# environment, wrapper, holder, status), as steps of the one case.

# The case's verdict, in its directory, where check_release_cases reads it.
verdict() { echo "$*" >"$top/result"; }

# A tool of tests/fakes/ that exits 0 but writes less than it should,
# first on PATH.
put_first() { # the fake's path in tests/fakes
	mkdir "$top/fakes"
	ln -s "$source_dir/tests/fakes/$1" "$top/fakes/"
	environment+=("PATH=$top/fakes:$PATH")
}

# What a setup does to the clone and to the release's environment, a
# function for each kind, named by the setup before its colon, and given
# what follows it; one that cannot apply here gives the verdict
# "skipped", saying why, and one that does not take, a FAIL. A setup
# without a function of its own (by_hand, concurrent, two_workflows, and
# those of later) is the run's or the later steps'.
set_up_git_configuration() {
	printf '[core]\n\tautocrlf = true\n\teol = crlf\n[tar]\n\tumask = 0\n' >"$home/.gitconfig"
	printf '* text eol=crlf export-subst\n' >"$clone/.git/info/attributes"
}
set_up_git_environment() {
	environment+=(GIT_CONFIG_COUNT=2 GIT_CONFIG_KEY_0=core.autocrlf GIT_CONFIG_VALUE_0=true
		GIT_CONFIG_KEY_1=tar.umask GIT_CONFIG_VALUE_1=0 "GIT_CONFIG_PARAMETERS='core.eol'='crlf'")
}
set_up_other_owner() {
	[ "$(id -u)" = 0 ] || { verdict "skipped: $name: only root can give a checkout to another user" && return; }
	chown -R nobody:nogroup "$clone"
}
set_up_dirty() { echo >>"$clone/README.md"; }
set_up_dirty_makeflags() { echo >>"$clone/README.md" && environment+=(MAKEFLAGS=-i); }
set_up_autocrlf() {
	# git then sees no change in a file turned to CR LF.
	git -C "$clone" config core.autocrlf true
	sed -i 's/$/\r/' "$clone/README.md" "$clone/LICENSE"
}
set_up_env() { environment+=("$1"); }
set_up_stale_cache() { # the definition
	# That configure refuses already, and leaves the value in the cache.
	(cd "$clone" && env "${environment[@]}" cmake --preset "$preset" "$1") >>"$log" 2>&1 || true
}
set_up_staged() { echo >>"$clone/README.md" && git -C "$clone" add README.md; }
set_up_hidden() { echo >>"$clone/README.md" && git -C "$clone" update-index --assume-unchanged README.md; }
set_up_locale() { # name
	local test=${locale_shows[$1]}
	environment+=("LOCPATH=$locales" "LC_ALL=$1.UTF-8")
	if env LC_ALL=C bash -c "$test"; then
		verdict "FAIL: release cases: $name: the test of $1 holds in C too: $test"
	elif ! env "${environment[@]}" bash -c "$test" 2>/dev/null; then
		verdict "FAIL: release cases: $name: $1.UTF-8 does not do in the release's environment what the case is for: $test"
	fi
}
# A locale case whose LOCPATH holds no locale, and one with a test of its own.
set_up_unloaded_locale() { # name
	local locales=$top/no-locales
	set_up_locale "$1"
}
set_up_locale_tested() { # name:test
	locale_shows[${1%%:*}]=${1#*:}
	set_up_locale "${1%%:*}"
}
set_up_tmpdir() { tmpdir=$private/$1; }
set_up_relative_tmpdir() { tmpdir=.; }
set_up_tmpfs() { # size, options, and +fake
	[ "$(id -u)" = 0 ] || { verdict "skipped: $name: only root can mount a small file system" && return; }
	# In a chroot, whose root is no mount, unshare cannot make its
	# mounts private; the run outside it makes this case.
	unshare --mount --propagation private true 2>/dev/null ||
		{ verdict "skipped: $name: no private mount namespace here, in a chroot" && return; }
	# A small file system, in a mount namespace of its own, with the
	# options that follow its size, and a fake after a +.
	local options=$1
	if [[ $options == *+* ]]; then put_first "${options#*+}" && options=${options%%+*}; fi
	# shellcheck disable=SC2016 # expanded by that shell
	wrapper=(unshare --mount --propagation private sh -c 'mount -t tmpfs -o "size=$1" tmpfs "$2" && shift 2 && exec "$@"'
		small "$options" "$tmpdir")
}
# As users keep build trees on another disk, or reach a checkout by a link.
set_up_linked_build() { mkdir "$top/elsewhere" && ln -s "$top/elsewhere" "$clone/build"; }
set_up_linked_source() { ln -s "$clone" "$top/link" && clone=$top/link; }
set_up_held_owner() {
	# A process that runs, marked as the tree's workflow; each of the
	# release's one-second waits for it returns at once.
	sleep 900 >/dev/null 2>&1 &
	holder=$!
	mkdir -p "$clone/build/$preset/package"
	stamp "$holder" >"$clone/build/$preset/package/owner"
	put_first instant/sleep
}
set_up_owner() {
	# A mark that is no one's; were it taken for another release's, the
	# workflow would wait for it, so it is given a bound.
	mkdir -p "$clone/build/$preset/package"
	printf '%s' "$1" >"$clone/build/$preset/package/owner"
	wrapper=(timeout 600)
}
set_up_junk_epoch() { environment+=(SOURCE_DATE_EPOCH=99999999999); }
set_up_epoch() { environment+=("SOURCE_DATE_EPOCH=$1"); }
set_up_umask() {
	# shellcheck disable=SC2016 # expanded by that shell
	wrapper=(sh -c 'umask "$1" && shift && exec "$@"' umask "$1")
}
set_up_host_name() {
	[ "$(id -u)" = 0 ] || { verdict "skipped: $name: only root can name its host" && return; }
	# shellcheck disable=SC2016 # expanded by that shell
	wrapper=(unshare --uts sh -c 'hostname another-host.example && exec "$@"' host)
}
set_up_os() { # the page: de or en
	if [ "$1" = de ]; then
		sed -i 's/^\.Os .*/.Os salztabelle 0.9/' "$clone/man/de/salztabelle.1"
	else
		sed -i 's/^\.Os .*/.Os/' "$clone/man/salztabelle.1"
	fi
}
set_up_loose_heading() { sed -i '0,/^## /s/^\(## .*\)$/\1 /' "$clone/CHANGELOG.md"; }
# The changelog's second section made the first's, dated later, or
# dated alike, and committed.
second_section() { # duplicate, later or alike
	awk -v how="$1" '/^## / && ++n == 1 { newest = $0; date = $0; sub(/^[^(]*/, "", date) }
		/^## / && n == 2 {
			if (how == "duplicate") $0 = newest
			else if (how == "later") sub(/\(.*\)/, "(2099-01-01)")
			else sub(/\(.*\)/, date)
		}
		{ print }' "$clone/CHANGELOG.md" >"$top/changelog" && mv "$top/changelog" "$clone/CHANGELOG.md"
	git -C "$clone" -c user.name=test -c user.email=test@example.org commit -qam "$name"
}
set_up_duplicate_section() { second_section duplicate; }
set_up_later_older_section() { second_section later; }
set_up_alike_older_section() { second_section alike; }
set_up_fake() { put_first "$1"; }
set_up_deb_change() { put_first changing/dpkg-deb && printf '%s\n' "$1" >"$top/fakes/change"; }
set_up_tar_option() { put_first with-option/tar && printf '%s\n' "$1" >"$top/fakes/option"; }
set_up_makefiles() {
	# A makefile that every make reads first.
	printf 'MAKEFLAGS += -i\n' >"$private/ignore.mk"
	environment+=("MAKEFILES=$private/ignore.mk")
	put_first dpkg-shlibdeps
}
set_up_make_variable() { environment+=("$1=-i") && put_first dpkg-shlibdeps; }
set_up_toolchain_environment() {
	# An _INIT value is what CMake starts a flag with.
	printf 'set(CMAKE_CXX_FLAGS_RELEASE_INIT "-mmanual-endbr")\n' >"$private/toolchain.cmake"
	environment+=("CMAKE_TOOLCHAIN_FILE=$private/toolchain.cmake")
}
set_up_preload_writing() {
	printf '#include <cstdio>\n__attribute__((constructor)) static void say() { std::puts("preloaded"); }\n' \
		>"$private/writes.cpp"
	g++ -shared -fPIC -o "$private/libwrites.so" "$private/writes.cpp"
	environment+=("LD_PRELOAD=$private/libwrites.so")
}
set_up_empty() { # variables
	local names variable
	read -r -a names <<<"$1"
	for variable in "${names[@]}"; do environment+=("$variable="); done
}
set_up_interrupted() {
	# A packer that interrupts its whole process group, as Ctrl-C at the
	# terminal does.
	mkdir "$top/packer"
	printf '#!/bin/sh\nkill -INT 0\nsleep 5\n' >"$top/packer/rpmbuild"
	chmod +x "$top/packer/rpmbuild"
	environment+=("PATH=$top/packer:$PATH")
}
set_up_by_hand() {
	[[ $1 != *i686* ]] || [ -e /usr/lib/i386-linux-gnu/libc.so.6 ] ||
		{ verdict "skipped: $name: the .deb's dependencies of an i386 program need libc6:i386" && return; }
}

# The release of the case: its workflow, as a builder runs it.
release_command() { # setup
	release=(env "${environment[@]}" setsid "${wrapper[@]}" cmake --workflow --preset "$preset")
	[[ $1 == by_hand:* ]] || return 0
	# A configure that overrides a value of the preset's, and the
	# release's steps without the tests.
	# shellcheck disable=SC2016 # expanded by that shell
	release=(env "${environment[@]}" sh -c 'cmake --preset "$1" "$2" && cmake --build --preset "$1" &&
		cmake --build --preset "$1-packages" && cmake --build --preset "$1-checksums"' by_hand "$preset" "${1#by_hand:}")
}

# A second workflow, once the first has begun its release: it waits for
# the first to end, then refuses, and the first holds.
run_two_workflows() {
	rm -f "$clone/build/$preset/package/owner"
	(cd "$clone" && "${release[@]}") >>"$log" 2>&1 </dev/null &
	local first=$! waited=0 second_status=0
	until [ -e "$clone/build/$preset/package/owner" ]; do
		((waited++ < 1500)) || break
		sleep 0.2
	done
	(cd "$clone" && "${release[@]}") >"$log.second" 2>&1 </dev/null || second_status=$?
	wait "$first" || status=$?
	if ((second_status == 0)) || ! grep -F "another release ran in" "$log.second" >/dev/null; then
		cat "$log.second" >>"$log"
		status=1
		echo "the second workflow did not refuse" >>"$log"
	fi
}

# The release's own steps, twice at once in the tree of one configure.
run_concurrent() {
	# shellcheck disable=SC2016 # expanded by that shell
	local steps=(env "${environment[@]}" sh -c 'cmake --build --preset "$1-packages" && cmake --build --preset "$1-checksums"' steps "$preset")
	(cd "$clone" && "${steps[@]}" >"$log.second" 2>&1 </dev/null) &
	local second=$!
	(cd "$clone" && "${steps[@]}") >>"$log" 2>&1 </dev/null || status=$?
	wait "$second" || { status=$?; cat "$log.second" >>"$log"; }
}

# What a builder does to a tree that has passed its tests.
run_later() { # setup
	local later=() step
	case $1 in
	stale_checksums) later=(commit "$preset-checksums") ;;
	commit_after_tests) later=(commit "$preset-packages" "$preset-checksums") ;;
	reconfigured) later=(configure "$preset-checksums") ;;
	esac
	for step in "${later[@]}"; do
		((status == 0)) || break
		case $step in
		commit) git -C "$clone" -c user.name=test -c user.email=test@example.org commit -q --allow-empty -m later ;;
		configure) (cd "$clone" && env "${environment[@]}" cmake --preset "$preset" -DCMAKE_CXX_FLAGS=-O0) >>"$log" 2>&1 ;;
		*) (cd "$clone" && env "${environment[@]}" cmake --build --preset "$step") >>"$log" 2>&1 </dev/null || status=$? ;;
		esac
	done
}

# What came of the release, against what the case wants, a function for
# each kind of verdict: the problem, or nothing.
judge_same() { # setup, then the files to compare
	local file noted=()
	((status == 0)) || { echo "the release failed" && return; }
	for file in "${@:2}"; do
		cmp "$build/$file" "$clone/build/$preset/$file" >>"$log" 2>&1 || { echo "$file differs" && return; }
	done
	[ "$1" = fake:recording/wineserver ] || return 0
	[ ! -e "$top/fakes/server-directories" ] || mapfile -t noted < <(sort -u "$top/fakes/server-directories")
	((${#noted[@]})) || echo "no wineserver ran with a prefix that names its server directory"
	for file in "${noted[@]}"; do
		[ ! -e "/tmp/$file" ] || echo "Wine's server directory /tmp/$file was left"
	done
}
judge_rejected() { # texts that it must say, joined by &&
	local text lacking=""
	while IFS= read -r text; do
		[ -z "$text" ] || tr -s ' \n' '  ' <"$log" | grep -F -- "$text" >/dev/null || lacking=$text
	done <<<"${1//&&/$'\n'}"
	if ((status == 0)); then
		echo "the release succeeded"
	elif [ -n "$lacking" ]; then
		echo "the release does not say \"$lacking\""
	elif [ -e "$clone/build/$preset/SHA256SUMS" ]; then
		echo "SHA256SUMS was written"
	fi
}
judge_refusal() { # texts that it must say, joined by &&
	local problem
	problem=$(judge_rejected "$1")
	if [ -z "$problem" ] && [ -n "$(cd "$clone" && compgen -G "build/$preset/*.deb" || compgen -G "build/$preset/*.zip")" ]; then
		problem="a package was made"
	fi
	echo "$problem"
}
judge_made() {
	if ((status != 0)); then echo "the release failed"; elif [ ! -e "$clone/build/$preset/SHA256SUMS" ]; then echo "no SHA256SUMS"; fi
}
judge_interrupted() {
	if ((status == 0)); then echo "the release succeeded"; elif [ -e "$clone/build/$preset/SHA256SUMS" ]; then echo "SHA256SUMS was written"; fi
}

# What the release left in TMPDIR, HOME or the build tree; an
# interrupted release's script may still be cleaning up after cmake has
# gone, and what it removes may vanish under find.
left_behind() {
	local left waited=0
	while :; do
		left=$({
			find "$home" "${tmpdir/#./$home}" -mindepth 1 ! -path "$home/.gitconfig"
			find "$clone" -name '*.part'
			[ "$tmpdir" != . ] || compgen -G '/salztabelle-release.*'
		} 2>/dev/null || true)
		[ -n "$left" ] || return 0
		((waited++ < 50)) || { echo "it left $left" && return; }
		sleep 0.2
	done
}

# Runs the case with index $1 in its own directories, as a job beside the
# others, and ends with its verdict in result.
release_case() { # index, entry, build tree, then the files to compare
	local index=$1 entry=$2 build=$3 name directory setup want preset
	shift 3
	preset=$(basename "$build")
	IFS='|' read -r name directory setup want <<<"$entry"
	want=${want//VERSION/$version}
	if [[ $setup == *OTHER* ]]; then
		if [ "$preset" = armhf ]; then setup=${setup//OTHER/arm64}; else setup=${setup//OTHER/armhf}; fi
	fi
	# The clone's path is the case's; TMPDIR's must be one that rpm's
	# scripts take, and holds an i and an I, which a Turkish locale
	# would not call letters.
	local top=$work/cases/$index private=$release_tmpdir/$index
	local clone="$top/$directory" tmpdir="$private/iI-tmp" home=$private/home log=$top/log
	want=${want//CLONE/$clone}
	# A failed case's log is kept in the build tree, which outlives this
	# script's own files.
	local kept=$build/release-cases/$index.log
	local early="FAIL: release cases: $name: the case itself ended early; its log is kept as $kept"
	verdict "$early"
	: >"$log"
	mkdir -p "$tmpdir" "$home"
	# Copies, not links, of the objects: a case that gives its clone to
	# another user must not give away the checkout's own, under the
	# feet of the cases that clone it.
	git clone -q --no-hardlinks "$source_dir" "$clone"
	local environment=("TMPDIR=$tmpdir" "HOME=$home") wrapper=() status=0 holder="" release=()
	if declare -F "set_up_${setup%%:*}" >/dev/null; then "set_up_${setup%%:*}" "${setup#*:}"; fi
	# A setup that gives a verdict ends the case; one that is to fail
	# must give that one.
	local result
	result=$(cat "$top/result")
	if [[ $want == unset:* ]]; then
		if [[ $result == FAIL:*"${want#unset:}"* ]]; then
			verdict "ok: release cases: $name: unset"
		else
			verdict "FAIL: release cases: $name: its setup took, or failed otherwise: ${result#FAIL: }"
		fi
		return
	fi
	[ "$result" = "$early" ] || return 0
	[ "$tmpdir" = . ] || mkdir -p "$tmpdir"
	environment[0]="TMPDIR=$tmpdir"
	release_command "$setup"
	case $setup in
	two_workflows) run_two_workflows ;;
	*) (cd "$clone" && "${release[@]}") >>"$log" 2>&1 </dev/null || status=$? ;;
	esac
	if [ "$setup" = concurrent ] && ((status == 0)); then run_concurrent; fi
	if [ -n "$holder" ]; then
		kill "$holder"
		wait "$holder" 2>/dev/null || true
	fi
	run_later "$setup"
	# A workflow sent TERM leaves the step it ran to go on alone.
	local waited=0 problem
	while [ -n "$(processes_with "$clone")" ]; do
		((waited++ < 600)) || break
		sleep 0.2
	done
	case $want in
	same) problem=$(judge_same "$setup" "$@") ;;
	*:*) problem=$("judge_${want%%:*}" "${want#*:}") ;;
	*) problem=$("judge_$want") ;;
	esac
	[ -n "$problem" ] || problem=$(left_behind)
	if [ -n "$problem" ]; then
		verdict "FAIL: release cases: $name: ${problem%%$'\n'*}; its log is kept as $kept"
	else
		verdict "ok: release cases: $name: ${want%%:*}"
	fi
}

check_release_cases() { # table, build tree, then the files to compare
	local -n cases=$1
	local index=0 entry running=0 failed=no
	shift
	for entry in "${cases[@]}"; do
		if [[ $entry =~ \|locale:([^|]*)\| ]]; then make_locale "${BASH_REMATCH[1]}"; fi
	done
	rm -rf "$work/cases" "$1/release-cases"
	for entry in "${cases[@]}"; do
		index=$((index + 1))
		mkdir -p "$work/cases/$index" "$release_tmpdir/$index"
		release_case "$index" "$entry" "$@" &
		if ((++running >= $(nproc))); then
			wait -n || true
			running=$((running - 1))
		fi
	done
	wait
	rm -rf "${release_tmpdir:?}"/*
	for ((index = 1; index <= ${#cases[@]}; index++)); do
		local result
		result=$(cat "$work/cases/$index/result" 2>/dev/null || echo "FAIL: release case $index ended without a verdict")
		echo "packages: $result"
		if [[ $result == FAIL* ]]; then
			tail -30 "$work/cases/$index/log" >&2 || true
			mkdir -p "$1/release-cases"
			cp "$work/cases/$index/log" "$1/release-cases/$index.log" 2>/dev/null || true
			failed=yes
		fi
	done
	[ "$failed" = no ] || fail "a release case failed"
}

