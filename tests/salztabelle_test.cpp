#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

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

std::string drain(int fd)
{
	std::string data;
	char chunk[4096];
	ssize_t n = 0;
	while ((n = read(fd, chunk, sizeof chunk)) > 0)
		data.append(chunk, static_cast<size_t>(n));
	close(fd);
	return data;
}

// Lines without their line ends; a last line without one is kept too.
std::vector<std::string> split_lines(const std::string &text)
{
	std::vector<std::string> lines;
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		lines.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return lines;
}

std::vector<size_t> bar_offsets(const std::string &line)
{
	std::vector<size_t> bars;
	for (size_t i = 0; i < line.size(); i++)
		if (line[i] == '|')
			bars.push_back(i);
	return bars;
}

std::string join(const std::vector<size_t> &numbers)
{
	std::string text;
	for (size_t n : numbers) {
		if (!text.empty())
			text += ' ';
		text += std::to_string(n);
	}
	return text;
}

// On a mismatch, says where the two tables first part, so that a failure
// names the line, the byte and the geometry at once.
testing::AssertionResult same_table(const std::string &want,
                                    const std::string &got)
{
	if (want == got)
		return testing::AssertionSuccess();
	std::ostringstream why;
	why << "expected " << want.size() << " bytes, got " << got.size()
	    << "\n";
	std::vector<std::string> want_lines = split_lines(want);
	std::vector<std::string> got_lines = split_lines(got);
	for (size_t i = 0; i < want_lines.size() || i < got_lines.size(); i++) {
		std::string w = i < want_lines.size() ? want_lines[i] : "";
		std::string g = i < got_lines.size() ? got_lines[i] : "";
		if (w == g)
			continue;
		size_t at = 0;
		while (at < w.size() && at < g.size() && w[at] == g[at])
			at++;
		why << "line " << i + 1 << " first differs at byte " << at
		    << "\n  line length: expected " << w.size() << ", got "
		    << g.size() << "\n  bars at: expected " << join(bar_offsets(w))
		    << ", got " << join(bar_offsets(g)) << "\n  expected: " << w
		    << "\n  got:      " << g << "\n";
		break;
	}
	if (want_lines == got_lines)
		why << "the lines agree; the line ends differ\n";
	return testing::AssertionFailure() << why.str();
}

enum class In { null, closed, silent_pipe };
enum class Out { pipe, file, terminal, dev_full, closed, broken_pipe };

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
};

struct Result {
	int status = -1; // the exit status, or 128 + the signal that killed it
	std::string out;
	std::string err;
};

int wait_for(pid_t pid)
{
	int status = 0;
	if (waitpid(pid, &status, 0) != pid)
		return -1;
	if (WIFSIGNALED(status))
		return 128 + WTERMSIG(status);
	return WEXITSTATUS(status);
}

