// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// How a shell reports a death by signal: 128 plus the signal's number.
constexpr int killed_by = 128;

std::string read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), {}};
}

const std::string &expected_table()
{
	static const std::string table = read_file(EXPECTED_TABLE);
	return table;
}

// An empty file of our own, for the caller to remove.
std::string temp_file()
{
	std::string path = testing::TempDir() + "salztabelle-test-XXXXXX";
	int fd = mkstemp(path.data());
	EXPECT_GE(fd, 0) << "mkstemp " << path;
	close(fd);
	return path;
}

std::array<int, 2> make_pipe()
{
	std::array<int, 2> fds{-1, -1};
	EXPECT_EQ(pipe2(fds.data(), O_CLOEXEC), 0) << "pipe2";
	return fds;
}

std::string drain(int fd)
{
	std::string data;
	std::array<char, BUFSIZ> chunk{};
	ssize_t got = 0;
	while ((got = read(fd, chunk.data(), chunk.size())) > 0)
		data.append(chunk.data(), static_cast<size_t>(got));
	close(fd);
	return data;
}

enum class In { null, closed, silent_pipe };
// The ways stdout is connected that a shell cannot offer as well: a file
// whose system calls strace can fail, and a terminal.
enum class Out { pipe, file, terminal };
// A failure that strace injects into the first system call of its kind on
// stdout.
enum class Fault { none, write_eio, close_eio };

struct Invocation {
	std::vector<std::string> args{};
	// A command that runs the program, such as a tracer; the program's
	// path and arguments follow it.
	std::vector<std::string> wrapper{};
	bool empty_environment = false;
	In in = In::null;
	Out out = Out::pipe;
	Fault fault = Fault::none;
	// Whether setvbuf is made to do nothing, so that the program's
	// stream keeps the C library's own buffering.
	bool own_buffering = false;
};

struct Result {
	int status = -1; // the exit status, or killed_by + the signal
	std::string out;
	std::string err;
};

// What the child's standard streams are connected to, and the parent's
// ends of those connections.
struct Plumbing {
	posix_spawn_file_actions_t actions{};
	std::vector<int> child_ends; // closed in the parent after the spawn
	int silent_writer = -1;      // stdin's writer, held until the end
	int out_read = -1;
	std::string out_path; // of a file or a terminal
	bool out_is_file = false;
	int err_read = -1;
};

void plumb_stdin(Plumbing &plumbing, In in)
{
	switch (in) {
	case In::null:
		posix_spawn_file_actions_addopen(&plumbing.actions, 0,
						 "/dev/null", O_RDONLY, 0);
		break;
	case In::closed:
		posix_spawn_file_actions_addclose(&plumbing.actions, 0);
		break;
	case In::silent_pipe: {
		auto [reader, writer] = make_pipe();
		posix_spawn_file_actions_adddup2(&plumbing.actions, reader, 0);
		plumbing.child_ends.push_back(reader);
		plumbing.silent_writer = writer;
		break;
	}
	}
}

// A terminal that passes bytes as they are, without turning LF into CR LF,
// or -1 where the system has none to give.
int open_terminal(std::string &slave_path, int &slave)
{
	int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
	if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
		return -1;
	slave_path = ptsname(master);
	slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
	termios raw{};
	EXPECT_EQ(tcgetattr(slave, &raw), 0) << slave_path;
	cfmakeraw(&raw);
	EXPECT_EQ(tcsetattr(slave, TCSANOW, &raw), 0) << slave_path;
	return master;
}

bool have_terminal()
{
	std::string path;
	int slave = -1;
	int master = open_terminal(path, slave);
	close(slave);
	close(master);
	return master >= 0;
}

void plumb_stdout(Plumbing &plumbing, Out out)
{
	switch (out) {
	case Out::pipe: {
		auto [reader, writer] = make_pipe();
		posix_spawn_file_actions_adddup2(&plumbing.actions, writer, 1);
		plumbing.child_ends.push_back(writer);
		plumbing.out_read = reader;
		break;
	}
	case Out::file:
		plumbing.out_path = temp_file();
		plumbing.out_is_file = true;
		posix_spawn_file_actions_addopen(&plumbing.actions, 1,
						 plumbing.out_path.c_str(),
						 O_WRONLY, 0);
		break;
	case Out::terminal: {
		int slave = -1;
		plumbing.out_read = open_terminal(plumbing.out_path, slave);
		EXPECT_GE(plumbing.out_read, 0) << "no terminal";
		posix_spawn_file_actions_adddup2(&plumbing.actions, slave, 1);
		plumbing.child_ends.push_back(slave);
		break;
	}
	}
}

void plumb_stderr(Plumbing &plumbing)
{
	auto [reader, writer] = make_pipe();
	posix_spawn_file_actions_adddup2(&plumbing.actions, writer, 2);
	plumbing.child_ends.push_back(writer);
	plumbing.err_read = reader;
}

