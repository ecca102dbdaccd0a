// SPDX-License-Identifier: MIT
#ifndef SALZTABELLE_TABLES_H
#define SALZTABELLE_TABLES_H

// Row i of produkte is the base laugen_namen[i], column j the acid
// saeure_namen[j]. All strings are UTF-8.
// Plain arrays of fixed size: the table's shape is part of its content.
extern constinit const char *laugen_namen[3];
extern constinit const char *saeure_namen[4];
extern constinit const char *produkte[3][4];

#endif
