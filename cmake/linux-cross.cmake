# SPDX-License-Identifier: MIT
# Cross build for Linux on another architecture with Debian's cross
# compiler, tested under qemu-user. The architecture is named by
# SALZTABELLE_TRIPLET alone, the GNU triplet of its compiler, which a
# preset sets; everything else is derived from it in Cross.cmake.
if(NOT SALZTABELLE_TRIPLET)
  message(FATAL_ERROR "A Linux cross build needs SALZTABELLE_TRIPLET, the GNU "
                      "triplet of its compiler (aarch64-linux-gnu, say)")
endif()
# CMake's checks read this file again in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SALZTABELLE_TRIPLET)
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${SALZTABELLE_TRIPLET}")
include(${CMAKE_CURRENT_LIST_DIR}/Cross.cmake)