// strace, made to fail the first system call of a kind on stdout with EIO.
// LeakSanitizer, in a sanitizer build, cannot work under a tracer, and the
// sanitizer runtime would refuse a library preloaded before it.
std::vector<std::string> injector(const Invocation &how,
				  const std::string &out_path)
{
	std::string call = how.fault == Fault::write_eio ? "write" : "close";
	std::vector<std::string> command = {
	    STRACE, "-qq",
	    "-o",   "/dev/null",
	    "-P",   out_path,
	    "-e",   "trace=" + call,
	    "-e",   "inject=" + call + ":error=EIO:when=1",
	    "-E",   "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"};
	if (how.own_buffering) {
		command.emplace_back("-E");
		command.emplace_back(std::string("LD_PRELOAD=") +
				     KEEP_BUFFERING);
	}
	return command;
}

// The environment the program runs in: this one, without any library
// preloaded into the tests, such as libfaketime under reprotest, which may
// open files of its own in the program and so take a closed stdout's
// place.
std::vector<char *> &child_environment()
{
	static std::vector<char *> environment = [] {
		std::vector<char *> kept;
		for (char **entry = environ; *entry != nullptr; entry++) {
			if (!std::string_view(*entry).starts_with(
				"LD_PRELOAD="))
				kept.push_back(*entry);
		}
		kept.push_back(nullptr);
		return kept;
	}();
	return environment;
}

int wait_for(pid_t pid)
{
	int status = 0;
	if (waitpid(pid, &status, 0) != pid)
		return -1;
	if (WIFSIGNALED(status))
		return killed_by + WTERMSIG(status);
	return WEXITSTATUS(status);
}

Result run(const Invocation &how)
{
	// Whatever this process does with SIGPIPE, the program gets its
	// default.
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t defaults;
	sigemptyset(&defaults);
	sigaddset(&defaults, SIGPIPE);
	posix_spawnattr_setsigdefault(&attributes, &defaults);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

	Plumbing plumbing;
	posix_spawn_file_actions_init(&plumbing.actions);
	plumb_stdin(plumbing, how.in);
	plumb_stdout(plumbing, how.out);
	plumb_stderr(plumbing);

	std::vector<std::string> args = how.fault == Fault::none
					    ? how.wrapper
					    : injector(how, plumbing.out_path);
	const bool wrapped = !args.empty();
	args.emplace_back(wrapped ? SALZTABELLE_EXE : "salztabelle");
	args.insert(args.end(), how.args.begin(), how.args.end());
	std::vector<char *> argv(args.size() + 1, nullptr);
	std::transform(args.begin(), args.end(), argv.begin(),
		       [](std::string &arg) { return arg.data(); });
	std::array<char *, 1> no_environment{nullptr};
	const std::string path = wrapped ? args[0] : SALZTABELLE_EXE;

	pid_t pid = -1;
	int spawned = posix_spawn(
	    &pid, path.c_str(), &plumbing.actions, &attributes, argv.data(),
	    how.empty_environment ? no_environment.data()
				  : child_environment().data());
	posix_spawn_file_actions_destroy(&plumbing.actions);
	posix_spawnattr_destroy(&attributes);
	for (int fd : plumbing.child_ends)
		close(fd);

	Result result;
	EXPECT_EQ(spawned, 0) << "cannot start " << path;
	if (spawned == 0) {
		if (plumbing.out_read >= 0)
			result.out = drain(plumbing.out_read);
		result.err = drain(plumbing.err_read);
		result.status = wait_for(pid);
	}
	if (plumbing.silent_writer >= 0)
		close(plumbing.silent_writer);
	if (plumbing.out_is_file) {
		result.out = read_file(plumbing.out_path);
		unlink(plumbing.out_path.c_str());
	}
	return result;
}

// The fixture is the table as the program must print it; this keeps an
// edit to it from going unnoticed along with the same edit to the code.
TEST(Table, FixtureHasTheDocumentedGeometry)
{
	auto bars = [](const std::string &line) {
		std::vector<size_t> offsets;
		for (size_t at = line.find('|'); at != std::string::npos;
		     at = line.find('|', at + 1))
			offsets.push_back(at);
		return offsets;
	};
	const std::vector<size_t> header_bars = {14, 33, 52, 71, 90};
	const std::vector<size_t> base_bars = {15, 34, 53, 72, 91};

	std::istringstream table(expected_table());
	std::string line;
	ASSERT_TRUE(std::getline(table, line));
	EXPECT_EQ(line.size(), 91U);
	EXPECT_EQ(bars(line), header_bars);
	for (int i = 0; i < 3; i++) {
		ASSERT_TRUE(std::getline(table, line));
		EXPECT_EQ(line.size(), 92U) << "base line " << i;
		EXPECT_EQ(bars(line), base_bars) << "base line " << i;
	}
	EXPECT_FALSE(std::getline(table, line)) << "a fifth line";
	EXPECT_EQ(expected_table().size(), 371U);
	EXPECT_EQ(expected_table().back(), '\n');
}

