#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs hardening-check on PROGRAM, a build of the release's hardening,
# leaving out what this program cannot show. The stack protector puts a
# canary only into a function with an array or a local's address on its
# stack, and the program has none, so there is no __stack_chk_fail to
# find. CET: the objects are built with -fcf-protection and carry IBT and
# SHSTK, but Debian's C start-up files (crt1.o, crti.o) carry no such
# note, so the linker drops it from the program. Branch protection,
# which a newer hardening-check asks of every binary, exists on AArch64
# alone. OPTIONS go to hardening-check before the program.
# Usage: tests/hardening.sh [OPTIONS] PROGRAM
set -euo pipefail
shopt -s inherit_errexit
program=${*: -1}
options=(--nostackprotector --nocfprotection "${@:1:$#-1}")
help=$(hardening-check --help 2>&1 || true)
if [[ $help == *--nobranchprotection* && $(file -b "$program") != *aarch64* ]]; then
	options+=(--nobranchprotection)
fi
exec hardening-check "${options[@]}" "$program"
