#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what a packaging configure refuses of the environment,
# cmake/ReleaseEnvironment.cmake run alone on a list of the table's own
# or on the project's, in an environment that holds the row's settings
# and nothing else: each refusal on a line of its own, naming the
# variable, its value and its manual, under one heading; a line of the
# list without its manual refused as such; nothing refused where nothing
# is set. Needs cmake.
# Usage: tests/release_environment.sh
set -euo pipefail
shopt -s inherit_errexit
source_dir=$(cd "$(dirname "$0")/.." && pwd)
me=release_environment
# shellcheck source=../cmake/helpers.sh
. "$source_dir/cmake/helpers.sh"
make_work salztabelle-release-environment
printf '# a comment\nCPATH  gcc(1), ENVIRONMENT\nMAKEFILES  make(1)\n' >"$work/two"
printf 'CPATH  gcc(1), ENVIRONMENT\nLD_RUN_PATH\n' >"$work/unnamed"

# name | list (project: the project's) | settings | what it must print,
# joined by &&: a refusal, a line of its own; or "nothing" where it must
# pass
rows=(
	"nothing set|two||nothing"
	"a variable of the list|two|CPATH=/opt/include|    CPATH=\"/opt/include\" in the environment, which gcc(1), ENVIRONMENT names"
	"a variable set empty|two|MAKEFILES=|    MAKEFILES=\"\" in the environment, which make(1) names"
	"two at once, each on its line, under the heading|two|CPATH=a MAKEFILES=b|A release takes nothing from the builder but its preset; this configure has&&    CPATH=\"a\" in the environment, which gcc(1), ENVIRONMENT names&&    MAKEFILES=\"b\" in the environment, which make(1) names&&Unset these: what a compiler, its linker, make or CMake reads from the environment would shape the packages."
	"a variable that the list does not name|two|CUDA_HOME=/opt/cuda|nothing"
	"a preloaded library that writes nothing|two|LD_PRELOAD=libc.so.6|nothing"
	"a line without its manual|unnamed||$work/unnamed: not a variable and its manual: LD_RUN_PATH"
	"the project's list, an empty LD_RUN_PATH|project|LD_RUN_PATH=|    LD_RUN_PATH=\"\" in the environment, which ld(1), -rpath names"
)
failures=0
for row in "${rows[@]}"; do
	IFS='|' read -r name list settings want <<<"$row"
	definitions=()
	[ "$list" = project ] || definitions=("-Dsalztabelle_environment_list=$work/$list")
	read -r -a settings <<<"$settings"
	status=0
	env -i "PATH=$PATH" "${settings[@]}" cmake "${definitions[@]}" -P "$source_dir/cmake/ReleaseEnvironment.cmake" \
		>"$work/out" 2>&1 || status=$?
	problem=""
	if [ "$want" = nothing ]; then
		((status == 0)) && [ ! -s "$work/out" ] || problem="it refused: $(cat "$work/out")"
	elif ((status == 0)); then
		problem="it refused nothing"
	else
		# CMake keeps a line indented by four as it is, and fills the
		# others to its width.
		while IFS= read -r line; do
			if [[ $line == "    "* ]]; then
				grep -Fx -- "$line" "$work/out" >/dev/null || problem="no line \"$line\" in: $(cat "$work/out")"
			else
				tr -s ' \n' '  ' <"$work/out" | grep -F -- "$line" >/dev/null || problem="no \"$line\" in: $(cat "$work/out")"
			fi
		done <<<"${want//&&/$'\n'}"
	fi
	if [ -z "$problem" ]; then
		echo "ok   $name"
	else
		echo "FAIL $name: $problem"
		failures=$((failures + 1))
	fi
done
((failures == 0))
