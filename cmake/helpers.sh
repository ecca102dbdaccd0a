# SPDX-License-Identifier: MIT
# The shell helpers that the release, CI, the benchmark and the tests
# share, as coreutils' tests share tests/init.sh. A script sets `me`, the
# name that starts each of its lines (a test sets fail_tag=FAIL too,
# which follows it on a failure's line), and sources this after its
# set -euo pipefail. On every exit, the script's own `cleanup`, where it
# defines one, runs, and then its private files are removed; a
# signal ends it with 128 plus the signal's number, as a shell that the
# signal ended would report. The fakes in tests/fakes source nothing:
# each stands in for one tool, wherever a test links it.

# A failure: one line on stderr, status 1.
fail() {
	echo "$me: ${fail_tag:+$fail_tag: }$*" >&2
	exit 1
}

# What cannot be checked here: one line, status 77, ctest's skip.
skip() {
	echo "$me: skip: $*"
	exit 77
}

# A failure of one row among many, which the script counts in failures
# and sums up at its end.
failures=0
problem() {
	echo "$me: FAIL: $*"
	failures=$((failures + 1))
}

removed_at_exit=()
leave() {
	# A child of this shell that a signal ends before it has become the
	# command it was forked for runs this too: only this shell cleans up.
	[ "$BASHPID" = "$$" ] || return 0
	if declare -F cleanup >/dev/null; then cleanup || true; fi
	((${#removed_at_exit[@]} == 0)) || rm -rf -- "${removed_at_exit[@]}"
}
trap leave EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Makes the script's private directory, work, in TMPDIR, which must be
# absolute: a relative one moves with every cd, and rpm takes it as the
# root of its database.
make_work() { # name
	local tmp=${TMPDIR:-/tmp}
	[[ $tmp == /* ]] || fail "TMPDIR is $tmp, a relative path; give an absolute one"
	work=$(mktemp -d "$tmp/$1.XXXXXX") || fail "cannot make a directory in TMPDIR $tmp"
	removed_at_exit+=("$work")
}
# A further path of the script's own, removed on every exit.
remove_at_exit() { # path
	removed_at_exit+=("$1")
}

# Runs the script again in an environment of its own: no variable of the
# caller's (TAR_OPTIONS, CXXFLAGS, CDPATH, LD_PRELOAD, GIT_DIR and the
# like) reaches it or the tools it runs, but PATH and the ones named,
# where they are set. The C locale makes character tests, sorting and
# messages the same whatever the caller's: in a Turkish one, [A-Za-z]
# holds no i.
own_environment() { # variable... -- the script's arguments
	local kept=()
	[ "${SALZTABELLE_OWN_ENVIRONMENT-}" != "$0" ] || return 0
	while [ "$1" != -- ]; do
		[ -z "${!1+set}" ] || kept+=("$1=${!1}")
		shift
	done
	shift
	exec env -i "PATH=$PATH" "${kept[@]}" LC_ALL=C "SALZTABELLE_OWN_ENVIRONMENT=$0" bash "$0" "$@"
}

# A value of a build tree's CMake cache, whatever its type.
cache_value() { # build tree, variable
	sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

# A process by its number and its start time, which together name it
# for good; nothing for one that has ended, or for what names none.
stamp() { # pid
	local stat fields
	[[ $1 =~ ^[1-9][0-9]*$ ]] || return 0
	stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
	read -r -a fields <<<"${stat##*) }"
	echo "$1 ${fields[19]}"
}

# A process's parent, its state, its command line: nothing for one that
# has ended.
parent() { # pid
	local stat fields
	stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
	read -r -a fields <<<"${stat##*) }"
	echo "${fields[1]}"
}
state() { # pid
	local stat
	stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
	stat=${stat##*) }
	echo "${stat%% *}"
}
command_line() { # pid
	tr '\0' ' ' 2>/dev/null <"/proc/$1/cmdline" || true
}

# The processes whose command line, environment or working directory
# holds the text, one line each: the number and the command line. A
# kernel thread has no environment, and a process may end while it is
# read.
processes_with() { # text
	local process text where
	for process in /proc/[0-9]*; do
		text=$({ tr '\0' '\n' <"$process/cmdline" && tr '\0' '\n' <"$process/environ"; } 2>/dev/null) || continue
		where=$(readlink "$process/cwd" 2>/dev/null || true)
		if [[ $text == *"$1"* || $where == "$1"* ]]; then
			echo "${process#/proc/} $(command_line "${process#/proc/}")"
		fi
	done
}

# The highest version of glibc that a program needs.
glibc_needed() { # program
	readelf -V "$1" | sed -n 's/.*Name: GLIBC_\([0-9.]*\).*/\1/p' | sort -V | tail -n 1
}

# What readelf shows of how a program is linked and hardened, as words
# between blanks: loader (it names one), library (it needs one), relro,
# now (it binds at start-up), pie (position-independent), fixed (at fixed
# addresses), dynamic (it has a dynamic section).
linking() { # program
	local headers words=" "
	headers=$(readelf -lhdW "$1") || return
	if grep -q '^ *INTERP ' <<<"$headers"; then words+="loader "; fi
	if grep -q '(NEEDED)' <<<"$headers"; then words+="library "; fi
	if grep -q '^ *GNU_RELRO ' <<<"$headers"; then words+="relro "; fi
	if grep -Eq '\(FLAGS(_1)?\).*[ _]NOW' <<<"$headers"; then words+="now "; fi
	if grep -Eq '^ *Type: +DYN ' <<<"$headers"; then words+="pie "; fi
	if grep -Eq '^ *Type: +EXEC ' <<<"$headers"; then words+="fixed "; fi
	if grep -q '^ *DYNAMIC ' <<<"$headers"; then words+="dynamic "; fi
	echo "$words"
}

# A sums file lists each file once, in the order given, with the sum that
# a second tool, CMake's own, finds: a sha256sum that lies or stops early
# cannot vouch for itself.
check_sums() { # cmake, sums file, files...
	local file
	cmp -s "$2" <(for file in "${@:3}"; do "$1" -E sha256sum "$file"; done) ||
		fail "sha256sum does not list the sums of ${*:3} as cmake -E sha256sum finds them"
}

# Sets the array wine to the environment that a Wine of the script's own
# runs in, its prefix in a directory of the script's: no debugging
# noise, and none of the components that would fetch or install
# something at its first start. Wine 10 aborts where TMPDIR is set.
wine_environment() { # prefix
	wine=(env -u TMPDIR "WINEPREFIX=$1" WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=")
}
