# SPDX-License-Identifier: MIT
# Cross build for Linux armhf, the 32-bit Raspberry Pi OS and Debian armhf,
# with Debian's g++-arm-linux-gnueabihf, tested under qemu-user with the
# cross toolchain's own libc.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(SALZTABELLE_TRIPLET arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/Cross.cmake)
