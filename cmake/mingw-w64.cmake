# SPDX-License-Identifier: MIT
# Cross build for Windows with Debian's mingw-w64, tested under Wine. The
# platform is named by its preset alone: SALZTABELLE_TRIPLET, the GNU
# triplet of its compiler, and the Debian packages of that compiler and
# of the Wine that runs its programs, SALZTABELLE_COMPILER_PACKAGE and
# SALZTABELLE_EMULATOR_PACKAGES.
foreach(variable SALZTABELLE_TRIPLET SALZTABELLE_COMPILER_PACKAGE SALZTABELLE_EMULATOR_PACKAGES)
  if(NOT ${variable})
    message(FATAL_ERROR "A Windows cross build needs ${variable}, which its preset sets")
  endif()
endforeach()
# CMake's checks read this file again in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SALZTABELLE_TRIPLET SALZTABELLE_COMPILER_PACKAGE
     SALZTABELLE_EMULATOR_PACKAGES)
set(CMAKE_SYSTEM_NAME Windows)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${SALZTABELLE_TRIPLET}")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# Debian's compiler comes in a -win32 and a -posix variant; the -posix
# one links winpthreads too, whose notice the .zip does not carry.
find_program(SALZTABELLE_WIN32_CXX ${SALZTABELLE_TRIPLET}-g++-win32)
if(SALZTABELLE_WIN32_CXX)
  set(SALZTABELLE_CROSS_CXX "${SALZTABELLE_WIN32_CXX}" CACHE FILEPATH "The cross compiler" FORCE)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/Cross.cmake)
