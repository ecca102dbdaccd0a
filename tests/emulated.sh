#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a cross-built salztabelle through its emulator (qemu-user, Wine) in
# each case that every platform must pass, and checks stdout, stderr and
# the exit status of each.
# Usage: tests/emulated.sh linux|windows EXPECTED_TABLE COMMAND...
# COMMAND is the emulator and its options, then the program.
set -euo pipefail
shopt -s inherit_errexit
platform=$1
expected=$2
shift 2
program=("$@")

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
# as the native tests check; Windows has none and reports the write.
if [ "$platform" = windows ]; then
	sed 's/$/\r/' "$expected" >"$work/table"
	eol=$'\r\n'
	cases+=("reader_gone|1||salztabelle: write error: Broken pipe")
else
	cp "$expected" "$work/table"
	eol=$'\n'
	cases+=("reader_gone|141||")
fi

# Runs the program with stdout connected as $1; leaves its stdout in
# $work/out and its stderr in $work/err, and prints its exit status.
run() {
	local status=0
	: >"$work/out"
	case $1 in
	file) "${program[@]}" >"$work/out" 2>"$work/err" || status=$? ;;
	pipe)
		set +e
		"${program[@]}" 2>"$work/err" | cat >"$work/out"
		status=${PIPESTATUS[0]}
		set -e
		;;
	dev_full) "${program[@]}" >/dev/full 2>"$work/err" || status=$? ;;
	closed) "${program[@]}" >&- 2>"$work/err" || status=$? ;;
	reader_gone)
		# A FIFO opened for reading and writing, then for writing
		# alone; closing the first leaves a pipe with no reader.
		local keep writer
		mkfifo "$work/fifo"
		exec {keep}<>"$work/fifo"
		exec {writer}>"$work/fifo"
		exec {keep}<&-
		"${program[@]}" 1>&"$writer" 2>"$work/err" || status=$?
		exec {writer}>&-
		rm "$work/fifo"
		;;
	esac
	echo "$status"
}

failures=0
for entry in "${cases[@]}"; do
	IFS='|' read -r how want_status want_out want_err <<<"$entry"
	status=$(run "$how")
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
