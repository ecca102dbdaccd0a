#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The table of runtime cases: how salztabelle's stdout is connected, what
# else it is given and what fails under it, and for each the status, the
# stderr line, the bytes on stdout and, where the build can trace it, the
# number of write(2) calls that carried them. Every build runs it, each
# row as a test of its own: natively, through a cross build's emulator,
# or under valgrind. What the build is and has is given by its options,
# never guessed here.
# Usage: tests/output_cases.sh --list [--unregistered] [--runner KIND] [--static]
#        tests/output_cases.sh --row NAME --work DIR --expected FILE
#                              [OPTIONS] [--] COMMAND...
#   --list            print the rows that this runner and build can run;
#                     with --unregistered, the others, each with why
#   --row NAME        run one row; exit 0 if it holds, 1 if not, 77 if a
#                     tool it needs is missing (what it checked holds)
#   --work DIR        where the row keeps its files, emptied first
#   --expected FILE   the table, with one-byte line ends
#   --runner KIND     native, qemu, wine or valgrind: what COMMAND is
#   --static          the program is linked statically: it loads nothing
#                     at run time, so no library can be preloaded
#   --strace PATH     strace, to count writes and inject faults
#   --preload LIB     a library whose setvbuf does nothing
# COMMAND runs the program: the program itself, or the emulator or
# valgrind with their options, then the program.
set -euo pipefail
shopt -s inherit_errexit
me=output_cases
# shellcheck source=../cmake/helpers.sh
. "$(dirname "$0")/../cmake/helpers.sh"

runner=native static=no strace="" preload="" list=no unregistered=no row="" work="" expected=""
while (($#)); do
	case $1 in
	--list) list=yes && shift && continue ;;
	--unregistered) unregistered=yes && shift && continue ;;
	--static) static=yes && shift && continue ;;
	--row) row=$2 ;;
	--work) work=$2 ;;
	--expected) expected=$2 ;;
	--runner) runner=$2 ;;
	--strace) strace=$2 ;;
	--preload) preload=$2 ;;
	--) shift && break ;;
	*) break ;;
	esac
	shift 2
done
program=("$@")
# What an empty environment keeps: Wine needs its own settings to start.
keep_environment=()
if [ "$runner" = wine ]; then
	while IFS= read -r variable; do
		keep_environment+=("$variable")
	done < <(env | grep -E '^(WINE[A-Z]*|HOME|XDG_RUNTIME_DIR)=')
fi

# A library preloaded into the test's environment, such as libfaketime
# under reprotest, may open files of its own: with stdout closed, it would
# get descriptor 1, and the table would land in its file.
unset LD_PRELOAD
# LeakSanitizer cannot work under a tracer, and a sanitizer runtime
# refuses a library preloaded before it; where there is none, these are
# not read.
traced_asan_options="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"

# name | stdout | given | fault | status | error | stdout holds | writes
# stdout: how it is connected. given: what else the program gets.
# fault: what strace or the preload makes fail. error: the message after
# "salztabelle: write error: ". writes: how many write(2) calls reach
# stdout, where they are counted.
cases=(
	"file|file|||0||table|1"
	"pipe|pipe|||0||table|1"
	"terminal|terminal|||0||table|1"
	"arguments|pipe|arguments||0||table|"
	"empty_environment|pipe|no_environment||0||table|"
	"stdin_closed|pipe|stdin_closed||0||table|"
	"stdin_never_delivers|pipe|stdin_silent||0||table|"
	"dev_full|dev_full|||1|No space left on device|empty|"
	"german_locale|dev_full|german_locale||1|No space left on device|empty|"
	"closed|closed|||1|Bad file descriptor|empty|"
	"full_nonblocking_pipe|full_nonblocking_pipe|||1|Resource temporarily unavailable|empty|"
	"write_fails|file||write_eio|1|Input/output error|empty|1"
	"close_fails|file||close_eio|1|Input/output error|table|1"
	"first_of_four_writes_fails|terminal|own_buffering|write_eio|1|Input/output error|last_three_lines|4"
	"concurrent_runs_share_a_pipe|shared_pipe|||0||64_tables|"
)
# Where SIGPIPE exists, a reader that goes away ends the run by the
# signal, as it ends cat, and a run that ignores the signal reports the
# write; Windows has no SIGPIPE and reports the write.
if [ "$runner" = wine ]; then
	cases+=("reader_gone|reader_gone|||1|Broken pipe|empty|")
