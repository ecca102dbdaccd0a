#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs hardening-check on PROGRAM, a build of the release's hardening,
# leaving out what this program cannot show: the stack protector and CET
# have nothing to find in it, and branch protection, which a newer
# hardening-check asks of every binary, exists on AArch64 alone. OPTIONS
# go to hardening-check before the program.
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
