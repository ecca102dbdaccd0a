# SPDX-License-Identifier: MIT
# Cross build for Linux arm64 with Debian's g++-aarch64-linux-gnu, tested
# under qemu-user with the cross toolchain's own libc.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(SALZTABELLE_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/Cross.cmake)
