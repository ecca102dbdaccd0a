# SPDX-License-Identifier: MIT
# What the cross toolchain files share. Each sets CMAKE_SYSTEM_NAME,
# CMAKE_SYSTEM_PROCESSOR and CMAKE_CROSSCOMPILING_EMULATOR, and these:
#   SALZTABELLE_TRIPLET            the GNU triplet of the cross compiler
#   SALZTABELLE_COMPILER_PACKAGE   the Debian package that brings it
#   SALZTABELLE_EMULATOR_PACKAGES  the Debian packages of the emulator
#   SALZTABELLE_DEBIAN_ARCHITECTURE  for Linux, the target's Debian name
find_program(SALZTABELLE_CROSS_CXX ${SALZTABELLE_TRIPLET}-g++)
if(NOT SALZTABELLE_CROSS_CXX)
  message(FATAL_ERROR
          "This cross build needs ${SALZTABELLE_TRIPLET}-g++. To install:\n"
          "  sudo apt-get install --no-install-recommends ${SALZTABELLE_COMPILER_PACKAGE}")
endif()
set(CMAKE_CXX_COMPILER ${SALZTABELLE_CROSS_CXX})

set(CMAKE_FIND_ROOT_PATH /usr/${SALZTABELLE_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
