// SPDX-License-Identifier: MIT
// Preloaded into the program by a test: setvbuf does nothing, so stdout
// keeps the buffering that the C library gives it, a line at a time on a
// terminal, and each line is a write of its own.
#include <cstddef>
#include <cstdio>

int setvbuf(FILE * /*stream*/, char * /*buffer*/, int /*mode*/,
	    std::size_t /*size*/) noexcept
{
	return 0;
}
