# SPDX-License-Identifier: MIT
# What is installed, and the packages cpack makes of it: on Linux a .deb,
# an .rpm (native builds) and a binary tarball, on Windows a .zip; and the
# targets source_tarball, the source tarball of HEAD, and checksums, the
# SHA256SUMS of every file the release makes.

set(CPACK_PACKAGE_CONTACT
    "salztabelle maintainers <maintainers@users.noreply.c-seed-4abc5a5e.example>")
include(${CMAKE_CURRENT_LIST_DIR}/Changelog.cmake)

# Every directory the same, whatever the umask, so that packages made by
# different people are the same too.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

if(WIN32)
  install(TARGETS salztabelle RUNTIME DESTINATION .)
  install(FILES LICENSE README.md DESTINATION .)
  set(CPACK_GENERATOR ZIP)
else()
  install(TARGETS salztabelle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # Manual pages go out compressed, as distributions want them; gzip -n
  # leaves out the name and time that would differ between builds.
  find_program(GZIP gzip REQUIRED)
  set(compressed "")
  function(gzip_file source output)
    add_custom_command(
      OUTPUT "${output}"
      COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${output}.tmp"
      COMMAND ${GZIP} -9nf "${output}.tmp"
      COMMAND ${CMAKE_COMMAND} -E rename "${output}.tmp.gz" "${output}"
      DEPENDS "${source}"
      VERBATIM)
    set(compressed ${compressed} "${output}" PARENT_SCOPE)
  endfunction()

  # man/LANGUAGE/ holds the translations, as share/man/LANGUAGE/ does.
  set(manual_pages "")
  foreach(page IN ITEMS salztabelle.1 de/salztabelle.1)
    get_filename_component(language "${page}" DIRECTORY)
    gzip_file("${PROJECT_SOURCE_DIR}/man/${page}"
              "${CMAKE_BINARY_DIR}/man/${page}.gz")
    install(FILES "${CMAKE_BINARY_DIR}/man/${page}.gz"
            DESTINATION "${CMAKE_INSTALL_MANDIR}/${language}/man1")
    list(APPEND manual_pages "${PROJECT_SOURCE_DIR}/man/${page}")
  endforeach()

  # Debian's machine-readable copyright file, made from LICENSE so that the
  # licence is written once, and Debian's changelog. They stand in the
  # .deb in place of LICENSE; no other package has them.
  file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" copyright "${license}")
  set(copyright "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" license
                       "${license}")
  string(REGEX REPLACE "\n+$" "" license "${license}")
  string(REPLACE "\n\n" "\n.\n" license "${license}")
  string(REPLACE "\n" "\n " license "${license}")
  file(
    WRITE "${CMAKE_BINARY_DIR}/debian/copyright"
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${PROJECT_NAME}\n\n"
    "Files: *\n"
    "Copyright: ${copyright}\n"
    "License: Expat\n"
    " ${license}\n")
  gzip_file("${CMAKE_BINARY_DIR}/changelog"
            "${CMAKE_BINARY_DIR}/debian/changelog.gz")
  add_custom_target(compressed_documents ALL DEPENDS ${compressed})

  set(CPACK_GENERATOR DEB TGZ)
  if(NOT CMAKE_CROSSCOMPILING)
    list(APPEND CPACK_GENERATOR RPM)
  endif()
endif()

set(CPACK_PACKAGE_VENDOR "The salztabelle authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines short enough for Debian's control file and rpmlint: CPack indents
# them but wraps none.
set(CPACK_PACKAGE_DESCRIPTION
    "salztabelle writes a fixed four-line table, in German, of the salts
that form when three bases (Natronlauge, Kalilauge, Kalkwasser)
neutralise four acids (Salzsäure, Schwefelsäure, Salpetersäure,
Kohlensäure), and exits. It reads no arguments, environment or input.
A table that could not be written is reported on standard error, with
exit status 1.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(CMAKE_CROSSCOMPILING AND SALZTABELLE_DEBIAN_ARCHITECTURE)
  # dpkg would name the build machine's architecture, not the target's.
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${SALZTABELLE_DEBIAN_ARCHITECTURE})
endif()

# rpm wants a capital in the summary, where Debian's style has none.
string(SUBSTRING "${PROJECT_DESCRIPTION}" 0 1 first)
string(SUBSTRING "${PROJECT_DESCRIPTION}" 1 -1 rest)
string(TOUPPER "${first}" first)
set(CPACK_RPM_PACKAGE_SUMMARY "${first}${rest}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/Engineering")
set(CPACK_RPM_CHANGELOG_FILE "${CMAKE_BINARY_DIR}/rpm-changelog")
# The manual directories belong to the system, as /usr/share/doc does.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/man /usr/share/man/man1 /usr/share/man/de
    /usr/share/man/de/man1)
# Macros for the recipe that CPack writes for rpmbuild, so that every
# build gives the same .rpm: its time and file times are the changelog's,
# the host is no real one, and nothing depends on the number of
# processors or on build-id links into system directories.
set(CPACK_RPM_SPEC_MORE_DEFINE
    "%define packager ${CPACK_PACKAGE_CONTACT}
%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _build_id_links none
%define _binary_payload w9.gzdio")

# cpack reads these files when it runs: the first before each package, the
# second once its files are in place, the third once it is made.
set(cpack_scripts "${CMAKE_BINARY_DIR}/cpack")
file(MAKE_DIRECTORY "${cpack_scripts}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack/ProjectConfig.cmake.in
               "${cpack_scripts}/ProjectConfig.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${cpack_scripts}/ProjectConfig.cmake")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack/Stage.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack/Normalise.cmake)
set(CPACK_SOURCE_GENERATOR TGZ)

include(CPack)

if(SALZTABELLE_PACKAGING AND NOT WIN32)
  salztabelle_require_program(FILE_COMMAND file file)
  salztabelle_require_program(DPKG_SHLIBDEPS dpkg-shlibdeps dpkg-dev)
  if(NOT CMAKE_CROSSCOMPILING)
    salztabelle_require_program(RPMBUILD rpmbuild rpm)
  endif()
  # dpkg-shlibdeps reads a cross build's libc through Debian's multiarch.
  if(CMAKE_CROSSCOMPILING AND NOT EXISTS "/usr/lib/${SALZTABELLE_TRIPLET}/libc.so.6")
    salztabelle_missing("the ${SALZTABELLE_DEBIAN_ARCHITECTURE} libc"
                        "libc6:${SALZTABELLE_DEBIAN_ARCHITECTURE}")
  endif()
endif()

# The source tarball is HEAD as git archive makes it, so that nothing
# uncommitted can go into a release. An unpacked source tarball has no
# git, and makes none.
set(source_tarball "${PROJECT_NAME}-${PROJECT_VERSION}.tar.gz")
if(EXISTS "${PROJECT_SOURCE_DIR}/.git")
  if(SALZTABELLE_PACKAGING AND NOT CMAKE_CROSSCOMPILING)
    salztabelle_require_program(GIT_COMMAND git git)
  else()
    find_program(GIT_COMMAND git)
  endif()
  add_custom_target(
    source_tarball
    COMMAND ${CMAKE_COMMAND} "-DGIT=${GIT_COMMAND}" "-DGZIP=${GZIP}"
            "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
            "-DPREFIX=${PROJECT_NAME}-${PROJECT_VERSION}/"
            "-DOUTPUT=${CMAKE_BINARY_DIR}/${source_tarball}"
            -P ${CMAKE_CURRENT_LIST_DIR}/SourceTarball.cmake
    COMMENT "Making ${source_tarball} from git's HEAD"
    VERBATIM)
else()
  add_custom_target(
    source_tarball
    COMMAND ${CMAKE_COMMAND} -E rm -f "${CMAKE_BINARY_DIR}/${source_tarball}"
    COMMENT "No ${source_tarball}: it is made from a git checkout, and this is none"
    VERBATIM)
endif()

add_custom_target(
  checksums
  COMMAND ${CMAKE_COMMAND} "-DDIRECTORY=${CMAKE_BINARY_DIR}"
          "-DPATTERNS=${PROJECT_NAME}_${PROJECT_VERSION}_*.deb;${PROJECT_NAME}-${PROJECT_VERSION}-*.rpm;${PROJECT_NAME}-${PROJECT_VERSION}-*.tar.gz;${PROJECT_NAME}-${PROJECT_VERSION}-*.zip;${source_tarball}"
          -P ${CMAKE_CURRENT_LIST_DIR}/Checksums.cmake
  COMMENT "Writing SHA256SUMS"
  VERBATIM)
add_dependencies(checksums source_tarball)
