#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that .ci/in-debian ends what it started, however it is ended:
# each row interrupts it by a signal, during its run inside or while it
# makes its base, hands it a damaged base, or a mirror without the suite
# (status 77, which .ci/run takes for a skip), and must see the status it
# names, and afterwards no process, mount or directory of the run's, and
# a cache that is whole or empty. The runs use a cache of their own, which
# starts from .ci/in-debian's (made first if there is none) and an
# mmdebstrap from tests/fakes that copies it: every signal is sent once
# the run says it has got where the row wants it, so that nothing rests
# on timing, and every wait has a bound.
# Usage: tests/in_debian.sh SUITE   (as root)
set -euo pipefail
shopt -s inherit_errexit nullglob
export LC_ALL=C

suite=${1:?usage: tests/in_debian.sh SUITE}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
me=in_debian fail_tag=FAIL
# shellcheck source=../cmake/helpers.sh
. "$source_dir/cmake/helpers.sh"
cache=/var/cache/salztabelle-ci
real_base=$cache/$suite.tar
make_work salztabelle-in-debian
run=""
cleanup() {
	# A run that this test gave up on ends with it.
	if [ -n "$run" ]; then
		kill -KILL -- "-$run" 2>/dev/null || true
		wait "$run" 2>/dev/null || true
	fi
}
# What marks this test's processes: the inner ones by their command line,
# every other by its TMPDIR, which lies in $work.
token=$(od -An -N6 -tu8 /dev/urandom | tr -d ' ')
bound=600

# name | what is done to it | the exit status it must give
cases=(
	"ctrl_c_during_the_run|INT while inside|130"
	"sigterm_during_the_run|TERM while inside|143"
	"hangup_during_the_run|HUP while inside|129"
	"a_damaged_base|damaged base|0"
	"sigterm_while_making_the_base|TERM while making the base|143"
	"a_suite_the_mirror_lacks|no suite on the mirror|77"
)

# A signal ignored where this test started (a background job of a
# non-interactive shell ignores SIGINT) cannot be trapped by the shell
# that in-debian is: it gets each back at its default, and this says so.
ignored=$(sed -n 's/^SigIgn:\t//p' /proc/$$/status)
for signal in HUP:1 INT:2 TERM:15; do
	if ((0x$ignored >> (${signal#*:} - 1) & 1)); then
		echo "in_debian: SIG${signal%:*} is ignored here; each run gets it back at its default"
	fi
done
# shellcheck disable=SC2016 # perl's own variables
default_signals=(perl -e '$SIG{$_} = "DEFAULT" for qw(HUP INT TERM); exec { $ARGV[0] } @ARGV or die "$ARGV[0]: $!\n"')

# The real base, made by in-debian itself where there is none yet, is
# copied while no run of in-debian makes it.
if ! [ -s "$real_base" ] || ! tar -tf "$real_base" >/dev/null 2>&1; then
	echo "in_debian: making $real_base first, by .ci/in-debian $suite -- true"
	timeout 1800 "$source_dir/.ci/in-debian" "$suite" -- true >"$work/making.log" 2>&1 ||
		{ cat "$work/making.log" >&2; fail "could not make $real_base"; }
fi
mkdir "$work/fakes" "$work/cache"
ln -s "$source_dir/tests/fakes/mmdebstrap" "$work/fakes/mmdebstrap"
base=$work/cache/$suite.tar
(
	flock 9
	cp "$real_base" "$work/whole.tar"
) 9>"$cache/$suite.lock"

# The processes of this test's runs, one line each.
leftovers() {
	processes_with "$token"
	processes_with "$work/"
}

# Waits, at most $bound seconds, until a path in directory $1 matches
# the pattern $2.
await() { # directory, pattern
	local waited=0 found
	while :; do
		# shellcheck disable=SC2206 # the pattern is meant
		found=("$1"/$2)
		[ ! -e "${found[0]-}" ] || return 0
		((waited++ < bound * 5)) || fail "$name: nothing at $1/$2 after $bound seconds"
		sleep 0.2
	done
}

# Waits, at most $bound seconds, until process $1, a child of this shell,
# has ended, and sets status to its exit status.
finish() { # pid
	local waited=0
	while [[ $(state "$1") == [^Z] ]]; do
		((waited++ < bound * 5)) || fail "$name: in-debian had not ended $bound seconds after its signal"
		sleep 0.2
	done
	status=0
	wait "$1" || status=$?
	run=""
}

for entry in "${cases[@]}"; do
	IFS='|' read -r name action want <<<"$entry"
	tmpdir=$work/$name
	mkdir "$tmpdir"
	rm -f "$base"
	case $action in
	"damaged base") head -c "$(($(stat -c %s "$work/whole.tar") / 2))" "$work/whole.tar" >"$base" ;;
	*" while inside") ln "$work/whole.tar" "$base" ;;
	esac
	inner=(bash -c "sleep $token & : >/work/ready && exec sleep $token")
	[ "$action" != "damaged base" ] || inner=(true)
	ready=()
	[ "$action" != "TERM while making the base" ] || ready=("FAKE_MMDEBSTRAP_READY=$work/$name.ready")
	[ "$action" != "no suite on the mirror" ] || ready=(FAKE_MMDEBSTRAP_MISSING=yes)
	# A job of its own, in its own process group, as at a terminal.
	set -m
	env "TMPDIR=$tmpdir" "PATH=$work/fakes:$PATH" "FAKE_MMDEBSTRAP_BASE=$work/whole.tar" "${ready[@]}" \
		"${default_signals[@]}" "$source_dir/.ci/in-debian" "$suite" --cache "$work/cache" \
		-- "${inner[@]}" >"$work/log" 2>&1 </dev/null &
	run=$!
	set +m
	case $action in
	*" while inside") await "$tmpdir" "salztabelle-$suite.*/work/ready" ;;
	*" while making the base") await "$work" "$name.ready" ;;
	esac
	# Ctrl-C reaches the whole process group.
	case $action in
	"INT while"*) kill -INT -- "-$run" ;;
	*" while "*) kill "-${action%% *}" "$run" ;;
	esac
	finish "$run"
	[ "$status" = "$want" ] || { cat "$work/log" >&2; fail "$name: exit status $status, expected $want"; }
	left=$(leftovers)
	[ -z "$left" ] || fail "$name: processes outlived the run:"$'\n'"$left"
	! findmnt -rn -o TARGET | grep -F "$tmpdir" || fail "$name: mounts outlived the run"
	left=$(find "$tmpdir" -mindepth 1 -maxdepth 1)
	[ -z "$left" ] || fail "$name: left $left"
	[ ! -e "$base.part" ] || fail "$name: left $base.part"
	case $action in
	"TERM while making the base" | "no suite on the mirror") [ ! -e "$base" ] || fail "$name: left a base, $base" ;;
	*) cmp -s "$base" "$work/whole.tar" || fail "$name: the base in the cache is not whole" ;;
	esac
	if [ "$action" = "damaged base" ]; then
		grep -q "is damaged; removing it and making it anew" "$work/log" || fail "$name: not named"
	fi
	if [ "$action" = "no suite on the mirror" ]; then
		grep -q "has no Debian $suite (any more)" "$work/log" || fail "$name: not named"
	fi
	echo "in_debian: ok: $name: status $status, nothing left"
done
