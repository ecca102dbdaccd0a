// SPDX-License-Identifier: MIT
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib> // _doserrno, on Windows
#include <cstring>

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
	// is sticky, so the one check at the end covers them all.
	// NOLINTBEGIN(cert-err33-c)
	std::setvbuf(stdout, out_buffer.data(), _IOFBF, out_buffer.size());

	// The corner is one byte narrower than a base cell, so it cannot
	// come from the base cell's format; it is written as it stands.
	std::fputs("              |", stdout);
	// printf pads to widths counted in bytes: each acid name holds a
	// two-byte "ä" and so gets one blank less than counting characters
	// would give it. The bytes are what this program promises. The
	// counts are fixed, as the table's shape is part of its content.
	// NOLINTNEXTLINE(modernize-loop-convert)
	for (int j = 0; j < 4; j++)
		std::printf(" %-16s |", saeure_namen[j]);
	std::putchar('\n');
	for (int i = 0; i < 3; i++) {
		std::printf("%-14s |", laugen_namen[i]);
		for (int j = 0; j < 4; j++)
			std::printf(" %-16s |", produkte[i][j]);
		std::putchar('\n');
	}
	// NOLINTEND(cert-err33-c)

	// With glibc the buffer holds the whole table, so the flush is its one
	// write: ferror could add nothing to what the flush reports, and the
	// errno of a failure is fresh. The flush is checked apart because
	// msvcrt's fclose may drop the error of its own final flush; the close
	// is checked because some file systems report a lost write only there.
	if (std::fflush(stdout) != 0 || std::fclose(stdout) != 0) {
#ifdef _WIN32
		// msvcrt has no EPIPE: a pipe whose reader has gone is EINVAL,
		// with the Windows error ERROR_NO_DATA (232) or, under Wine,
		// ERROR_PIPE_NOT_CONNECTED (233).
		if (_doserrno == 232 || _doserrno == 233)
			errno = EPIPE;
#endif
		// Nothing is left to tell if this fails too.
		// NOLINTNEXTLINE(cert-err33-c)
		std::fprintf(stderr, "salztabelle: write error: %s\n",
			     std::strerror(errno));
		return 1;
	}
	return 0;
}