Result run(const Invocation &how)
{
	// Ignored here so that a run with SIGPIPE ignored inherits it; the
	// others get the default back through the spawn attributes.
	std::signal(SIGPIPE, SIG_IGN);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	std::vector<int> close_after_spawn;
	int keep_open = -1;

	switch (how.in) {
	case In::null:
		posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY,
		                                 0);
		break;
	case In::closed:
		posix_spawn_file_actions_addclose(&actions, 0);
		break;
	case In::silent_pipe: {
		int fds[2];
		EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
		posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
		close_after_spawn.push_back(fds[0]);
		keep_open = fds[1];
		break;
	}
	}

	int out_read = -1;
	std::string out_path;
	switch (how.out) {
	case Out::pipe:
	case Out::broken_pipe: {
		int fds[2];
		EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
		posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
		close_after_spawn.push_back(fds[1]);
		if (how.out == Out::broken_pipe)
			close(fds[0]);
		else
			out_read = fds[0];
		break;
	}
	case Out::file: {
		char name[] = "/tmp/salztabelle-out-XXXXXX";
		int fd = mkostemp(name, O_CLOEXEC);
		EXPECT_GE(fd, 0);
		out_path = name;
		posix_spawn_file_actions_adddup2(&actions, fd, 1);
		close_after_spawn.push_back(fd);
		break;
	}
	case Out::terminal: {
		int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
		EXPECT_GE(master, 0);
		EXPECT_EQ(grantpt(master), 0);
		EXPECT_EQ(unlockpt(master), 0);
		posix_spawn_file_actions_addopen(&actions, 1, ptsname(master),
		                                 O_WRONLY | O_NOCTTY, 0);
		out_read = master;
		break;
	}
	case Out::dev_full:
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY,
		                                 0);
		break;
	case Out::closed:
		posix_spawn_file_actions_addclose(&actions, 1);
		break;
	}

	int err_fds[2];
	EXPECT_EQ(pipe2(err_fds, O_CLOEXEC), 0);
	posix_spawn_file_actions_adddup2(&actions, err_fds[1], 2);
	close_after_spawn.push_back(err_fds[1]);

	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t defaults;
	sigemptyset(&defaults);
	if (!how.sigpipe_ignored)
		sigaddset(&defaults, SIGPIPE);
	posix_spawnattr_setsigdefault(&attributes, &defaults);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

	std::vector<std::string> args = how.wrapper;
	args.emplace_back(how.wrapper.empty() ? "salztabelle" : SALZTABELLE_EXE);
	args.insert(args.end(), how.args.begin(), how.args.end());
	const char *path =
	    how.wrapper.empty() ? SALZTABELLE_EXE : how.wrapper[0].c_str();
	std::vector<char *> argv;
	for (std::string &arg : args)
		argv.push_back(arg.data());
	argv.push_back(nullptr);
	char *no_environment[] = {nullptr};

	pid_t pid = -1;
	int spawned = posix_spawn(&pid, path, &actions, &attributes,
	                          argv.data(),
	                          how.empty_environment ? no_environment : environ);
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	for (int fd : close_after_spawn)
		close(fd);

	Result result;
	if (spawned != 0) {
		ADD_FAILURE() << "cannot start " << path;
		return result;
	}
	if (out_read >= 0)
		result.out = drain(out_read);
	result.err = drain(err_fds[0]);
	result.status = wait_for(pid);
	if (keep_open >= 0)
		close(keep_open);
	if (!out_path.empty()) {
		result.out = read_file(out_path);
		unlink(out_path.c_str());
	}
	return result;
}

TEST(Table, FixtureHasTheDocumentedGeometry)
{
	std::vector<std::string> lines = split_lines(expected_table());
	ASSERT_EQ(lines.size(), 4U);
	EXPECT_EQ(lines[0].size(), 91U);
	EXPECT_EQ(join(bar_offsets(lines[0])), "14 33 52 71 90");
	for (size_t i = 1; i < 4; i++) {
		EXPECT_EQ(lines[i].size(), 92U) << "line " << i + 1;
		EXPECT_EQ(join(bar_offsets(lines[i])), "15 34 53 72 91")
		    << "line " << i + 1;
	}
	EXPECT_EQ(expected_table().size(), 371U);
	EXPECT_EQ(expected_table().back(), '\n');
}

TEST(Table, OutputIsExactlyTheFixture)
{
	for (Out out : {Out::pipe, Out::file}) {
		Result r = run({.out = out});
		EXPECT_TRUE(same_table(expected_table(), r.out))
		    << (out == Out::pipe ? "stdout a pipe" : "stdout a file");
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
	}
}

TEST(Table, InvocationDoesNotChangeTheOutput)
{
	struct Case {
		const char *name;
		Invocation how;
	};
	const std::vector<Case> cases = {
	    {"no arguments, stdin /dev/null", {}},
	    {"--help", {.args = {"--help"}}},
	    {"a wildcard", {.args = {"*"}}},
	    {"an empty argument", {.args = {""}}},
	    {"bytes that are not UTF-8", {.args = {"\xff\xfe\xc3("}}},
	    {"thousands of arguments",
	     {.args = std::vector<std::string>(5000, "argument")}},
	    {"an empty environment", {.empty_environment = true}},
	    {"stdin closed", {.in = In::closed}},
	    {"stdin a pipe that never delivers", {.in = In::silent_pipe}},
	};
	for (const Case &c : cases) {
		Result r = run(c.how);
		EXPECT_TRUE(same_table(expected_table(), r.out)) << c.name;
		EXPECT_EQ(r.status, 0) << c.name;
		EXPECT_EQ(r.err, "") << c.name;
	}
}

