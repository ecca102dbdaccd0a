# SPDX-License-Identifier: MIT
# What the cross toolchain files share. Each sets CMAKE_SYSTEM_NAME and
# CMAKE_SYSTEM_PROCESSOR, and its preset SALZTABELLE_TRIPLET, the GNU
# triplet of its compiler. A Linux one gets Debian's cross compiler
# g++-TRIPLET, and qemu-user, as SALZTABELLE_QEMU names its processor, with
# one C library: the target's multiarch libc6 where it is installed,
# which the release needs anyway, or else the one the cross compiler
# brings; mixing the two aborts the program on some architectures.
# SALZTABELLE_MULTIARCH is the target's multiarch directory. Any other
# toolchain file sets CMAKE_CROSSCOMPILING_EMULATOR, and its preset the
# Debian packages of its compiler and emulator, SALZTABELLE_COMPILER_PACKAGE
# and SALZTABELLE_EMULATOR_PACKAGES.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(SALZTABELLE_COMPILER_PACKAGE g++-${SALZTABELLE_TRIPLET})
  set(SALZTABELLE_MULTIARCH ${SALZTABELLE_TRIPLET})
  find_program(SALZTABELLE_DPKG_ARCHITECTURE dpkg-architecture)
  if(SALZTABELLE_DPKG_ARCHITECTURE)
    execute_process(
      COMMAND ${SALZTABELLE_DPKG_ARCHITECTURE} -f -t ${SALZTABELLE_TRIPLET} -qDEB_HOST_MULTIARCH
      OUTPUT_VARIABLE SALZTABELLE_MULTIARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(EXISTS "/usr/lib/${SALZTABELLE_MULTIARCH}/libc.so.6")
    set(libc_root /)
  else()
    set(libc_root /usr/${SALZTABELLE_TRIPLET})
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${SALZTABELLE_QEMU} -L ${libc_root})
  # A static program needs no C library, and is run with none: its root
  # for the target's libraries is an empty directory.
  set(SALZTABELLE_STATIC_EMULATOR qemu-${SALZTABELLE_QEMU} -L ${CMAKE_BINARY_DIR}/no-libc)
  set(SALZTABELLE_EMULATOR_PACKAGES qemu-user)
  # A Debian release that has no cross compiler for the architecture, or
  # whose qemu-user cannot run its programs, has no install line to give:
  # the preset names where it builds (SALZTABELLE_BUILT_IN).
  if(EXISTS /etc/os-release AND SALZTABELLE_BUILT_IN)
    file(STRINGS /etc/os-release os_release REGEX "^(ID|VERSION_ID|PRETTY_NAME)=")
    if("ID=debian" IN_LIST os_release)
      set(debian_release unstable)
      foreach(line IN LISTS os_release)
        if(line MATCHES "^VERSION_ID=\"?([0-9]+)\"?$")
          set(debian_release ${CMAKE_MATCH_1})
        endif()
      endforeach()
      if(NOT debian_release IN_LIST SALZTABELLE_BUILT_IN)
        list(JOIN SALZTABELLE_BUILT_IN " or " where)
        message(FATAL_ERROR
                "Debian ${debian_release} cannot build ${SALZTABELLE_ARCHITECTURE}: its cross compiler "
                "or its qemu-user lacks it. Build it in Debian ${where}.")
      endif()
    endif()
  endif()
endif()

# Without its compiler, the project's CMakeLists.txt, which reads this
# file before project() does, names it with whatever else the build
# lacks (SALZTABELLE_CHECKING_COMPILER); to learn that, it configures the
# build once more in a tree of its own, where the build machine's g++
# stands in and nothing is built (SALZTABELLE_STAND_IN).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SALZTABELLE_STAND_IN)
find_program(SALZTABELLE_CROSS_CXX ${SALZTABELLE_TRIPLET}-g++)
if(SALZTABELLE_CROSS_CXX)
  set(CMAKE_CXX_COMPILER ${SALZTABELLE_CROSS_CXX})
elseif(SALZTABELLE_STAND_IN)
  set(CMAKE_CXX_COMPILER g++)
  # A Windows link of the build machine's g++ would fail CMake's test.
  set(CMAKE_CXX_COMPILER_WORKS TRUE)
elseif(SALZTABELLE_CHECKING_COMPILER)
  set(SALZTABELLE_COMPILER_MISSING "${SALZTABELLE_TRIPLET}-g++")
  return()
else()
  message(FATAL_ERROR
          "This cross build needs ${SALZTABELLE_TRIPLET}-g++. To install:\n"
          "  sudo apt-get install --no-install-recommends ${SALZTABELLE_COMPILER_PACKAGE}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${SALZTABELLE_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
