#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs salztabelle with stdout connected in each way that every build must
# handle, and checks stdout, stderr and the exit status of each. It needs
# nothing but bash and coreutils, so that every build, with or without the
# developer tools, checks the table byte for byte.
# Usage: tests/output_cases.sh linux|windows EXPECTED_TABLE COMMAND...
# COMMAND runs the program: the program itself, or an emulator (qemu-user,
# Wine) or valgrind with their options, then the program.
set -euo pipefail
shopt -s inherit_errexit
platform=$1
expected=$2
shift 2
program=("$@")

# A library preloaded into the test's environment, such as libfaketime
# under reprotest, may open files of its own: with stdout closed, it would
# get descriptor 1, and the table would land in its file.
unset LD_PRELOAD

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# How stdout is connected | exit status | stdout | stderr
cases=(
	"file|0|table|"
	"pipe|0|table|"
	"dev_full|1||salztabelle: write error: No space left on device"
	"closed|1||salztabelle: write error: Bad file descriptor"
)
# Text mode on Windows ends every line, on stdout and stderr, in CR LF.
# Where SIGPIPE exists, a reader that goes away ends the run by the signal,
# as it ends cat, and a run that ignores the signal reports the write;
# Windows has no SIGPIPE and reports the write.
if [ "$platform" = windows ]; then
	sed 's/$/\r/' "$expected" >"$work/table"
	eol=$'\r\n'
	cases+=("reader_gone|1||salztabelle: write error: Broken pipe")
else
	cp "$expected" "$work/table"
	eol=$'\n'
	cases+=(
		"reader_gone|141||"
		"reader_gone_sigpipe_ignored|1||salztabelle: write error: Broken pipe"
	)
fi

# Runs the program with stdout connected as $1, in a subshell of its own:
# leaves its stdout in $work/out and its stderr in $work/err, and ends with
# its status.
run() {
	: >"$work/out"
	case $1 in
	file) exec "${program[@]}" >"$work/out" 2>"$work/err" ;;
	# pipefail makes the pipeline's status the program's.
	pipe) "${program[@]}" 2>"$work/err" | cat >"$work/out" ;;
	dev_full) exec "${program[@]}" >/dev/full 2>"$work/err" ;;
	closed) exec "${program[@]}" >&- 2>"$work/err" ;;
	reader_gone*)
		# A FIFO opened for reading and writing, then for writing
		# alone; closing the first leaves a pipe with no reader.
		local keep writer
		rm -f "$work/fifo"
		mkfifo "$work/fifo"
		exec {keep}<>"$work/fifo"
		exec {writer}>"$work/fifo"
		exec {keep}<&-
		if [ "$1" = reader_gone_sigpipe_ignored ]; then
			trap '' PIPE
		fi
		exec "${program[@]}" 1>&"$writer" 2>"$work/err"
		;;
	esac
}

failures=0
for entry in "${cases[@]}"; do
	IFS='|' read -r how want_status want_out want_err <<<"$entry"
	status=0
	(run "$how") || status=$?
	problems=()
	[ "$status" = "$want_status" ] ||
		problems+=("exit status $status, expected $want_status")
	if [ -n "$want_out" ]; then
		cmp -s "$work/$want_out" "$work/out" ||
			problems+=("stdout ($(wc -c <"$work/out") bytes) is not the table ($(wc -c <"$work/table") bytes)")
	else
		[ ! -s "$work/out" ] || problems+=("stdout is not empty")
	fi
	err=$(cat "$work/err"; echo .)
	want=${want_err:+$want_err$eol}.
	[ "$err" = "$want" ] ||
		problems+=("stderr is \"${err%.}\", expected \"${want%.}\"")
	if ((${#problems[@]})); then
		failures=$((failures + 1))
		printf 'FAIL stdout %s: ' "$how"
		printf '%s; ' "${problems[@]}"
		echo
	else
		printf 'ok   stdout %s\n' "$how"
	fi
done
((failures == 0))
