# SPDX-License-Identifier: MIT
# Cross build for 64-bit Windows with Debian's mingw-w64, tested under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SALZTABELLE_TRIPLET x86_64-w64-mingw32)
set(SALZTABELLE_COMPILER_PACKAGE g++-mingw-w64-x86-64)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
set(SALZTABELLE_EMULATOR_PACKAGES wine wine64)
include(${CMAKE_CURRENT_LIST_DIR}/Cross.cmake)
