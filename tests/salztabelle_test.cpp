// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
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
enum class Out { pipe, file, terminal, dev_full, closed, broken_pipe };
// A failure that strace injects into a system call on stdout, a file.
enum class Fault { none, write_eio, close_eio };

struct Invocation {
	std::vector<std::string> args{};
	// A command that runs the program, such as a tracer; the program's
	// path and arguments follow it.
	std::vector<std::string> wrapper{};
	bool empty_environment = false;
	In in = In::null;
	Out out = Out::pipe;
	// Whether SIGPIPE reaches the program ignored, as some shells and
	// service managers hand it on; otherwise it has its default action.
	bool sigpipe_ignored = false;
	Fault fault = Fault::none;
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
	std::string out_file;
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

void plumb_stdout(Plumbing &plumbing, Out out)
{
	switch (out) {
	case Out::pipe:
	case Out::broken_pipe: {
		auto [reader, writer] = make_pipe();
		posix_spawn_file_actions_adddup2(&plumbing.actions, writer, 1);
		plumbing.child_ends.push_back(writer);
		if (out == Out::broken_pipe) {
			close(reader);
		} else {
			plumbing.out_read = reader;
		}
		break;
	}
	case Out::file:
		plumbing.out_file = temp_file();
		posix_spawn_file_actions_addopen(&plumbing.actions, 1,
						 plumbing.out_file.c_str(),
						 O_WRONLY, 0);
		break;
	case Out::terminal: {
		int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
		EXPECT_GE(master, 0) << "posix_openpt";
		EXPECT_EQ(grantpt(master), 0);
		EXPECT_EQ(unlockpt(master), 0);
		posix_spawn_file_actions_addopen(&plumbing.actions, 1,
						 ptsname(master),
						 O_WRONLY | O_NOCTTY, 0);
		plumbing.out_read = master;
		break;
	}
	case Out::dev_full:
		posix_spawn_file_actions_addopen(&plumbing.actions, 1,
						 "/dev/full", O_WRONLY, 0);
		break;
	case Out::closed:
		posix_spawn_file_actions_addclose(&plumbing.actions, 1);
		break;
	}
}

void plumb_stderr(Plumbing &plumbing)
{
	auto [reader, writer] = make_pipe();
	posix_spawn_file_actions_adddup2(&plumbing.actions, writer, 2);
	plumbing.child_ends.push_back(writer);
	plumbing.err_read = reader;
}

// strace, made to fail the one system call on the output file with EIO.
// LeakSanitizer, in a sanitizer build, cannot work under a tracer.
std::vector<std::string> injector(Fault fault, const std::string &file)
{
	std::string call = fault == Fault::write_eio ? "write" : "close";
	return {STRACE, "-qq",
		"-o",   "/dev/null",
		"-P",   file,
		"-e",   "trace=" + call,
		"-e",   "inject=" + call + ":error=EIO",
		"-E",   "ASAN_OPTIONS=detect_leaks=0"};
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
	// Ignored here so that a run with SIGPIPE ignored inherits it; the
	// others get the default back through the spawn attributes.
	EXPECT_NE(std::signal(SIGPIPE, SIG_IGN), SIG_ERR);
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t defaults;
	sigemptyset(&defaults);
	if (!how.sigpipe_ignored)
		sigaddset(&defaults, SIGPIPE);
	posix_spawnattr_setsigdefault(&attributes, &defaults);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

	Plumbing plumbing;
	posix_spawn_file_actions_init(&plumbing.actions);
	plumb_stdin(plumbing, how.in);
	plumb_stdout(plumbing, how.out);
	plumb_stderr(plumbing);

	std::vector<std::string> args =
	    how.fault == Fault::none ? how.wrapper
				     : injector(how.fault, plumbing.out_file);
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
	    how.empty_environment ? no_environment.data() : environ);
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
	if (!plumbing.out_file.empty()) {
		result.out = read_file(plumbing.out_file);
		unlink(plumbing.out_file.c_str());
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

TEST(Table, OutputIsTheFixtureHoweverItRuns)
{
	struct Case {
		const char *name;
		Invocation how;
	};
	const std::vector<Case> cases = {
	    {"stdout a pipe", {}},
	    {"stdout a file", {.out = Out::file}},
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
	if (std::string(STRACE).empty())
		GTEST_SKIP() << "strace is not installed";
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
	const char *diagnostic;
};

class LostOutput : public testing::TestWithParam<Loss> {};

// Every way the table can fail to arrive ends in one line on stderr and
// status 1, whether the write itself fails, or the flush, or the close.
TEST_P(LostOutput, IsReportedWithStatus1)
{
	const Loss &loss = GetParam();
	if (loss.how.fault != Fault::none && std::string(STRACE).empty())
		GTEST_SKIP() << "strace is not installed";
	Result result = run(loss.how);
	EXPECT_EQ(result.status, 1);
	EXPECT_EQ(result.err, loss.diagnostic);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LostOutput,
    testing::Values(Loss{"dev_full",
			 {.out = Out::dev_full},
			 "salztabelle: write error: No space left on device\n"},
		    Loss{"closed",
			 {.out = Out::closed},
			 "salztabelle: write error: Bad file descriptor\n"},
		    Loss{"reader_gone_sigpipe_ignored",
			 {.out = Out::broken_pipe, .sigpipe_ignored = true},
			 "salztabelle: write error: Broken pipe\n"},
		    Loss{"write_fails_with_eio",
			 {.out = Out::file, .fault = Fault::write_eio},
			 "salztabelle: write error: Input/output error\n"},
		    Loss{"close_fails_with_eio",
			 {.out = Out::file, .fault = Fault::close_eio},
			 "salztabelle: write error: Input/output error\n"}),
    [](const testing::TestParamInfo<Loss> &case_info) {
	    return std::string(case_info.param.name);
    });

// With SIGPIPE at its default, a reader that goes away ends the run the
// way it ends cat or ls: by the signal, with nothing on stderr.
TEST(Table, GoneReaderEndsTheRunWithSigpipe)
{
	Result result = run({.out = Out::broken_pipe});
	EXPECT_EQ(result.status, killed_by + SIGPIPE);
	EXPECT_EQ(result.err, "");
}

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
				      argv.data(), environ),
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
