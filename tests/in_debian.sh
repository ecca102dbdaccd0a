#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that .ci/in-debian ends what it started, however it is ended:
# each row interrupts it by a signal, during its run inside or while it
# makes its base, or hands it a damaged base, and must see the status it
# names, and afterwards no process, mount or directory of the run's. It
# uses .ci/in-debian's own cache, and leaves it whole or absent.
# Usage: tests/in_debian.sh SUITE   (as root)
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C

suite=${1:?usage: tests/in_debian.sh SUITE}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
base=/var/cache/salztabelle-ci/$suite.tar
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A number no other process's command line holds.
token=$((4000000 + $$))

fail() {
	echo "in_debian: FAIL: $*" >&2
	exit 1
}

# name | what is done to it | the exit status it must give
cases=(
	"ctrl_c_during_the_run|INT while inside|130"
	"sigterm_during_the_run|TERM while inside|143"
	"hangup_during_the_run|HUP while inside|129"
	"a_damaged_base|damaged base|0"
	"sigterm_while_making_the_base|TERM while making the base|143"
)

# Waits, for a minute at most, until a process's command line holds $1.
await() { # pattern
	local waited=0
	until pgrep -f "$1" >/dev/null; do
		((waited++ < 600)) || fail "no process running $1 after a minute"
		sleep 0.1
	done
}

for entry in "${cases[@]}"; do
	IFS='|' read -r name action want <<<"$entry"
	tmpdir=$work/$name
	mkdir "$tmpdir"
	inner=(bash -c "sleep $token & exec sleep $token")
	case $action in
	"damaged base")
		[ -s "$base" ] || fail "no base to damage: $base"
		truncate -s "$(($(stat -c %s "$base") / 2))" "$base"
		inner=(true)
		;;
	"TERM while making the base") rm -f "$base" ;;
	esac
	# A job of its own, in its own process group, as at a terminal: a
	# shell's background job would ignore SIGINT.
	set -m
	TMPDIR=$tmpdir "$source_dir/.ci/in-debian" "$suite" -- "${inner[@]}" >"$work/log" 2>&1 &
	run=$!
	set +m
	case $action in
	*" while inside") await "^sleep $token$" ;;
	*" while making the base") await "mmdebstrap .*$suite" ;;
	esac
	# Ctrl-C reaches the whole process group.
	case $action in
	"INT while"*) kill -INT -- "-$run" ;;
	*" while "*) kill "-${action%% *}" "$run" ;;
	esac
	status=0
	wait "$run" || status=$?
	[ "$status" = "$want" ] || { cat "$work/log" >&2; fail "$name: exit status $status, expected $want"; }
	! pgrep -af "^sleep $token$|mmdebstrap .*$suite" || fail "$name: processes outlived the run"
	! findmnt -rn -o TARGET | grep -F "$tmpdir" || fail "$name: mounts outlived the run"
	left=$(find "$tmpdir" -mindepth 1 -maxdepth 1)
	[ -z "$left" ] || fail "$name: left $left"
	[ ! -e "$base.part" ] || fail "$name: left $base.part"
	if [ "$action" = "damaged base" ]; then
		grep -q "is damaged; removing it and making it anew" "$work/log" || fail "$name: not named"
		tar -tf "$base" >/dev/null || fail "$name: the base was not made anew"
	fi
	echo "in_debian: ok: $name: status $status, nothing left"
done
