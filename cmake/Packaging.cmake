# SPDX-License-Identifier: MIT
# What is installed, and the packages cpack makes of it: on Linux a .deb
# and a binary tarball, on Windows a .zip; and, as the target
# source_tarball, the source tarball of the files git tracks.

set(CPACK_PACKAGE_CONTACT
    "salztabelle maintainers <maintainers@users.noreply.c-seed-4abc5a5e.example>")
include(${CMAKE_CURRENT_LIST_DIR}/Changelog.cmake)
find_program(GZIP gzip REQUIRED)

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
    WRITE "${CMAKE_BINARY_DIR}/copyright"
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${PROJECT_NAME}\n\n"
    "Files: *\n"
    "Copyright: ${copyright}\n"
    "License: Expat\n"
    " ${license}\n")
  install(FILES "${CMAKE_BINARY_DIR}/copyright"
          DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # Manual pages and the changelog go out compressed, as Debian wants them;
  # gzip -n leaves out the name and time that would differ between builds.
  set(compressed "")
  function(install_gzipped source output destination)
    add_custom_command(
      OUTPUT "${output}"
      COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${output}.tmp"
      COMMAND ${GZIP} -9nf "${output}.tmp"
      COMMAND ${CMAKE_COMMAND} -E rename "${output}.tmp.gz" "${output}"
      DEPENDS "${source}"
      VERBATIM)
    install(FILES "${output}" DESTINATION "${destination}")
    set(compressed ${compressed} "${output}" PARENT_SCOPE)
  endfunction()

  # man/LANGUAGE/ holds the translations, as share/man/LANGUAGE/ does.
  set(manual_pages "")
  foreach(page IN ITEMS salztabelle.1 de/salztabelle.1)
    get_filename_component(language "${page}" DIRECTORY)
    install_gzipped("${PROJECT_SOURCE_DIR}/man/${page}"
                    "${CMAKE_BINARY_DIR}/man/${page}.gz"
                    "${CMAKE_INSTALL_MANDIR}/${language}/man1")
    list(APPEND manual_pages "${PROJECT_SOURCE_DIR}/man/${page}")
  endforeach()
  install_gzipped("${CMAKE_BINARY_DIR}/changelog"
                  "${CMAKE_BINARY_DIR}/changelog.gz" "${CMAKE_INSTALL_DOCDIR}")
  add_custom_target(compressed_documents ALL DEPENDS ${compressed})

  set(CPACK_GENERATOR "DEB;TGZ")
endif()

set(CPACK_PACKAGE_VENDOR "The salztabelle authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines short enough for Debian's control file: CPack indents them but
# wraps none.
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
if(CMAKE_CROSSCOMPILING)
  # dpkg would name the build machine's architecture, not the target's.
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  endif()
endif()

# Every file in the packages is dated from the changelog, unless the caller
# has set SOURCE_DATE_EPOCH: cpack reads this file when it runs.
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake"
     CONTENT "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${salztabelle_release_epoch})
endif()
")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake")

include(CPack)

# The source tarball holds what git tracks and nothing else, in
# ${PROJECT_NAME}-${PROJECT_VERSION}/, dated like the packages.
find_package(Git QUIET)
set(source_tarball "${PROJECT_NAME}-${PROJECT_VERSION}.tar.gz")
add_custom_target(
  source_tarball
  COMMAND
    ${CMAKE_COMMAND} "-DGIT=${GIT_EXECUTABLE}" "-DGZIP=${GZIP}"
    "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "-DPREFIX=${PROJECT_NAME}-${PROJECT_VERSION}"
    "-DEPOCH=${salztabelle_release_epoch}"
    "-DOUTPUT=${CMAKE_BINARY_DIR}/${source_tarball}"
    -P ${CMAKE_CURRENT_LIST_DIR}/SourceTarball.cmake
  COMMENT "Making ${source_tarball}"
  VERBATIM)
