#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "tables.h"

// The table is at most 375 bytes. A full buffer of our own that holds it
// sends it out in one write(2) whether stdout is a file, a pipe or a
// terminal, so concurrent runs sharing a pipe never interleave.
constexpr std::size_t out_buffer_size = 1024;
static std::array<char, out_buffer_size> out_buffer;

int main()
{
	// No output call below is checked on its own: a stream's error flag
	// is sticky, so the one check after the final flush and close covers
	// them all.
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

	if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 ||
	    std::fclose(stdout) != 0) {
		// Nothing is left to tell if this fails too.
		// NOLINTNEXTLINE(cert-err33-c)
		std::fprintf(stderr, "salztabelle: write error: %s\n",
			     std::strerror(errno));
		return 1;
	}
	return 0;
}
