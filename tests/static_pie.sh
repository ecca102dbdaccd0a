#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that a static build is what it should be: a static PIE, which
# the system loads anywhere (ASLR), with read-only relocations bound at
# start-up. hardening-check counts every static PIE a shared library, so
# file(1) is the judge of the PIE.
# Usage: tests/static_pie.sh PROGRAM
set -euo pipefail
shopt -s inherit_errexit
program=$1
description=$(file -b "$program")
if [[ $description != *"static-pie linked"* ]]; then
	echo "not a static PIE: $description" >&2
	exit 1
fi
exec bash "$(dirname "$0")/hardening.sh" --nopie "$program"
