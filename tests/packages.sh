#!/usr/bin/env bash
# Installs a release build tree and makes its .deb and .tar.gz; checks that
# the installed tree and each unpacked package hold the manual page and a program that prints the table.
# Usage: tests/packages.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
expected=$(cd "$(dirname "$0")" && pwd)/expected.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "packages: $*" >&2; exit 1; }

(cd "$build" && rm -f ./*.deb ./*.tar.gz && cpack >"$work/cpack.log" 2>&1) ||
	{ cat "$work/cpack.log" >&2; fail "cpack failed"; }

check() { # package, the root of its unpacked tree
	[ -f "$2/share/man/man1/salztabelle.1" ] || fail "$1 lacks the manual page"
	"$2/bin/salztabelle" >"$work/out" || fail "$1: the program failed"
	cmp "$expected" "$work/out" || fail "$1: the program's output is wrong"
	echo "$1: ok"
}

cmake --install "$build" --prefix "$work/install" >/dev/null
check "cmake --install" "$work/install"

deb=$(ls "$build"/salztabelle_*.deb)
dpkg-deb -x "$deb" "$work/deb"
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "$deb has no libc6 dependency"
check "$(basename "$deb")" "$work/deb/usr"

tgz=$(ls "$build"/salztabelle-*.tar.gz)
mkdir "$work/tgz"
tar -xzf "$tgz" -C "$work/tgz"
check "$(basename "$tgz")" "$(ls -d "$work"/tgz/*)"
