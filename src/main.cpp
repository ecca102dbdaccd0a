#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tables.h"

// The table is at most 375 bytes. A full buffer of our own that holds it
// sends it out in one write(2) whether stdout is a file, a pipe or a
// terminal, so concurrent runs sharing a pipe never interleave.
static char out_buffer[1024];

int main()
{
	std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

	// printf pads to widths counted in bytes, not characters: each acid
	// name holds a two-byte "ä" and so gets one blank less than it would
	// with character counting. The bytes are what this program promises.
	std::fputs("              |", stdout);
	for (int j = 0; j < 4; j++)
		std::printf(" %-16s |", saeure_namen[j]);
	std::putchar('\n');
	for (int i = 0; i < 3; i++) {
		std::printf("%-14s |", laugen_namen[i]);
		for (int j = 0; j < 4; j++)
			std::printf(" %-16s |", produkte[i][j]);
		std::putchar('\n');
	}

	// No write above is checked: a stream's error flag is sticky, so one
	// check after the final flush and close covers them all, and a table
	// that did not get out whole is never reported as success.
	if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 ||
	    std::fclose(stdout) != 0) {
		std::fprintf(stderr, "salztabelle: write error: %s\n",
		             std::strerror(errno));
		return 1;
	}
	return 0;
}
