# SPDX-License-Identifier: MIT
# The release: the targets `packages`, which installs the program once
# into a staging tree and makes each package of it with its format's own
# tool (on Linux a .deb, a binary tarball of the static program, and for
# the build machine an .rpm and the source tarball; on Windows a .zip),
# and `checksums`, which writes SHA256SUMS once every one of them is there
# and sound. The work is cmake/release/release.sh's; this file hands it
# the facts it needs.

include(${CMAKE_CURRENT_LIST_DIR}/ReleaseInputs.cmake)

# Every file in the packages is dated from the changelog, unless the caller
# gives SOURCE_DATE_EPOCH: from the .zip's first date, 1980, to the last
# second an .rpm's 32-bit build time holds.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(NOT epoch MATCHES "^[0-9]+$" OR epoch LESS 315532800 OR epoch GREATER 4294967295)
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"${epoch}\"; it must be a whole "
                        "number from 315532800 (1980) to 4294967295 (2106)")
  endif()
else()
  set(epoch "${salztabelle_changelog_epoch}")
endif()

find_program(BASH bash REQUIRED)
# Every package is read back by libarchive, which made none of them.
salztabelle_require_program(BSDTAR bsdtar libarchive-tools)
# Packages made from a git checkout hold what HEAD holds: git tells
# whether the tree differs from it.
if(EXISTS "${PROJECT_SOURCE_DIR}/.git")
  salztabelle_require_program(GIT_COMMAND git git)
endif()
set(rpm_architecture "")
if(WIN32)
  set(formats zip)
  salztabelle_require_program(ZIP_COMMAND zip zip)
  salztabelle_require_program(UNZIP_COMMAND unzip unzip)
  salztabelle_require_program(ZIPINFO zipinfo unzip)
  salztabelle_require_wineserver("${SALZTABELLE_EMULATOR_PACKAGES}")
  # The program links mingw-w64's start-up code and parts of libmingwex
  # statically, whose licences (the ZPL 2.1, gdtoa's and others) ask for
  # their notices in a binary distribution: the .zip carries its Debian
  # package's copyright file. (The GCC runtime's members that it links
  # are under the Runtime Library Exception, which asks for none.)
  string(REGEX MATCH "^[^-]+" runtime_processor "${SALZTABELLE_TRIPLET}")
  string(REPLACE "_" "-" runtime_processor "${runtime_processor}")
  set(runtime_notice /usr/share/doc/mingw-w64-${runtime_processor}-dev/copyright)
  # Where the compiler is missing, its package, which the configure
  # names, brings this one.
  if(EXISTS "${runtime_notice}")
    configure_file("${runtime_notice}" "${CMAKE_BINARY_DIR}/package/runtime/mingw-w64" COPYONLY)
  elseif(NOT SALZTABELLE_STAND_IN)
    salztabelle_missing("${runtime_notice}" mingw-w64-${runtime_processor}-dev)
  endif()
  # The preset names the platform, as the .zip's name shows it; the
  # release checks it against the program's own PE header.
  if(NOT SALZTABELLE_ZIP_LABEL)
    message(FATAL_ERROR "A Windows package needs SALZTABELLE_ZIP_LABEL (win64, say), which its preset sets")
  endif()
  set(architecture "${SALZTABELLE_ZIP_LABEL}")
else()
  set(formats deb tgz)
  salztabelle_require_program(DPKG_GENCONTROL dpkg-gencontrol dpkg-dev)
  salztabelle_require_program(DPKG_SHLIBDEPS dpkg-shlibdeps dpkg-dev)
  # The preset names the architecture, Debian's name for it and, where
  # the RPM family has one, rpm's; the release checks them against the
  # program's own ELF header.
  foreach(variable SALZTABELLE_ARCHITECTURE SALZTABELLE_MACHINE SALZTABELLE_KERNEL)
    if(NOT ${variable})
      message(FATAL_ERROR "A Linux package needs ${variable}, which its preset sets")
    endif()
  endforeach()
  set(architecture "${SALZTABELLE_ARCHITECTURE}")
  set(rpm_architecture "${SALZTABELLE_RPM_ARCHITECTURE}")
  # A native build's compiler builds for the preset's architecture: on
  # another machine, the release preset is not its platform's.
  if(NOT CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE
     AND NOT CMAKE_LIBRARY_ARCHITECTURE STREQUAL SALZTABELLE_TRIPLET)
    message(FATAL_ERROR "The preset ${SALZTABELLE_PRESET} packages for ${SALZTABELLE_TRIPLET}, "
                        "but this compiler builds for ${CMAKE_LIBRARY_ARCHITECTURE}")
  endif()
  # The source tarball is HEAD as git archives it, made by the native
  # build: an unpacked source tarball has no git, and makes none.
  if(NOT CMAKE_CROSSCOMPILING AND EXISTS "${PROJECT_SOURCE_DIR}/.git")
    list(APPEND formats source)
  endif()
  if(rpm_architecture)
    list(APPEND formats rpm)
    salztabelle_require_program(RPMBUILD rpmbuild rpm)
  endif()
  # dpkg-shlibdeps reads a cross build's libc through Debian's multiarch.
  if(CMAKE_CROSSCOMPILING AND NOT EXISTS "/usr/lib/${SALZTABELLE_MULTIARCH}/libc.so.6")
    salztabelle_missing_libc("${architecture}")
  endif()
