// SPDX-License-Identifier: MIT
#include "tables.h"

// String tables that main prints in index order; a base name over 14 bytes would push its row's
// bars right, since printf pads but never cuts.
constinit const char *laugen_namen[3] = {
    "Natronlauge",
    "Kalilauge",
    "Kalkwasser",
};

constinit const char *saeure_namen[4] = {
    "Salzsäure",
    "Schwefelsäure",
    "Salpetersäure",
    "Kohlensäure",
};

// Reordering a base or acid means reordering rows or columns here too. Cells have 16 bytes; the
// longest, such as Natriumcarbonat, take 15.
constinit const char *produkte[3][4] = {
    {"Natriumchlorid", "Natriumsulfat", "Natriumnitrat", "Natriumcarbonat"},
    {"Kaliumchlorid", "Kaliumsulfat", "Kaliumnitrat", "Kaliumcarbonat"},
    {"Calciumchlorid", "Calciumsulfat", "Calciumnitrat", "Calciumcarbonat"},
};
