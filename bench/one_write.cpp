// SPDX-License-Identifier: MIT
// The benchmark's reference: the table's bytes in one write(2), and
// nothing else.
#include <sys/types.h>
#include <unistd.h>

static const char table[] = {
#include "table.inc"
};

int main()
{
	const ssize_t written = write(1, table, sizeof table);
	return written == static_cast<ssize_t>(sizeof table) ? 0 : 1;
}