else
	cases+=(
		"reader_gone|reader_gone|||141||empty|"
		"reader_gone_sigpipe_ignored|reader_gone|sigpipe_ignored||1|Broken pipe|empty|"
	)
fi

# Why a row cannot apply to this runner and build at all, or nothing
# where it can: such a row is not run, nor listed.
cannot_apply() { # stdout, given, fault
	case $runner in
	wine)
		case $1 in
		terminal) echo "Wine's console rewrites what reaches a terminal" && return ;;
		shared_pipe) echo "Wine's C runtime writes line by line, not in the one write this needs" && return ;;
		full_nonblocking_pipe) echo "Wine cannot hand a Windows program a non-blocking pipe" && return ;;
		esac
		[ -z "$3" ] || { echo "strace cannot fail the calls that Wine makes for the program" && return; }
		;;
	valgrind)
		[ "$1" != terminal ] || { echo "valgrind is run with no terminal" && return; }
		[ -z "$3" ] || { echo "strace cannot trace valgrind's program" && return; }
		;;
	esac
	if [ "$2" = own_buffering ] && [ "$static" = yes ]; then
		echo "a static program loads no library at run time"
	fi
}

if [ "$list" = yes ]; then
	for entry in "${cases[@]}"; do
		IFS='|' read -r name how given fault _ <<<"$entry"
		why=$(cannot_apply "$how" "$given" "$fault")
		if [ "$unregistered" = no ] && [ -z "$why" ]; then
			echo "$name"
		elif [ "$unregistered" = yes ] && [ -n "$why" ]; then
			echo "$name ($why)"
		fi
	done
	exit 0
fi

entry=""
for candidate in "${cases[@]}"; do
	[ "${candidate%%|*}" != "$row" ] || entry=$candidate