// What a test needs that this builder may not offer: a terminal, and
// ptrace for strace. Empty where it has them; otherwise the test says so
// and skips. A missing strace cannot come this far: configuring fails
// without it.
std::string unavailable(bool needs_terminal)
{
	static const bool traced = [] {
		Result result =
		    run({.wrapper = {STRACE, "-qq", "-o", "/dev/null", "-E",
				     "ASAN_OPTIONS=detect_leaks=0"}});
		return result.status == 0;
	}();
	if (needs_terminal && !have_terminal())
		return "no pseudo-terminal can be opened here";
	if (!traced)
		return "strace cannot trace here: ptrace is not permitted";
	return "";
}

// How stdout is connected is the shell table's to check; these are the
// other inputs the program must ignore.
TEST(Table, OutputIsTheFixtureHoweverItRuns)
{
	struct Case {
		const char *name;
		Invocation how;
	};
	const std::vector<Case> cases = {
	    // Options, an empty one, bytes that are not UTF-8, and a
	    // format that would crash a printf given it.
	    {"arguments of every kind",
	     {.args = {"--help", "-", "", "\xff\xfe\xc3(", "%s%n"}}},
	    {"an empty environment", {.empty_environment = true}},
	    {"stdin closed", {.in = In::closed}},
	    // A program that read stdin would wait here for ever.
	    {"stdin a pipe that never delivers", {.in = In::silent_pipe}},
	};
	for (const Case &test : cases) {
		Result result = run(test.how);
		EXPECT_EQ(expected_table(), result.out) << test.name;
		EXPECT_EQ(result.status, 0) << test.name;
		EXPECT_EQ(result.err, "") << test.name;
	}
}

// The table must leave in one write(2) on every kind of stdout: a terminal
// would otherwise get it line by line, and runs sharing a pipe could mix.
TEST(Table, OneWriteWhateverStdoutIs)
{
	if (std::string why = unavailable(true); !why.empty())
		GTEST_SKIP() << why;
	const std::vector<std::pair<const char *, Out>> outputs = {
	    {"file", Out::file},
	    {"pipe", Out::pipe},
	    {"terminal", Out::terminal}};
	for (const auto &[name, out] : outputs) {
		std::string log = temp_file();
		Result result =
		    run({.wrapper = {STRACE, "-qq", "-e", "trace=write", "-o",
				     log, "-E", "ASAN_OPTIONS=detect_leaks=0"},
			 .out = out});
		std::string trace = read_file(log);
		unlink(log.c_str());
		EXPECT_EQ(expected_table(), result.out) << name;
		EXPECT_EQ(result.status, 0) << name;
		EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 1)
		    << name << ":\n"
		    << trace;
		EXPECT_TRUE(trace.starts_with("write(1,") &&
			    trace.ends_with(") = 371\n"))
		    << name << ":\n"
		    << trace;
	}
}

struct Loss {
	// The name of the case, read by the name generator below.
	// cppcheck-suppress unusedStructMember
	const char *name;
	Invocation how;
};

class LostOutput : public testing::TestWithParam<Loss> {};

// A write or a close that fails is reported, whichever it is and however
// the stream buffers: one line on stderr, with the error, and status 1.
// The shell table has the failures that need no tracer.
TEST_P(LostOutput, IsReportedWithStatus1)
{
	const Loss &loss = GetParam();
	if (std::string why = unavailable(loss.how.out == Out::terminal);
	    !why.empty())
		GTEST_SKIP() << why;
	Result result = run(loss.how);
	EXPECT_EQ(result.status, 1);
	EXPECT_EQ(result.err, "salztabelle: write error: Input/output error\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, LostOutput,
    testing::Values(
	Loss{"write_fails", {.out = Out::file, .fault = Fault::write_eio}},
	Loss{"close_fails", {.out = Out::file, .fault = Fault::close_eio}},
	// A terminal, with the C library's buffering, gets a write per
	// line: the first is lost, and the three after it succeed.
	Loss{"first_of_four_writes_fails",
	     {.out = Out::terminal,
	      .fault = Fault::write_eio,
	      .own_buffering = true}}),
    [](const testing::TestParamInfo<Loss> &case_info) {
	    return std::string(case_info.param.name);
    });

TEST(Table, ConcurrentRunsIntoOnePipeNeverInterleave)
{
	constexpr int runs = 64;
	auto [reader, writer] = make_pipe();
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, writer, 1);
	std::string name = "salztabelle";
	std::array<char *, 2> argv{name.data(), nullptr};
	std::vector<pid_t> pids;
	for (int i = 0; i < runs; i++) {
		pid_t pid = -1;
		EXPECT_EQ(posix_spawn(&pid, SALZTABELLE_EXE, &actions, nullptr,
				      argv.data(), child_environment().data()),
			  0);
		pids.push_back(pid);
	}
	posix_spawn_file_actions_destroy(&actions);
	close(writer);
	std::string all = drain(reader);
	for (pid_t pid : pids)
		EXPECT_EQ(wait_for(pid), 0);

	const std::string &table = expected_table();
	ASSERT_EQ(all.size(), runs * table.size());
	for (size_t at = 0; at < all.size(); at += table.size()) {
		ASSERT_EQ(table, all.substr(at, table.size()))
		    << "the table at byte " << at;
	}
}

} // namespace
