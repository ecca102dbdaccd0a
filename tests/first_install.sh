#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a newcomer meets on a fresh Debian that has only the README's build
# line (g++ cmake make), or git too, as one who cloned the repository
# has: a platform's first configure names, in one message, every
# package its workflow lacks, spelt so that apt installs exactly it; that
# line, run once, is all its workflow needs to pass. One case for each
# kind of platform: the developer's, the native release (from either
# start), a cross architecture, each Windows one. The packages each must
# name are those that HACKING's table of workflows gives, less what the
# newcomer has: so the table is held to what a fresh Debian needs.
# .ci/run runs each case in a fresh Debian 12 of its own, through
# .ci/in-debian.
# Usage: tests/first_install.sh CASE   (as root, in a fresh Debian)
#        tests/first_install.sh --list (its cases)
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C DEBIAN_FRONTEND=noninteractive
cd "$(dirname "$0")/.."
me=first_install fail_tag=FAIL
# shellcheck source=../cmake/helpers.sh
. cmake/helpers.sh

# case | its workflow | what the newcomer has
cases=(
	"dev|dev|g++ cmake make"
	"release|release|g++ cmake make"
	"release-with-git|release|g++ cmake make git"
	"arm64|arm64|g++ cmake make"
	"windows|windows|g++ cmake make"
	"win32|win32|g++ cmake make"
)
case=${1:?usage: tests/first_install.sh CASE|--list}
if [ "$case" = --list ]; then
	printf '%s\n' "${cases[@]%%|*}"
	exit 0
fi
entry=""
for candidate in "${cases[@]}"; do
	[ "${candidate%%|*}" != "$case" ] || entry=$candidate
done
[ -n "$entry" ] || fail "no case $case"
IFS='|' read -r _ platform start <<<"$entry"
read -r -a start <<<"$start"

make_work salztabelle-first-install
apt=(apt-get -q -o DPkg::Lock::Timeout=600)
{ "${apt[@]}" update && "${apt[@]}" install -y --no-install-recommends "${start[@]}"; } >"$work/apt" 2>&1 ||
	{ cat "$work/apt" >&2; fail "apt-get cannot install ${start[*]} (above)"; }
# A user answers apt's question; here apt is told the answer.
echo 'APT::Get::Assume-Yes "true";' >/etc/apt/apt.conf.d/90first-install

# What the workflow needs, as its row of HACKING's table says, in its
# first code span, TRIPLET and ARCH standing for a cross platform's
# own, with rpm where it has an .rpm; and the architecture that the row
# says to add to dpkg.
needs=$(awk -F' [|] ' -v name="\`$platform\`" 'index($1, name) { sub(/ [|]$/, "", $3); print $3 }' HACKING.md)
[ -n "$needs" ] || fail "HACKING.md's table of workflows has no row for $platform"
[[ $needs != *TRIPLET* ]] || needs=${needs//TRIPLET/$(platform_fact . "$platform" triplet)}
[[ $needs != *ARCH* ]] || needs=${needs//ARCH/$(platform_fact . "$platform" architecture)}
rpm=""
[[ $needs != *"and \`rpm\` for an .rpm"* ]] || [ -z "$(platform_fact . "$platform" rpm)" ] || rpm=" rpm"
adds=""
[[ ! $needs =~ --add-architecture\ ([^ ]+) ]] || adds=${BASH_REMATCH[1]}
want=${needs#\`}
want=${want%%\`*}$rpm
want=$(tr ' ' '\n' <<<"$want" | grep -vxF -f <(printf '%s\n' "${start[@]}") | sort)
if cmake --preset "$platform" >"$work/configure" 2>&1; then
	fail "the configure of $platform passes on a system with only ${start[*]}"
fi
line=$(grep -E '^ +sudo .*apt-get install --no-install-recommends ' "$work/configure" || true)
(($(grep -c . <<<"$line") == 1)) || { cat "$work/configure" >&2; fail "$platform's configure gives no one install line (above)"; }
named=$(tr ' ' '\n' <<<"${line##*apt-get install --no-install-recommends }" | sort)
diff <(echo "$want") <(echo "$named") >&2 ||
	fail "$platform's configure names other packages than it needs (above: - not named, + named too)"
if [ -n "$adds" ] && [[ $line != *"dpkg --add-architecture $adds && "* ]]; then
	fail "$platform's install line does not add the architecture $adds: $line"
fi
line=${line#"${line%%[! ]*}"}
echo "first_install: $platform's configure names, in one line: $line"

# The line as a user runs it, as root here.
bash -c "${line//sudo /}" >"$work/install" 2>&1 || { cat "$work/install" >&2; fail "$platform's install line fails (above)"; }
cmake --workflow --preset "$platform" >"$work/workflow" 2>&1 ||
	{ tail -40 "$work/workflow" >&2; fail "the workflow $platform fails after its one round of installing (above)"; }
echo "first_install: ok: after that one line, the workflow $platform passes"
