// SPDX-License-Identifier: MIT
// The program as the runtime rows see it, but for one fault, which one
// row alone should find: the name it is called by is that row's. Built
// with FAULT defined, it has that fault whatever its name, for the
// benchmark's targets: slower, extra_call or line_by_line. It
// writes through stdio as salztabelle does, in one write where stdout is
// fully buffered and line by line where setvbuf does nothing, and checks
// the same way at the end. tests/checkers.sh runs each under every row:
// its own row must fail, and every other row must pass, so that no row
// can become a copy of another unseen.
// The table comes from table.inc, the fixture as a raw string literal.
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <clocale>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

static const char table[] =
#include "table.inc"
    ;

static std::array<char, 1024> out_buffer;
// The slower impostor's work, which the compiler must keep: every store
// to a volatile.
static volatile int busy;

static bool is_of_type(int descriptor, mode_t type)
{
	struct stat status = {};
	return fstat(descriptor, &status) == 0 &&
	       (status.st_mode & S_IFMT) == type;
}

// How many runs of this impostor have begun, counted in a file beside
// it, which the caller removes before each row: only one row runs it
// more than once.
static int runs_so_far(const std::string &program)
{
	const std::string counter = program + ".runs";
	int descriptor =
	    open(counter.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
	if (descriptor < 0)
		return 0;
	int runs = 0;
	(void)flock(descriptor, LOCK_EX);
	std::array<char, 16> text{};
	ssize_t length = read(descriptor, text.data(), text.size() - 1);
	if (length > 0)
		runs = std::atoi(text.data());
	runs++;
	std::string written = std::to_string(runs);
	(void)lseek(descriptor, 0, SEEK_SET);
	(void)!write(descriptor, written.data(), written.size());
	// Closed before any output, so that a descriptor it took from a
	// closed stdin or stdout is closed again.
	(void)close(descriptor);
	return runs;
}

int main(int argc, char **argv)
{
#ifdef FAULT
	const std::string_view fault = FAULT;
#else
	const char *slash = std::strrchr(argv[0], '/');
	const std::string_view fault = slash != nullptr ? slash + 1 : argv[0];
#endif

	if (fault == "slower")
		for (int i = 0; i < 100000; i++)
			busy = i;
	if (fault == "extra_call")
		(void)getppid();

	if (fault == "reader_gone")
		(void)std::signal(SIGPIPE, SIG_IGN);
	if (fault == "reader_gone_sigpipe_ignored")
		(void)std::signal(SIGPIPE, SIG_DFL);
	if (fault == "german_locale")
		(void)std::setlocale(LC_ALL, "");
	// A situation that only the fault's own row makes, to end in status
	// 3 after a table written well.
	bool odd = false;
	if (fault == "arguments")
		odd = argc > 1;
	if (fault == "empty_environment")
		odd = environ[0] == nullptr;
	if (fault == "stdin_closed")
		odd = fcntl(0, F_GETFD) == -1;
	if (fault == "stdin_never_delivers")
		odd = is_of_type(0, S_IFIFO);
	if (fault == "concurrent_runs_share_a_pipe")
		odd = runs_so_far(argv[0]) > 1;
	// Where the row counts writes, one more, of nothing, after a table
	// written well.
	const bool extra_write = (fault == "file" && is_of_type(1, S_IFREG)) ||
				 (fault == "pipe" && is_of_type(1, S_IFIFO)) ||
				 (fault == "terminal" && isatty(1) == 1);

	(void)std::setvbuf(stdout, out_buffer.data(),
			   fault == "line_by_line" ? _IONBF : _IOFBF,
			   out_buffer.size());
	// Line by line, as salztabelle ends each line with its own call: a
	// stream that writes by lines then makes four writes.
	for (const char *line = table; *line != '\0';) {
		const char *end = std::strchr(line, '\n');
		const std::string text(line, end + 1);
		(void)std::fputs(text.c_str(), stdout);
		line = end + 1;
	}

	bool flushed = std::fflush(stdout) == 0;
	int error = errno;
	if (!flushed && error == EIO && fault == "write_fails") {
		std::clearerr(stdout);
		flushed = true;
	}
	bool failed = !flushed || (fault != "first_of_four_writes_fails" &&
				   std::ferror(stdout) != 0);
	if (std::fclose(stdout) != 0 && !failed && fault != "close_fails") {
		failed = true;
		error = errno;
	}
	if (failed) {
		const bool silent =
		    (fault == "dev_full" && error == ENOSPC &&
		     std::getenv("LOCPATH") == nullptr) ||
		    (fault == "closed" && error == EBADF) ||
		    (fault == "full_nonblocking_pipe" && error == EAGAIN);
		if (silent)
			return 0;
		(void)std::fprintf(stderr, "salztabelle: write error: %s\n",
				   std::strerror(error));
		return 1;
	}
	if (extra_write)
		(void)!write(1, "", 0);
	return odd ? 3 : 0;
}
