# SPDX-License-Identifier: MIT
# The shell helpers that the release, CI, the benchmark and the tests
# share, as coreutils' tests share tests/init.sh. A script sets `me`, the
# name that starts each of its lines (a test sets fail_tag=FAIL too,
# which follows it on a failure's line), and sources this after its
# set -euo pipefail. On every exit, the script's own `cleanup`, where it
# defines one, runs, and then its private files are removed; a
# signal ends it with 128 plus the signal's number, as a shell that the
# signal ended would report. The fakes in tests/fakes source nothing:
# each stands in for one tool, wherever a test links it.

# A failure: one line on stderr, status 1.
fail() {
	echo "$me: ${fail_tag:+$fail_tag: }$*" >&2
	exit 1
}

# What cannot be checked here: one line, status 77, ctest's skip.
skip() {
	echo "$me: skip: $*"
	exit 77
}

# A failure of one row among many, which the script counts in failures
# and sums up at its end.
failures=0
problem() {
	echo "$me: FAIL: $*"
	failures=$((failures + 1))
}

# Fails, naming them in one line that installs them, unless every
# program is here: each given as PROGRAM=PACKAGE, the Debian package that
# brings it. A missing tool is named before anything can fail for want of it.
require_tools() { # program=package...
	local given missing=()
	for given in "$@"; do
		command -v "${given%%=*}" >/dev/null || [[ " ${missing[*]} " == *" ${given#*=} "* ]] ||
			missing+=("${given#*=}")
	done
	((${#missing[@]} == 0)) ||
		fail "this needs ${missing[*]}, which this machine lacks; to install: sudo apt-get install --no-install-recommends ${missing[*]}"
}

removed_at_exit=()
leave() {
	# A child of this shell that a signal ends before it has become the
	# command it was forked for runs this too: only this shell cleans up.
	[ "$BASHPID" = "$$" ] || return 0
	# A second signal, or one that end_parts sends again, cannot cut
	# the clean-up short.
	trap '' HUP INT TERM
	end_parts
	if declare -F cleanup >/dev/null; then cleanup || true; fi
	((${#removed_at_exit[@]} == 0)) || rm -rf -- "${removed_at_exit[@]}"
}
trap leave EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Makes the script's private directory, work, in TMPDIR, which must be
# absolute: a relative one moves with every cd, and rpm takes it as the
# root of its database.
make_work() { # name
	local tmp=${TMPDIR:-/tmp}
	[[ $tmp == /* ]] || fail "TMPDIR is $tmp, a relative path; give an absolute one"
	work=$(mktemp -d "$tmp/$1.XXXXXX") || fail "cannot make a directory in TMPDIR $tmp"
	removed_at_exit+=("$work")
}
# A further path of the script's own, removed on every exit.
remove_at_exit() { # path
	removed_at_exit+=("$1")
}

# Runs the script again in an environment of its own: no variable of the
# caller's (TAR_OPTIONS, CXXFLAGS, CDPATH, LD_PRELOAD, GIT_DIR and the
# like) reaches it or the tools it runs, but PATH and the ones named,
# where they are set. The C locale makes character tests, sorting and
# messages the same whatever the caller's: in a Turkish one, [A-Za-z]
# holds no i.
own_environment() { # variable... -- the script's arguments
	local kept=()
	[ "${SALZTABELLE_OWN_ENVIRONMENT-}" != "$0" ] || return 0
	while [ "$1" != -- ]; do
		[ -z "${!1+set}" ] || kept+=("$1=${!1}")
		shift
	done
	shift
	exec env -i "PATH=$PATH" "${kept[@]}" LC_ALL=C "SALZTABELLE_OWN_ENVIRONMENT=$0" bash "$0" "$@"
}

# Runs parts side by side: each a command of one word (a function, say),
# in a process group of its own, so that it and all it starts can be
# ended together, with its output in DIR/PART.log, shown whole when it
# ends, so that no two parts' lines mix. The first to fail ends the
# others, and fails naming it; whatever ends the script ends every part
# first (leave). --one-at-a-time runs each after the one before.
declare -A part_of=() part_started=()
side_by_side() { # [--one-at-a-time] DIR PART...
	# Each part sees these, as a function sees its caller's locals: their
	# names are none that a part may use.
	local one_at_a_time=no parts_directory part_name
	if [ "$1" = --one-at-a-time ]; then
		one_at_a_time=yes
		shift
	fi
	parts_directory=$1
	shift
	for part_name in "$@"; do
		# Job control gives the part a group of its own; a subshell has
		# none, so whatever the part starts stays in that group.
		set -m
		"$part_name" >"$parts_directory/$part_name.log" 2>&1 </dev/null &
		set +m
		part_of[$!]=$part_name part_started[$!]=$SECONDS
		echo "$me: $part_name started"
		[ "$one_at_a_time" = no ] || await_part "$parts_directory"
	done
	while ((${#part_of[@]})); do await_part "$parts_directory"; done
}
await_part() { # DIR
	local pid status=0 part took
	wait -n -p pid "${!part_of[@]}" || status=$?
	part=${part_of[$pid]} took=$((SECONDS - ${part_started[$pid]}))
	unset "part_of[$pid]" "part_started[$pid]"
	if ((status != 0)); then
		end_parts
		printf '\n=== %s, which failed: its output\n' "$part"
		cat "$1/$part.log"
		fail "$part failed with status $status after $took s (its output is above); the parts still running were ended"
	fi
	printf '\n=== %s passed in %s s: its output\n' "$part" "$took"
	cat "$1/$part.log"
}
# Ends every part still running, each with all it started, and waits for
# them.
end_parts() {
	local pid
	end_groups "${!part_of[@]}"
	for pid in "${!part_of[@]}"; do echo "$me: ${part_of[$pid]} was ended"; done
	part_of=()
}
# Ends process groups, each led by a child of this shell, and waits until
# no member of any is left: a leader's end says nothing of the rest. A
# TERM lets each clean up after itself (a run in a clean Debian unmounts
# and removes its root) for five minutes before a KILL. The TERM goes
# again each second: a process that was being forked as the first came,
# with TERM blocked, as bash forks, is not ended by it.
end_groups() { # leader...
	local pid waited
	for pid; do kill -TERM -- "-$pid" 2>/dev/null || true; done
	for pid; do
		wait "$pid" 2>/dev/null || true
		for ((waited = 1; waited <= 3000; waited++)); do
			group_alive "$pid" || break
			((waited % 10)) || kill -TERM -- "-$pid" 2>/dev/null || true
			sleep 0.1
		done
		kill -KILL -- "-$pid" 2>/dev/null || true
	done
}

# How parts fit on a disk that has FREE GB, each given as PART=GB, what
# it needs at its peak; the first keeps what it wrote when it ends. Side
# by side, they need their sum; one at a time, the first's and the most
# of the others'. Prints "side by side", or that they run one at a time
# and why; fails, saying so, where even that does not fit.
parts_fit() { # free GB, where the parts write, part=GB...
	local free=$1 where=$2 given sum=0 most=0
	shift 2
	for given in "$@"; do sum=$((sum + ${given#*=})); done
	for given in "${@:2}"; do ((${given#*=} <= most)) || most=${given#*=}; done
	most=$((most + ${1#*=}))
	if ((free >= sum)); then
		echo "side by side"
	elif ((free >= most)); then
		echo "the disk has $free GB free where $where, not the $sum GB that the parts need side by side: they run one at a time"
	else
		fail "the disk has $free GB free where $where, and the parts need $most GB even one at a time"
	fi
}

# Whether a process group has a member that has not ended. One that has
# ended stays a zombie until its parent reaps it, which an orphan's
# parent, the first process of a PID namespace, need not do soon.
group_alive() { # process group
	local stat fields
	for stat in /proc/[0-9]*/stat; do
		# A process that ended since the glob is no member.
		{ read -r stat <"$stat"; } 2>/dev/null || continue
		read -r -a fields <<<"${stat##*) }"
		[ "${fields[2]}" != "$1" ] || [ "${fields[0]}" = Z ] || return 0
	done
	return 1
}

# A value of a build tree's CMake cache, whatever its type.
cache_value() { # build tree, variable
	sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

# A value of what a release step's package/made says the packages were
# made of, a line key=value each.
made_value() { # package/made, key
	sed -n "s/^$2=//p" "$1"
}

# A process by its number and its start time, which together name it
# for good; nothing for one that has ended, or for what names none.
stamp() { # pid
	local stat fields
	[[ $1 =~ ^[1-9][0-9]*$ ]] || return 0
	stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
	read -r -a fields <<<"${stat##*) }"
	echo "$1 ${fields[19]}"
}

# A process's parent, its state, its command line: nothing for one that
# has ended.
parent() { # pid
	local stat fields
	stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
	read -r -a fields <<<"${stat##*) }"
	echo "${fields[1]}"
}
state() { # pid
	local stat
	stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
	stat=${stat##*) }
	echo "${stat%% *}"
}
command_line() { # pid
	tr '\0' ' ' 2>/dev/null <"/proc/$1/cmdline" || true
}

# The processes whose command line, environment or working directory
# holds the text, one line each: the number and the command line. A
# process may end while it is read; the shell reads its files itself,
# since a walk that started a program for each process would take long.
processes_with() { # text
	local process words=() variables=() where
	for process in /proc/[0-9]*; do
		{ mapfile -t -d '' words <"$process/cmdline" && mapfile -t -d '' variables <"$process/environ"; } 2>/dev/null ||
			continue
		where=$(readlink "$process/cwd" 2>/dev/null || true)
		if [[ " ${words[*]} ${variables[*]} " == *"$1"* || $where == "$1"* ]]; then
			echo "${process#/proc/} $(command_line "${process#/proc/}")"
		fi
	done
}

# The Debian release that an os-release file describes, as the presets
# name it: its number, or unstable, which has none; "no Debian" for a
# system that is not Debian.
debian_release() { # os-release file
	local line id="" version="" pretty=""
	while IFS= read -r line; do
		case $line in
		ID=*) id=${line#ID=} ;;
		VERSION_ID=*) version=${line#VERSION_ID=} ;;
		PRETTY_NAME=*) pretty=${line#PRETTY_NAME=} ;;
		esac
	done <"${1:-/etc/os-release}"
	id=${id//\"/} version=${version//\"/} pretty=${pretty//\"/}
	if [ "$id" != debian ]; then
		echo "no Debian"
	elif [ -n "$version" ]; then
		echo "$version"
	elif [[ $pretty == */sid ]]; then
		echo unstable
	else
		echo "no Debian"
	fi
}

# The architectures that the Debian archives in apt's lists release, as
# their Release files' Architectures fields say, a line each: another
# origin's archive (a vendor's, say) releases nothing of Debian's.
archive_architectures() { # apt's lists directory
	local releases
	releases=("${1:-/var/lib/apt/lists}"/*Release)
	[ -f "${releases[0]}" ] || return 0
	sed -s -n '/^Origin: Debian$/,/^Architectures: /s/^Architectures: //p' "${releases[@]}" | tr ' ' '\n' | sort -u |
		sed '/^$/d'
}

# Whether a list of Debian releases, as a preset gives them
# (12;13;unstable), holds the release.
holds_release() { # releases, release
	[[ ";$1;" == *";$2;"* ]]
}

# Where the presets and a Debian release's archive disagree on which
# architectures the release releases: a line each. Each architecture is
# given with its presets' releases, ARCHITECTURE=12;13;unstable.
releases_disagree() { # release, the archive's architectures (a line each), architecture=releases...
	local release=$1 archive=$2 given architecture released listed
	shift 2
	for given in "$@"; do
		architecture=${given%%=*} released=no listed=no
		! holds_release "${given#*=}" "$release" || released=yes
		[[ $'\n'$archive$'\n' != *$'\n'"$architecture"$'\n'* ]] || listed=yes
		[ "$released" != "$listed" ] || continue
		if [ "$released" = yes ]; then
			echo "the preset of $architecture says that Debian $release releases it; its archive's Release files do not list it"
		else
			echo "the preset of $architecture says that Debian $release does not release it; its archive's Release files list it"
		fi
	done
}

# Every platform, a row each, as its configure preset holds its facts:
#   preset|architecture|triplet|rpm architecture|machine|qemu|kernel|zip label|packaged|compiler package|emulator packages|
#   released in|built in
# A platform's preset is a configure preset that names its program's
# machine and is no developer's build; CMake itself reads the presets,
# their inheritance and their macros. The architecture is Debian's name,
# the machine what program_machine says of its program, the kernel the
# oldest Linux its programs run on, packaged "packaged" or "tested
# only", and the packages those of a Windows platform's compiler and
# Wine, the latter split by ";". Released in names the Debian releases
# that release a Linux architecture, built in those whose cross compiler
# and qemu-user build and run it, each as debian_release names them,
# split by ";". A fact the platform lacks is empty.
platforms() { # source dir
	local preset presets facts fact row value
	presets=$("${CMAKE:-cmake}" -S "$1" --list-presets | sed -n 's/^  "\([^"]*\)".*/\1/p') ||
		fail "cmake cannot read the presets of $1 (above)"
	while read -r preset; do
		# CMake 4 lists a preset's variables at the verbose log level alone.
		facts=$("${CMAKE:-cmake}" -S "$1" --preset "$preset" -N --log-level=VERBOSE |
			sed '/^Preset environment variables:/,$d')
		[[ $facts == *' SALZTABELLE_MACHINE="'* && $facts != *' SALZTABELLE_DEVELOPER_MODE="ON"'* ]] || continue
		row=$preset
		for fact in ARCHITECTURE TRIPLET RPM_ARCHITECTURE MACHINE QEMU KERNEL ZIP_LABEL PACKAGING COMPILER_PACKAGE \
			EMULATOR_PACKAGES RELEASED_IN BUILT_IN; do
			value=$(sed -n "s/^  SALZTABELLE_$fact\(:[A-Z]*\)\{0,1\}=\"\(.*\)\"$/\2/p" <<<"$facts")
			if [ "$fact" = PACKAGING ]; then
				if [ "$value" = ON ]; then value=packaged; else value="tested only"; fi
			fi
			row+="|$value"
		done
		echo "$row"
	done <<<"$presets"
}

# One fact of the platform that a Debian architecture or a preset names,
# by its field's name in the rows above; it fails for a platform that no
# preset names.
platform_fact() { # source dir, architecture or preset, field
	local fields=(preset architecture triplet rpm machine qemu kernel zip packaged compiler emulators released built) rows
	local row values index
	for index in "${!fields[@]}"; do [ "${fields[index]}" != "$3" ] || break; done
	[ "${fields[index]}" = "$3" ] || fail "a platform has no fact $3"
	rows=$(platforms "$1")
	while IFS= read -r row; do
		IFS='|' read -r -a values <<<"$row|"
		if [ "${values[1]}" = "$2" ] || [ "${values[0]}" = "$2" ]; then
			echo "${values[index]}"
			return
		fi
	done <<<"$rows"
	fail "no platform's preset names $2"
}

# A program's machine, in the words of the platforms' presets: the ELF
# class, byte order and machine number ("ELF64 little 183"), and an ARM
# program's float ABI after them ("ELF32 little 40 hard-float"); "PE"
# and the machine number for a Windows one ("PE 34404"); "no program"
# for anything else. readelf reads the ELF header; the machine is read as
# its number, which readelf names in words that change with its version.
program_machine() { # program
	local header class order octets machine abi="" offset
	if header=$(readelf -h "$1" 2>/dev/null); then
		class=$(sed -n 's/^ *Class: *//p' <<<"$header")
		order=$(sed -n 's/^ *Data: .*, \([a-z]*\) endian$/\1/p' <<<"$header")
		read -r -a octets <<<"$(od -An -tu1 -j18 -N2 -v "$1")"
		if [ "$order" = big ]; then
			machine=$((256 * octets[0] + octets[1]))
		else
			machine=$((octets[0] + 256 * octets[1]))
		fi
		case $header in
		*"hard-float ABI"*) abi=" hard-float" ;;
		*"soft-float ABI"*) abi=" soft-float" ;;
		esac
		echo "$class $order $machine$abi"
		return
	fi
	# A PE program: its header's offset at 0x3c, little-endian, as every
	# field here; the machine follows the signature PE\0\0.
	read -r -a octets <<<"$(od -An -tu1 -j60 -N4 -v "$1" 2>/dev/null | tr -s ' \n' '  ')"
	((${#octets[@]} == 4)) || { echo "no program" && return; }
	offset=$((octets[0] + 256 * octets[1] + 65536 * octets[2] + 16777216 * octets[3]))
	read -r -a octets <<<"$(od -An -tu1 -j"$offset" -N6 -v "$1" 2>/dev/null | tr -s ' \n' '  ')"
	[ "${octets[*]:0:4}" = "80 69 0 0" ] || { echo "no program" && return; }
	echo "PE $((octets[4] + 256 * octets[5]))"
}

# The platform whose programs are of a machine, by its name: Debian's
# architecture, or a Windows preset's; nothing where none is.
machine_platform() { # source dir, machine
	local rows preset architecture machine
	rows=$(platforms "$1")
	while IFS='|' read -r preset architecture _ _ machine _; do
		[ "$machine" != "$2" ] || echo "${architecture:-$preset}"
	done <<<"$rows"
}
# A machine, for a message: its platform's name, the machine after it.
machine_name() { # source dir, machine
	local name
	name=$(machine_platform "$1" "$2")
	echo "${name:+$name (}$2${name:+)}"
}

# A section of the README, its lines joined by blanks: Platforms states
# what each platform needs, Install what each kind of package needs.
readme_section() { # source dir, heading
	sed -n "/^## $2\$/,/^## /p" "$1/README.md" | tr -s ' \n' '  '
}
readme_platforms() { # source dir
	readme_section "$1" Platforms
}

# The highest version of glibc that a program needs.
glibc_needed() { # program
	readelf -V "$1" | sed -n 's/.*Name: GLIBC_\([0-9.]*\).*/\1/p' | sort -V | tail -n 1
}

# What the README says each Linux file needs, shown under a glibc older
# than the one that a .deb needs: a binary tarball's static program
# prints the table, where the .deb's program stops, naming the version
# that the .deb depends on. Each runs through the emulator, if one is
# given; the first line of what the .deb's said is printed.
older_glibc_shows() { # table, the tarball's program, the .deb's program, the version it needs, a directory, emulator...
	local table=$1 tarball=$2 deb=$3 needs=$4 dir=$5 status=0
	shift 5
	"$@" "$tarball" >"$dir/out" 2>"$dir/err" || status=$?
	if ((status != 0)) || ! cmp -s "$table" "$dir/out"; then
		cat "$dir/err" >&2
		fail "the binary tarball's program $tarball does not print the table (status $status)"
	fi
	"$@" "$deb" >"$dir/out" 2>"$dir/err" || status=$?
	if ((status == 0)) || ! grep -qF "version \`GLIBC_$needs' not found" "$dir/err"; then
		cat "$dir/err" >&2
		fail "the .deb's program $deb does not say that GLIBC_$needs is missing (status $status)"
	fi
	head -n 1 "$dir/err"
}

# What readelf shows of how a program is linked and hardened, as words
# between blanks: loader (it names one), library (it needs one), relro,
# now (it binds at start-up), pie (position-independent), fixed (at fixed
# addresses), dynamic (it has a dynamic section).
linking() { # program
	local headers words=" "
	headers=$(readelf -lhdW "$1") || return
	if grep -q '^ *INTERP ' <<<"$headers"; then words+="loader "; fi
	if grep -q '(NEEDED)' <<<"$headers"; then words+="library "; fi
	if grep -q '^ *GNU_RELRO ' <<<"$headers"; then words+="relro "; fi
	if grep -Eq '\(FLAGS(_1)?\).*[ _]NOW' <<<"$headers"; then words+="now "; fi
	if grep -Eq '^ *Type: +DYN ' <<<"$headers"; then words+="pie "; fi
	if grep -Eq '^ *Type: +EXEC ' <<<"$headers"; then words+="fixed "; fi
	if grep -q '^ *DYNAMIC ' <<<"$headers"; then words+="dynamic "; fi
	echo "$words"
}

# A sums file lists each file once, in the order given, with the sum that
# a second tool, CMake's own, finds: a sha256sum that lies or stops early
# cannot vouch for itself.
check_sums() { # cmake, sums file, files...
	local file
	cmp -s "$2" <(for file in "${@:3}"; do "$1" -E sha256sum "$file"; done) ||
		fail "sha256sum does not list the sums of ${*:3} as cmake -E sha256sum finds them"
}

# Sets the array wine to the environment that a Wine of the script's own
# runs in, its prefix in a directory of the script's, with the settings
# of wine.env beside this file. Wine 10 aborts where TMPDIR is set.
wine_environment() { # prefix
	local setting
	wine=(env -u TMPDIR "WINEPREFIX=$1")
	while read -r setting; do
		if [[ $setting == [A-Z]*=* ]]; then wine+=("$setting"); fi
	done <"$(dirname "${BASH_SOURCE[0]}")/wine.env"
}