// The table must leave in one write(2) on every kind of stdout: a terminal
// would otherwise get it line by line, and runs sharing a pipe could mix.
TEST(Table, OneWriteWhateverStdoutIs)
{
	if (std::string(STRACE).empty())
		GTEST_SKIP() << "strace is not installed";
	const std::vector<std::pair<const char *, Out>> outputs = {
	    {"file", Out::file}, {"pipe", Out::pipe}, {"terminal", Out::terminal}};
	for (const auto &[name, out] : outputs) {
		char log[] = "/tmp/salztabelle-trace-XXXXXX";
		int fd = mkstemp(log);
		ASSERT_GE(fd, 0);
		close(fd);
		// LeakSanitizer, in a sanitizer build, cannot work under a tracer.
		Result r = run({.wrapper = {STRACE, "-qq", "-e", "trace=write", "-o",
		                            log, "-E", "ASAN_OPTIONS=detect_leaks=0"},
		                .out = out});
		std::string trace = read_file(log);
		unlink(log);
		EXPECT_EQ(r.status, 0) << name;
		EXPECT_EQ(split_lines(trace).size(), 1U) << name << ":\n" << trace;
		EXPECT_TRUE(trace.starts_with("write(1,") &&
		            trace.find(") = 371") != std::string::npos)
		    << name << ":\n" << trace;
	}
}

TEST(Table, LostOutputIsAnError)
{
	struct Case {
		const char *name;
		Invocation how;
		const char *diagnostic;
	};
	const std::vector<Case> cases = {
	    {"stdout /dev/full",
	     {.out = Out::dev_full},
	     "salztabelle: write error: No space left on device\n"},
	    {"stdout closed",
	     {.out = Out::closed},
	     "salztabelle: write error: Bad file descriptor\n"},
	    {"reader gone, SIGPIPE ignored",
	     {.out = Out::broken_pipe, .sigpipe_ignored = true},
	     "salztabelle: write error: Broken pipe\n"},
	};
	for (const Case &c : cases) {
		Result r = run(c.how);
		EXPECT_EQ(r.status, 1) << c.name;
		EXPECT_EQ(r.err, c.diagnostic) << c.name;
	}
}

TEST(Table, GoneReaderEndsTheRunWithSigpipe)
{
	Result r = run({.out = Out::broken_pipe});
	EXPECT_EQ(r.status, 128 + SIGPIPE);
	EXPECT_EQ(r.err, "");
}

TEST(Table, ConcurrentRunsIntoOnePipeNeverInterleave)
{
	constexpr int runs = 64;
	int fds[2];
	ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
	char name[] = "salztabelle";
	char *argv[] = {name, nullptr};
	std::vector<pid_t> pids;
	for (int i = 0; i < runs; i++) {
		pid_t pid = -1;
		ASSERT_EQ(posix_spawn(&pid, SALZTABELLE_EXE, &actions, nullptr, argv,
		                      environ),
		          0);
		pids.push_back(pid);
	}
	posix_spawn_file_actions_destroy(&actions);
	close(fds[1]);
	std::string all = drain(fds[0]);
	for (pid_t pid : pids)
		EXPECT_EQ(wait_for(pid), 0);

	const std::string &table = expected_table();
	ASSERT_EQ(all.size(), runs * table.size());
	for (size_t at = 0; at < all.size(); at += table.size())
		ASSERT_TRUE(same_table(table, all.substr(at, table.size())))
		    << "the table at byte " << at;
}

} // namespace
