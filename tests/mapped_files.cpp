// SPDX-License-Identifier: MIT
// Prints each file that this process maps, once, as /proc/self/maps
// names it: under qemu-user, the files on the build machine that the
// emulator took for the target's loader and C library. It is built as
// salztabelle is, and like it needs libc alone.
#include <array>
#include <cstdio>
#include <cstring>

int main()
{
	std::FILE *maps = std::fopen("/proc/self/maps", "r");
	if (maps == nullptr) {
		std::perror("mapped_files: /proc/self/maps");
		return 1;
	}
	// A file's maps follow one another; the last one printed is enough
	// to print each once.
	std::array<char, 4096> line{};
	std::array<char, 4096> last{};
	while (std::fgets(line.data(), line.size(), maps) != nullptr) {
		// The path is the line's last field; anonymous maps have none,
		// and the kernel's own are in brackets.
		char *path = std::strchr(line.data(), '/');
		if (path == nullptr || std::strcmp(path, last.data()) == 0)
			continue;
		(void)std::fputs(path, stdout);
		(void)std::snprintf(last.data(), last.size(), "%s", path);
	}
	(void)std::fclose(maps);
	return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}
