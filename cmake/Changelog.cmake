# SPDX-License-Identifier: MIT
# Reads CHANGELOG.md, whose sections begin "## VERSION (YYYY-MM-DD)", newest
# first, each followed by a list of "- " items. Sets
#   salztabelle_release_epoch  the newest section's date as a Unix time,
#                              the date of every file in the packages;
# and writes the changes in Debian's form to ${CMAKE_BINARY_DIR}/changelog
# and in rpm's to ${CMAKE_BINARY_DIR}/rpm-changelog. The newest section
# must be the version that project() declares, and the manual pages must
# be dated as it is, so that the version and the date are each written in
# one place only.

# DATE formatted by GNU date(1), in English and UTC.
find_program(DATE_COMMAND date REQUIRED)
function(format_date date format out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${DATE_COMMAND} -u -d "${date}"
            "+${format}"
    OUTPUT_VARIABLE formatted OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  set(${out} "${formatted}" PARENT_SCOPE)
endfunction()

set(changelog_source "${PROJECT_SOURCE_DIR}/CHANGELOG.md")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                       "${changelog_source}")
file(STRINGS "${changelog_source}" changelog_lines ENCODING UTF-8)

set(debian_changelog "")
set(rpm_changelog "")
set(trailer "")
unset(salztabelle_release_epoch)
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## ([0-9.]+) \\(([0-9]+-[0-9]+-[0-9]+)\\)$")
    set(version "${CMAKE_MATCH_1}")
    set(date "${CMAKE_MATCH_2}")
    if(NOT DEFINED salztabelle_release_epoch)
      if(NOT version STREQUAL PROJECT_VERSION)
        message(FATAL_ERROR "CHANGELOG.md's newest section is ${version}, "
                            "but project() says ${PROJECT_VERSION}")
      endif()
      format_date(${date} "%s" salztabelle_release_epoch)
      format_date(${date} "%B %-d, %Y" page_date)
    endif()
    format_date(${date} "%a, %d %b %Y %T %z" debian_date)
    format_date(${date} "%a %b %d %Y" rpm_date)
    string(APPEND debian_changelog "${trailer}"
           "${PROJECT_NAME} (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${CPACK_PACKAGE_CONTACT}  ${debian_date}\n\n")
    if(rpm_changelog)
      string(APPEND rpm_changelog "\n")
    endif()
    string(APPEND rpm_changelog
           "* ${rpm_date} ${CPACK_PACKAGE_CONTACT} - ${version}-1\n")
  elseif(DEFINED version AND line MATCHES "^(- |  )(.*)$")
    string(REPLACE "`" "" text "${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_1 STREQUAL "- ")
      string(APPEND debian_changelog "  * ${text}\n")
      string(APPEND rpm_changelog "- ${text}\n")
    else()
      string(APPEND debian_changelog "    ${text}\n")
      string(APPEND rpm_changelog "  ${text}\n")
    endif()
  endif()
endforeach()
if(NOT DEFINED salztabelle_release_epoch)
  message(FATAL_ERROR "CHANGELOG.md has no section \"## VERSION (YYYY-MM-DD)\"")
endif()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
file(WRITE "${CMAKE_BINARY_DIR}/changelog" "${debian_changelog}${trailer}")
file(WRITE "${CMAKE_BINARY_DIR}/rpm-changelog" "${rpm_changelog}")

foreach(page IN ITEMS man/salztabelle.1 man/de/salztabelle.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                         "${PROJECT_SOURCE_DIR}/${page}")
  file(STRINGS "${PROJECT_SOURCE_DIR}/${page}" dd REGEX "^\\.Dd ")
  if(NOT dd STREQUAL ".Dd ${page_date}")
    message(FATAL_ERROR "${page} says \"${dd}\", but CHANGELOG.md's newest "
                        "section is dated ${page_date}: \".Dd ${page_date}\"")
  endif()
endforeach()
