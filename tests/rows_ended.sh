#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Shows that a runtime row, ended as a workflow that is ended ends its
# tests (a TERM to their process group), ends all that it started: a
# program that the row left running (timeout moves itself to a group of
# its own, and a terminal has a session of its own) would outlive the
# release that ran it. The program here waits until it is ended, so that
# only the TERM can end it. DIR holds the row's files, emptied first.
# Usage: tests/rows_ended.sh ROW DIR [OPTIONS]   (output_cases.sh's, less
#                                                 --row, --work, --expected)
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C
source_dir=$(cd "$(dirname "$0")/.." && pwd)
me=rows_ended fail_tag=FAIL
# shellcheck source=../cmake/helpers.sh
. "$source_dir/cmake/helpers.sh"
(($# >= 2)) || fail "usage: tests/rows_ended.sh ROW DIR [OPTIONS]"
row=$1 dir=$2
shift 2
rm -rf "$dir"
mkdir -p "$dir"
waiting=$dir/waiting
cp "$(command -v sleep)" "$waiting.sleep"
# shellcheck disable=SC2016 # the program's own expansions
printf '#!/bin/sh\n: >"$0.started"\nexec "$0.sleep" 300\n' >"$waiting"
chmod +x "$waiting"

setsid bash "$source_dir/tests/output_cases.sh" --row "$row" --work "$dir/row" \
	--expected "$source_dir/tests/expected.txt" "$@" -- "$waiting" >"$dir/row.log" 2>&1 </dev/null &
leader=$!
waited=0
until [ -e "$waiting.started" ] || ! kill -0 "$leader" 2>/dev/null || ((waited++ == 200)); do sleep 0.05; done
status=running
if ! kill -0 "$leader" 2>/dev/null; then
	status=0
	wait "$leader" || status=$?
fi
end_groups "$leader"
if [ ! -e "$waiting.started" ]; then
	# A row that cannot run here (no /dev/ptmx, say) says why.
	last=$(tail -1 "$dir/row.log")
	[ "$status" != 77 ] || skip "$row: ${last#*skip: }"
	cat "$dir/row.log" >&2
	[ "$status" != running ] || fail "$row did not start its program in 10 s (the row's output is above)"
	fail "$row ended with status $status before its program started (the row's output is above)"
fi
# A process that left the group (a terminal's) may still be ending; one
# that the row left running outlives these 10 s, and timeout's 20.
for ((waited = 0; waited < 100; waited++)); do
	left=$(processes_with "$waiting.sleep")
	[ -n "$left" ] || break
	sleep 0.1
done
if [ -n "$left" ]; then
	while read -r pid _; do kill -KILL "$pid" 2>/dev/null || true; done <<<"$left"
	fail "$row, sent TERM to its process group, left this running:"$'\n'"$left"
fi
echo "rows_ended: ok: $row, sent TERM to its process group, ends its program too"
