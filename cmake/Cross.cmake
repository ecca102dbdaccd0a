# SPDX-License-Identifier: MIT
# What the cross toolchain files share. Each sets CMAKE_SYSTEM_NAME,
# CMAKE_SYSTEM_PROCESSOR and SALZTABELLE_TRIPLET, the GNU triplet of its
# compiler, from which the release derives the Debian architecture. A
# Linux one gets Debian's cross compiler and qemu-user with the
# toolchain's own libc; any other sets CMAKE_CROSSCOMPILING_EMULATOR and
# the Debian packages of its compiler and emulator,
# SALZTABELLE_COMPILER_PACKAGE and SALZTABELLE_EMULATOR_PACKAGES.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(SALZTABELLE_COMPILER_PACKAGE g++-${SALZTABELLE_TRIPLET})
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR} -L
                                    /usr/${SALZTABELLE_TRIPLET})
  set(SALZTABELLE_EMULATOR_PACKAGES qemu-user)
endif()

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
