# SPDX-License-Identifier: MIT
# Cross build for Linux on another architecture with Debian's cross
# compiler, tested under qemu-user. Its preset names the architecture:
# SALZTABELLE_TRIPLET, the GNU triplet of its compiler, and SALZTABELLE_QEMU,
# qemu-user's name for its processor; cmake/Cross.cmake derives the rest.
foreach(variable SALZTABELLE_TRIPLET SALZTABELLE_QEMU)
  if(NOT ${variable})
    message(FATAL_ERROR "A Linux cross build needs ${variable}, which its preset sets")
  endif()
endforeach()
# CMake's checks read this file again in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SALZTABELLE_TRIPLET SALZTABELLE_QEMU)
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${SALZTABELLE_TRIPLET}")
include(${CMAKE_CURRENT_LIST_DIR}/Cross.cmake)