done
[ -n "$entry" ] || fail "no row named \"$row\""
IFS='|' read -r name how given fault want_status want_error want_out want_writes <<<"$entry"
me=$name
why=$(cannot_apply "$how" "$given" "$fault")
[ -z "$why" ] || fail "it cannot run here: $why"
if [ -z "$work" ] || [ -z "$expected" ] || ((${#program[@]} == 0)); then
	fail "usage: $0 --row NAME --work DIR --expected FILE [OPTIONS] [--] COMMAND..."
fi

# A tool that this build lacks, or cannot use here, skips what needs it.
needs_strace="" strace_missing=""
if [ -z "$strace" ]; then
	strace_missing="this build found no strace; to install: sudo apt-get install --no-install-recommends strace"
elif ! "$strace" -qq -o /dev/null true 2>/dev/null; then
	strace_missing="strace cannot trace here: ptrace is not permitted"
fi
if [ -n "$fault" ] && [ -n "$strace_missing" ]; then
	skip "injecting the fault needs strace, and $strace_missing"
fi
[ -z "$strace_missing" ] || strace=""
# A sandbox may lack a device that a row needs.
if [ "$how" = dev_full ] && ! { [ -c /dev/full ] && [ -w /dev/full ]; }; then
	skip "it writes to /dev/full, which this system lacks or does not let it write"
fi
if [ "$how" = terminal ] && ! { [ -c /dev/ptmx ] && [ -d /dev/pts ]; }; then
	skip "it needs a pseudo-terminal, and this system has no /dev/ptmx or no /dev/pts"
fi
if [ "$given" = own_buffering ] && [ -z "$preload" ]; then
	fail "it needs --preload: a build that loads libraries builds one"
fi

# The files stay for whoever looks into a failure; a second run of the
# same row in the same tree waits for the first.
mkdir -p "$(dirname "$work")"
exec {lock}>"$work.lock"
flock "$lock"
rm -rf "$work"
mkdir -p "$work"

# A German locale, in which the C library's message for ENOSPC is
# German: a program that read the locale would say it so. It is made once
# for the rows of a tree, beside their files, in the charset that
# localedef makes fastest; the row proves something only where the
# locale's definition and that message are there.
locale_root=$(dirname "$work")/german-locale
german=(LOCPATH="$locale_root" LANG=de_DE.ISO-8859-1 LC_ALL=de_DE.ISO-8859-1 LC_MESSAGES=de_DE.ISO-8859-1
	LANGUAGE=de)
if [ "$given" = german_locale ]; then
	exec {locale_lock}>"$locale_root.lock"
	flock "$locale_lock"
	if [ ! -d "$locale_root" ]; then
		rm -rf "$locale_root.part"
		mkdir "$locale_root.part"
		# Where the definition is missing, localedef fails, and what it
		# began must not stay for a release to find.
		if localedef -i de_DE -f ISO-8859-1 "$locale_root.part/de_DE.ISO-8859-1" >"$locale_root.log" 2>&1; then
			mv "$locale_root.part" "$locale_root"
		else
			rm -rf "$locale_root.part"
		fi
	fi
	exec {locale_lock}>&-
	message=$(env "${german[@]}" PERL_BADLANG=0 perl -MPOSIX -e 'setlocale(LC_ALL, "") or exit 1; print strerror(ENOSPC)' 2>&1) ||
		message=""
	if [ -z "$message" ] || [ "$message" = "No space left on device" ]; then
		skip "this system has no German locale whose C library says ENOSPC in German; to install: sudo apt-get install --no-install-recommends locales libc-l10n"
	fi
fi

# Text mode on Windows ends every line, on stdout and stderr, in CR LF.
if [ "$runner" = wine ]; then
	eol=$'\r\n'
	sed 's/$/\r/' "$expected" >"$work/table"
else
	eol=$'\n'
	cp "$expected" "$work/table"
fi
: >"$work/empty"
tail -n +2 "$work/table" >"$work/last_three_lines"
tables=()
for _ in {1..64}; do tables+=("$work/table"); done
cat "${tables[@]}" >"$work/64_tables"

# Runs the program with stdout connected as $1, given $2, and strace
# injecting $3: stdout in $work/out, stderr in $work/err, the writes in
# $work/trace. Ends with the program's status.
# How a row runs, a step each, in the subshell of run below, whose
# command, args, keep and writer they set: what the row gives the
# program, the tracer that counts its writes or injects its fault, its
# standard input, and its standard output, where it is run at last.
given_to() { # given
	case $1 in
	arguments) args=(--help - "" $'\xff\xfe\xc3(' '%s%n') ;;
	no_environment) command=(env -i "${keep_environment[@]}" "${command[@]}") ;;
	german_locale) command=(env "${german[@]}" "${command[@]}") ;;
	own_buffering)
		# The library by its name alone, found on the library path:
		# LD_PRELOAD would split a path at a blank.
		local preloaded=("LD_PRELOAD=${preload##*/}" "LD_LIBRARY_PATH=${preload%/*}")
		if [ "$runner" = qemu ]; then
			command=("${command[0]}" -E "${preloaded[0]}" -E "${preloaded[1]}" "${command[@]:1}")
		else
			command=(env "${preloaded[@]}" "${command[@]}")
		fi
		;;
	sigpipe_ignored) trap '' PIPE ;;
	esac
}
traced() { # stdout, fault, writes
	if [ -n "$strace" ] && { [ -n "$2" ] || { [ -n "$3" ] && traces_writes; }; }; then
		# strace, given a file, blocks the signals that would end it;
		# unblocked, it hands one on to its program as it ends. A
		# terminal row's program is in the terminal's session, which a
		# TERM to the row's group reaches through strace alone.
		local trace=("$strace" -f -qq -I waiting -o "$work/trace" -e 'trace=write,close')
		# A fault goes to the first call on stdout's file or terminal
		# alone; strace names those by their paths, and warns on stderr
		# of one that a link leads elsewhere (a build tree that is a link
		# to another disk, say).
		local target
		target=$(cd "$work" && pwd -P)/out
		[ "$1" != terminal ] || target=/dev/tty
		case $2 in
		write_eio) trace+=(-P "$target" -e inject=write:error=EIO:when=1) ;;
		close_eio) trace+=(-P "$target" -e inject=close:error=EIO:when=1) ;;
		esac
		command=(env "ASAN_OPTIONS=$traced_asan_options" "${trace[@]}" "${command[@]}")
	fi
}
stdin_of() { # given
	case $1 in
	stdin_closed) exec <&- ;;
	stdin_silent)
		rm -f "$work/stdin"
		mkfifo "$work/stdin"
		exec {keep}<>"$work/stdin"
		exec <"$work/stdin"
		# In the row's own process group, which timeout otherwise leaves:
		# whatever ends the tests' group ends this run too.
		command=(timeout --foreground 20 "${command[@]}")
		;;
	*) exec </dev/null ;;
	esac
}
stdout_of() { # stdout
	case $1 in
	file) exec "${command[@]}" "${args[@]}" >"$work/out" 2>"$work/err" ;;
	# pipefail makes the pipeline's status the program's.
	pipe) "${command[@]}" "${args[@]}" 2>"$work/err" | cat >"$work/out" ;;
	dev_full) exec "${command[@]}" >/dev/full 2>"$work/err" ;;
	closed) exec "${command[@]}" >&- 2>"$work/err" ;;
	terminal)
		# A terminal in raw mode passes the bytes as they are; the
		# command reads its own terminal's name, which strace needs.
		local inner
		inner=$(printf '%q ' "${command[@]}")
		inner="stty raw -echo; exec ${inner//\/dev\/tty /\"\$(tty)\" } 2>$(printf %q "$work/err")"
		# The POSIX shell that script(1) runs it with writes nothing of
		# its own to the terminal; bash would warn there of a locale
		# the system lacks.
		SHELL=/bin/sh script -qec "$inner" /dev/null >"$work/out"
		;;
	full_nonblocking_pipe)
		# A pipe whose writer does not block, filled to the last byte,
		# with its reader kept open across the exec. perl would warn of
		# a locale the system lacks, as reprotest's builds have.
		PERL_BADLANG=0 exec perl -e '
			use Fcntl;
			$^F = 255;
			pipe(my $r, my $w) or die "pipe: $!";
			fcntl($w, F_SETFL, fcntl($w, F_GETFL, 0) | O_NONBLOCK) or die "fcntl: $!";
			1 while syswrite($w, "x" x 4096);
			1 while syswrite($w, "x");
			open(STDOUT, ">&", $w) or die "dup: $!";
			exec { $ARGV[0] } @ARGV or die "exec: $!";
		' "${command[@]}" 2>"$work/err"
		;;
	reader_gone)
		# A FIFO opened for reading and writing, then for writing
		# alone; closing the first leaves a pipe with no reader.
		rm -f "$work/fifo"
		mkfifo "$work/fifo"
		exec {keep}<>"$work/fifo"
		exec {writer}>"$work/fifo"
		exec {keep}<&-
		exec "${command[@]}" 1>&"$writer" 2>"$work/err"
		;;
	shared_pipe) run_many "${command[@]}" 2>"$work/err" | cat >"$work/out" ;;
	esac
}
run() { # stdout, given, fault, writes
	local command=("${program[@]}") args=() keep writer
	: >"$work/out"
	: >"$work/trace"
	given_to "$2"
	traced "$1" "$3" "$4"
	stdin_of "$2"
	stdout_of "$1"
}

