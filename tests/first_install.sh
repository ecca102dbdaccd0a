#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a newcomer meets on a fresh Debian that has only the README's build
# line (g++ cmake make), or git too, as one who cloned the repository
# has: a platform's first configure names, in one message, every
# package its workflow lacks, spelt so that apt installs exactly it; that
# line, run once, is all its workflow needs to pass. One case for each
# kind of platform: the developer's, the native release (from either
# start), a cross architecture, Windows. The packages each must name
# are this test's own statement, as HACKING's table of workflows gives
# them. .ci/run runs
# each case in a fresh Debian 12 of its own, through .ci/in-debian.
# Usage: tests/first_install.sh CASE   (as root, in a fresh Debian)
#        tests/first_install.sh --list (its cases)
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C DEBIAN_FRONTEND=noninteractive
cd "$(dirname "$0")/.."
me=first_install fail_tag=FAIL
# shellcheck source=../cmake/helpers.sh
. cmake/helpers.sh

# case | its workflow | what the newcomer has | the packages its message
# must name | the architecture it adds
cases=(
	"dev|dev|g++ cmake make|strace mandoc groff-base locales libc-l10n valgrind|"
	"release|release|g++ cmake make|dpkg-dev rpm git strace libarchive-tools|"
	"release-with-git|release|g++ cmake make git|dpkg-dev rpm strace libarchive-tools|"
	"arm64|arm64|g++ cmake make|g++-aarch64-linux-gnu qemu-user dpkg-dev rpm git strace libarchive-tools libc6:arm64|arm64"
	"windows|windows|g++ cmake make|g++-mingw-w64-x86-64 wine wine64 zip unzip git libarchive-tools|"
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
IFS='|' read -r _ platform start want adds <<<"$entry"
read -r -a start <<<"$start"

make_work salztabelle-first-install
apt=(apt-get -q -o DPkg::Lock::Timeout=600)
{ "${apt[@]}" update && "${apt[@]}" install -y --no-install-recommends "${start[@]}"; } >"$work/apt" 2>&1 ||
	{ cat "$work/apt" >&2; fail "apt-get cannot install ${start[*]} (above)"; }
# A user answers apt's question; here apt is told the answer.
echo 'APT::Get::Assume-Yes "true";' >/etc/apt/apt.conf.d/90first-install
if cmake --preset "$platform" >"$work/configure" 2>&1; then
	fail "the configure of $platform passes on a system with only ${start[*]}"
fi
line=$(grep -E '^ +sudo .*apt-get install --no-install-recommends ' "$work/configure" || true)
(($(grep -c . <<<"$line") == 1)) || { cat "$work/configure" >&2; fail "$platform's configure gives no one install line (above)"; }
named=$(tr ' ' '\n' <<<"${line##*apt-get install --no-install-recommends }" | sort)
diff <(tr ' ' '\n' <<<"$want" | sort) <(echo "$named") >&2 ||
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