endif()
if(NOT SALZTABELLE_MACHINE)
  message(FATAL_ERROR "A package needs SALZTABELLE_MACHINE, its program's machine, which its preset sets")
endif()

# What the packages say of themselves. The lines are short enough for
# Debian's control file and rpmlint, which wrap none.
set(vendor "The salztabelle authors")
set(description
    "salztabelle writes a fixed four-line table, in German, of the salts
that form when three bases (Natronlauge, Kalilauge, Kalkwasser)
neutralise four acids (Salzsäure, Schwefelsäure, Salpetersäure,
Kohlensäure), and exits. It reads no arguments, environment or input.
A table that could not be written is reported on standard error, with
exit status 1.")
# rpm wants a capital in the summary, where Debian's style has none.
string(SUBSTRING "${PROJECT_DESCRIPTION}" 0 1 first)
string(SUBSTRING "${PROJECT_DESCRIPTION}" 1 -1 rest)
string(TOUPPER "${first}" first)
set(rpm_summary "${first}${rest}")

set(package_dir "${CMAKE_BINARY_DIR}/package")
if(NOT WIN32)
  string(REPLACE "\n" "\n " debian_description "${description}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/release/control.in
                 "${package_dir}/debian/control" @ONLY)
  file(WRITE "${package_dir}/debian/changelog" "${salztabelle_debian_changelog}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/release/rpm.in
                 "${package_dir}/salztabelle.rpmspec" @ONLY)

  # Debian's machine-readable copyright file, made from LICENSE so that the
  # licence is written once.
  file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" copyright "${license}")
  set(copyright "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" license
                       "${license}")
  string(REGEX REPLACE "\n+$" "" license "${license}")
  string(REPLACE "\n\n" "\n.\n" license "${license}")
  string(REPLACE "\n" "\n " license "${license}")
  file(
    WRITE "${package_dir}/debian/copyright"
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${PROJECT_NAME}\n\n"
    "Files: *\n"
    "Copyright: ${copyright}\n"
    "License: Expat\n"
    " ${license}\n")
endif()

# How the release and tests/packages.sh run a cross build's packaged
# program, and the release the tarball's static one; the release waits
# for Wine's server, and ends it, through the server itself.
file(WRITE "${package_dir}/emulator" "${CMAKE_CROSSCOMPILING_EMULATOR}\n")
file(WRITE "${package_dir}/static-emulator" "${SALZTABELLE_STATIC_EMULATOR}\n")
if(WIN32)
  file(WRITE "${package_dir}/wineserver" "${WINESERVER}\n")
endif()

list(JOIN formats " " formats)
set(release
    ${BASH} ${CMAKE_CURRENT_LIST_DIR}/release/release.sh
    --source "${PROJECT_SOURCE_DIR}" --version ${PROJECT_VERSION}
    --epoch ${epoch} --architecture "${architecture}" --formats "${formats}"
    --preset "${SALZTABELLE_PRESET}" --machine "${SALZTABELLE_MACHINE}")
if(SALZTABELLE_KERNEL)
  list(APPEND release --kernel ${SALZTABELLE_KERNEL})
endif()
if(rpm_architecture)
  list(APPEND release --rpm-architecture ${rpm_architecture})
endif()
if(TARGET salztabelle-static)
  salztabelle_static_kind(static_kind)
  list(APPEND release --static-kind ${static_kind})
endif()
# The commit the release is made of is taken now, before anything is
# built, once the tree is found to hold it exactly.
# (Without git, the configure ends naming it, below.)
# Nor does the release run while anything it needs is missing: the
# configure ends naming all of it, before any step could fail for it.
get_property(missing GLOBAL PROPERTY salztabelle_missing_packages)
if((GIT_COMMAND OR NOT EXISTS "${PROJECT_SOURCE_DIR}/.git") AND NOT SALZTABELLE_STAND_IN AND NOT missing)
  execute_process(COMMAND ${release} commit WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "No release can be made of this tree as it stands (above).")
  endif()
endif()
# The compiler's launcher, which the release names where its program is
# not the one that a clean environment builds.
list(JOIN CMAKE_CXX_COMPILER_LAUNCHER " " launcher)
add_custom_target(
  packages
  COMMAND ${CMAKE_COMMAND} -E env "CMAKE=${CMAKE_COMMAND}" "OBJCOPY=${CMAKE_OBJCOPY}"
          "CXX=${CMAKE_CXX_COMPILER}" ${release} packages
  WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
  VERBATIM USES_TERMINAL)
add_dependencies(packages salztabelle)
if(TARGET salztabelle-static)
  add_dependencies(packages salztabelle-static)
endif()
add_custom_target(
  checksums
  COMMAND ${CMAKE_COMMAND} -E env "CMAKE=${CMAKE_COMMAND}" "CXX=${CMAKE_CXX_COMPILER}"
          "LAUNCHER=${launcher}" ${release} checksums
  WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
  VERBATIM)