# Runs 64 copies at once, and ends with the status of the last that failed.
run_many() { # command...
	local pids=() pid status=0
	for _ in {1..64}; do
		"$@" &
		pids+=($!)
	done
	for pid in "${pids[@]}"; do wait "$pid" || status=$?; done
	return "$status"
}

# Whether this runner's writes can be counted: valgrind's and Wine's
# programs make calls of their own.
counts_writes() {
	[ "$runner" != valgrind ] && [ "$runner" != wine ]
}
traces_writes() {
	[ -n "$strace" ] && counts_writes
}

# Where Wine could not start the program at all, its start.exe says so,
# in place of the program (seen once in some thousands of runs, under
# load): that run shows nothing of the program, and the row runs again,
# three times in all.
wine_failed_to_start="Application could not be started, or no application associated with the specified file."
for attempt in 1 2 3; do
	status=0
	(run "$how" "$given" "$fault" "$want_writes") || status=$?
	if [ "$runner" != wine ] || ! grep -qF "$wine_failed_to_start" "$work/out" "$work/err"; then break; fi
	echo "$name: Wine did not start the program, run $attempt of 3: $(tr -d '\r' <"$work/out" | paste -sd ' ')"
done
[ "$status" = "$want_status" ] || problem "exit status $status, expected $want_status"
# Where the bytes first differ, counted from 0, and the lines that differ,
# as text: the table's lines are short, and there are few of them.
if ! difference=$(LC_ALL=C cmp -- "$work/$want_out" "$work/out" 2>&1); then
	if [[ $difference =~ differ:\ [a-z]+\ ([0-9]+),\ line\ ([0-9]+) ]]; then
		where="offset $((BASH_REMATCH[1] - 1)), line ${BASH_REMATCH[2]}"
	elif [[ $difference =~ after\ [a-z]+\ ([0-9]+),\ line\ ([0-9]+) ]]; then
		where="offset ${BASH_REMATCH[1]}, line ${BASH_REMATCH[2]}, where the shorter ends"
	else
		where="offset 0, as one of them is empty"
	fi
	what="the table"
	[ "$want_out" != 64_tables ] || what="64 copies of the table"
	problem "stdout ($(wc -c <"$work/out") bytes) is not $what of $expected ($(wc -c <"$work/$want_out") bytes): they first differ at $where; the table is src/tables.cpp's, and a change to it must be made to tests/expected.txt, the README's table and both pages too"
	reference=$work/$want_out shown=$work/out
	if [ "$want_out" = 64_tables ]; then
		# The runs' tables one by one: the first that differs, and how
		# many others do, not the same difference over again.
		size=$(wc -c <"$work/table")
		runs=$((($(wc -c <"$work/out") + size - 1) / size))
		first="" others=0
		for ((run = 0; run < runs || run < 64; run++)); do
			dd if="$work/out" bs="$size" skip="$run" count=1 status=none >"$work/run"
			cmp -s "$work/table" "$work/run" && continue
			if [ -z "$first" ]; then
				first=$run
				cp "$work/run" "$work/first-run"
			else
				others=$((others + 1))
			fi
		done
		echo "stdout cut into tables of $size bytes: table $((first + 1)) is the first that differs, and $others of the other $((runs > 64 ? runs - 1 : 63)) differ too; table $((first + 1)):"
		reference=$work/table shown=$work/first-run
	fi
	diff --text --old-line-format="- %L" --new-line-format="+ %L" \
		--unchanged-line-format="" "$reference" "$shown" | head -n 20 || true
fi
err=$(cat "$work/err"; echo .)
want=${want_error:+salztabelle: write error: $want_error$eol}.
[ "$err" = "$want" ] ||
	problem "stderr is \"$(printf %s "${err%.}" | cat -A)\", expected \"$(printf %s "${want%.}" | cat -A)\""
if [ -n "$want_writes" ] && traces_writes; then
	writes=$(grep -c 'write(1,' "$work/trace" || true)
	[ "$writes" = "$want_writes" ] || problem "$writes writes, expected $want_writes:"$'\n'"$(cat "$work/trace")"
elif [ -n "$want_writes" ] && counts_writes; then
	needs_strace="counting the writes needs strace, and $strace_missing"
fi
echo "$name: exit status $status, stderr \"$(cat -A "$work/err")\", $(wc -c <"$work/out") bytes on stdout; its files are in $work"
if ((failures)); then
	exit 1
elif [ -n "$needs_strace" ]; then
	skip "the rest holds, but $needs_strace"
fi
echo "ok   $name"
