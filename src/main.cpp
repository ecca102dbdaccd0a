// SPDX-License-Identifier: MIT
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <cstdlib> // _doserrno
#include <winerror.h>
#endif

#include "tables.h"

// The table is at most 375 bytes. A full buffer of our own that holds it
// sends it out in one write(2) whether stdout is a file, a pipe or a
// terminal. That one write is below PIPE_BUF, so it is atomic on a pipe:
// concurrent runs sharing one never interleave.
constexpr std::size_t out_buffer_size = 1024;
static std::array<char, out_buffer_size> out_buffer;

int main()
{
	// No output call below is checked on its own: a stream's error flag
	// is sticky, so the one check at the end covers them all. Should
	// setvbuf fail, the stream keeps its own buffering: the same bytes
	// in more writes, which that check covers as well.
	(void)std::setvbuf(stdout, out_buffer.data(), _IOFBF,
			   out_buffer.size());

	// The corner is one byte narrower than a base cell, so it cannot
	// come from the base cell's format; it is written as it stands.
	(void)std::fputs("              |", stdout);
	// printf pads to widths counted in bytes: each acid name holds a
	// two-byte "ä" and so gets one blank less than counting characters
	// would give it. The bytes are what this program promises. The
	// counts are fixed, as the table's shape is part of its content.
	for (int j = 0; j < 4; j++)
		(void)std::printf(" %-16s |", saeure_namen[j]);
	(void)std::putchar('\n');
	for (int i = 0; i < 3; i++) {
		(void)std::printf("%-14s |", laugen_namen[i]);
		for (int j = 0; j < 4; j++)
			(void)std::printf(" %-16s |", produkte[i][j]);
		(void)std::putchar('\n');
	}

	// A write that failed before the end, such as a line of a stream
	// that writes line by line, left only the error flag, and its errno
	// stands until a later failure: so flush, then ask the flag, then
	// close. The flush is its own call because msvcrt's fclose may drop
	// the error of its own final flush; the close is checked because
	// some file systems report a lost write only there.
	bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
	int error = errno;
	if (std::fclose(stdout) != 0 && !failed) {
		failed = true;
		error = errno;
	}
	if (failed) {
#ifdef _WIN32
		// msvcrt has no EPIPE: a pipe whose reader has gone is EINVAL,
		// and Windows tells it by ERROR_NO_DATA or, under Wine, by
		// ERROR_PIPE_NOT_CONNECTED.
		if (_doserrno == ERROR_NO_DATA ||
		    _doserrno == ERROR_PIPE_NOT_CONNECTED)
			error = EPIPE;
#endif
		// Nothing is left to tell if this fails too.
		(void)std::fprintf(stderr, "salztabelle: write error: %s\n",
				   std::strerror(error));
		return 1;
	}
	return 0;
}
