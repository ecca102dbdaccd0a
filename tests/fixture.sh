#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the fixture has the table's geometry: a header line of 91
# bytes and three base lines of 92, their bars at the given offsets, each
# line ended by a line feed, 371 bytes in all.
# Usage: tests/fixture.sh EXPECTED_TABLE
set -euo pipefail
shopt -s inherit_errexit
expected=$1

# Line | bytes without the line end | offsets of the bars
geometry=(
	"1|91|14 33 52 71 90"
	"2|92|15 34 53 72 91"
	"3|92|15 34 53 72 91"
	"4|92|15 34 53 72 91"
)
failures=0
for entry in "${geometry[@]}"; do
	IFS='|' read -r number want_length want_bars <<<"$entry"
	line=$(LC_ALL=C sed -n "${number}p" "$expected")
	bars=$(LC_ALL=C awk -v n="$number" 'NR == n {
		for (i = 1; i <= length($0); i++) if (substr($0, i, 1) == "|") printf "%s%d", (s++ ? " " : ""), i - 1
	}' "$expected")
	length=$(printf %s "$line" | wc -c)
	if [ "$length" = "$want_length" ] && [ "$bars" = "$want_bars" ]; then
		echo "ok   line $number: $length bytes, bars at $bars"
	else
		echo "FAIL line $number: $length bytes, bars at $bars; expected $want_length, $want_bars"
		failures=$((failures + 1))
	fi
done
size=$(wc -c <"$expected")
lines=$(wc -l <"$expected")
if [ "$size" = 371 ] && [ "$lines" = 4 ] && [ "$(tail -c 1 "$expected" | od -An -c | tr -d ' ')" = '\n' ]; then
	echo "ok   371 bytes in 4 lines, the last ended"
else
	echo "FAIL $size bytes in $lines lines"
	failures=$((failures + 1))
fi
((failures == 0))
