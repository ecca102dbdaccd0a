#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that what the documents state of the program agrees with the
# table and the program: the README shows the table byte for byte, and
# each manual page, as groff renders it, has its sections, names the
# table's acids and bases and its first and last salt, states the
# table's sizes with one-byte and two-byte line ends, and the exit
# statuses 0 and 1, and what a gone reader does on Windows, as the Wine
# row of the runtime table expects it, lists in its diagnostics the program's messages, as
# src/main.cpp writes them, and no other, and hyphenates no word at any
# width from 60 to 80 columns.
# Usage: tests/documents.sh EXPECTED_TABLE   (needs groff)
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C.UTF-8
expected=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
me=documents
# shellcheck source=../cmake/helpers.sh
. "$source_dir/cmake/helpers.sh"
make_work salztabelle-documents

# The README's first code block is the table.
awk '/^```/ { fence++; next } fence == 1' "$source_dir/README.md" >"$work/readme"
cmp -s "$expected" "$work/readme" ||
	problem "README.md's table is not the table:"$'\n'"$(diff "$expected" "$work/readme" || true)"

# The sizes, from the table itself: one byte per line end, and two.
bytes=$(wc -c <"$expected")
lines=$(wc -l <"$expected")
crlf=$((bytes + lines))

# The names that the pages give as the table's: the acids of the first
# line, the bases that begin the others, the first salt and the last.
names=$(awk -F'|' '
	NR == 1 { for (i = 2; i <= 5; i++) print $i }
	NR > 1 { print $1 }
	NR == 2 { print $2 }
	END { print $5 }' "$expected" | tr -d ' ')
# The program's messages: the formats that it writes to stderr.
messages=$(sed -n 's/.*std::fprintf(stderr, "\(salztabelle: [^"]*\)\\n".*/\1/p' "$source_dir/src/main.cpp")
[ -n "$messages" ] || problem "src/main.cpp writes no message that this check can read"

# What Windows does when the reader has gone, as the runtime table's Wine
# row expects it: "STATUS|MESSAGE".
# shellcheck disable=SC2016 # the table's own words, not an expansion
windows_reader_gone=$(sed -n '/^if \[ "\$runner" = wine \]; then$/,/^else$/s/.*"reader_gone|reader_gone|||\([0-9]*\)|\([^|]*\)|.*/\1|\2/p' \
	"$source_dir/tests/output_cases.sh")
IFS='|' read -r gone_status gone_message <<<"$windows_reader_gone"
[ -n "$gone_message" ] || problem "tests/output_cases.sh has no Wine row reader_gone that this check can read"
# A sentence that says it: Windows, its lack of SIGPIPE, the message and
# the status, in that order.
says_windows_reader_gone() { # one line of text
	grep -qE "Windows [^.]*SIGPIPE[^.]*${gone_message}[^.]*(exits|Status) ${gone_status}\." <<<"$1"
}
says_windows_reader_gone "$(tr -s ' \n' '  ' <"$source_dir/README.md")" ||
	problem "README.md does not say that on Windows a gone reader gives \"$gone_message\" and status $gone_status"

# page | sections, in order | how it states the sizes | how the statuses
pages=(
	"man/salztabelle.1|NAME,SYNOPSIS,DESCRIPTION,EXIT STATUS,DIAGNOSTICS,CAVEATS|$bytes bytes in all, or $crlf on Windows|exits 0 on success;and then exits 1"
	"man/de/salztabelle.1|NAME,ÜBERSICHT,BESCHREIBUNG,EXIT-STATUS,DIAGNOSE,WARNUNGEN|$bytes Bytes, unter Windows $crlf|mit dem Status 0, wenn es Erfolg hatte;dann ist der Status 1"
)
# groff 1.23 writes a hyphen as U+2010, where 1.22 writes "-".
render() { # page, width
	groff -mandoc -Tutf8 -P-cbou "-rLL=$2n" "$source_dir/$1" 2>/dev/null | sed 's/\xe2\x80\x90/-/g'
}
for entry in "${pages[@]}"; do
	IFS='|' read -r page sections sizes statuses <<<"$entry"
	render "$page" 80 >"$work/page"
	found=$(grep -E '^[^ ].*[^ ]$' "$work/page" | sed '1d;$d' | paste -sd ,)
	[ "$found" = "$sections" ] || problem "$page has the sections [$found], not [$sections]"
	# One line of text, as it reads.
	text=$(tr -s ' \n' '  ' <"$work/page")
	IFS=';' read -r -a claims <<<"$sizes;$statuses"
	for claim in "${claims[@]}"; do
		[[ $text == *"$claim"* ]] || problem "$page does not say \"$claim\""
	done
	says_windows_reader_gone "$text" ||
		problem "$page does not say that on Windows a gone reader gives \"$gone_message\" and status $gone_status"
	while IFS= read -r salt; do
		[[ $text == *" $salt"[\ .,]* ]] || problem "$page does not name $salt, which the table holds"
	done <<<"$names"
	# The messages that the diagnostics section lists, an item each.
	diagnostics=${sections#*,*,*,*,}
	listed=$(sed -n "/^\.Sh ${diagnostics%%,*}\$/,/^\.Sh /s/^\.It \"\(.*\)\"\$/\1/p" "$source_dir/$page")
	while IFS= read -r line; do problem "$line"; done < <(
		diff <(printf '%s\n' "$messages") <(printf '%s\n' "$listed") |
			sed -n "s|^< \(.*\)|$page does not list the program's message \"\1\"|p
				s|^> \(.*\)|$page lists \"\1\", which the program never writes|p"
	)
	# A word broken at a line's end whose joined form, with its hyphen,
	# the text at a width that breaks nothing does not hold.
	render "$page" 1000 | tr -s ' ' >"$work/whole"
	for width in {60..80}; do
		render "$page" "$width" | awk '
			prev != "" { split($1, w, /[^[:alpha:]]/); print prev "-" w[1] }
			{ prev = "" }
			/[[:alpha:]]-$/ { n = split($NF, p, /[^[:alpha:]-]/); prev = p[n]; sub(/-$/, "", prev) }
		' | while IFS= read -r joined; do
			grep -qF -- "$joined" "$work/whole" || echo "$joined"
		done >"$work/broken"
		[ ! -s "$work/broken" ] ||
			problem "$page, at $width columns, hyphenates $(paste -sd ' ' "$work/broken")"
	done
done
echo "documents: $failures problems"
((failures == 0))
