# SPDX-License-Identifier: MIT
# Reads CHANGELOG.md: a title, then sections, newest first, each a heading
# "## VERSION (YYYY-MM-DD)", or "## VERSION (YYYY-MM-DD HH:MM UTC)" for a
# release on the day of another, followed by a list of "- " items,
# continued by lines indented by two blanks; each version once, falling,
# and each date, midnight UTC where it names no time, before the one
# above it: two releases dated alike would share SOURCE_DATE_EPOCH, which
# lintian rejects. The newest section must be the version
# that project() declares, and the manual pages must be dated as it is, so
# that the version and the date are each written in one place only. Sets
#   salztabelle_changelog_epoch   the newest section's date as a Unix time
#   salztabelle_debian_changelog  the changes in Debian's form
#   salztabelle_rpm_changelog     the changes in rpm's form

set(salztabelle_contact
    "salztabelle maintainers <maintainers@users.noreply.c-seed-4abc5a5e.example>")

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

# A line that is neither a heading nor an item would be lost, and a heading
# off by a blank would merge its release into the one before it: both are
# refused.
function(changelog_error line what)
  message(FATAL_ERROR "CHANGELOG.md: ${what}:\n  \"${line}\"")
endfunction()

set(debian_changelog "")
set(rpm_changelog "")
set(trailer "")
unset(salztabelle_changelog_epoch)
unset(version)
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^#")
    if(line STREQUAL "# Changes" AND NOT DEFINED version)
      continue()
    endif()
    if(NOT line MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])( [0-2][0-9]:[0-5][0-9] UTC)?\\)$")
      changelog_error("${line}" "a heading not of the form \"## VERSION (YYYY-MM-DD)\" or \"## VERSION (YYYY-MM-DD HH:MM UTC)\"")
    endif()
    set(section_version "${CMAKE_MATCH_1}")
    set(section_date "${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
    if(NOT CMAKE_MATCH_3)
      string(APPEND section_date " 00:00 UTC")
    endif()
    # Newest first: each section's version below the one before it, its
    # date before that one's, as Debian's changelog wants them. The dates
    # compare as text: each is written alike.
    if(DEFINED version AND NOT section_version VERSION_LESS version)
      changelog_error("${line}" "a section whose version is not below ${version}, the one above it")
    endif()
    if(DEFINED version AND NOT section_date STRLESS date)
      changelog_error("${line}" "a section not dated before ${date}, the one above it")
    endif()
    set(version "${section_version}")
    set(date "${section_date}")
    if(NOT DEFINED salztabelle_changelog_epoch)
      if(NOT version STREQUAL PROJECT_VERSION)
        message(FATAL_ERROR "CHANGELOG.md's newest section is ${version}, "
                            "but project() says ${PROJECT_VERSION}: a release raises "
                            "VERSION in CMakeLists.txt's project() and adds its section "
                            "to CHANGELOG.md, both at once")
      endif()
      format_date("${date}" "%s" salztabelle_changelog_epoch)
      format_date("${date}" "%B %-d, %Y" page_date)
    endif()
    format_date("${date}" "%a, %d %b %Y %T %z" debian_date)
    format_date("${date}" "%a %b %d %Y" rpm_date)
    string(APPEND debian_changelog "${trailer}"
           "${PROJECT_NAME} (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${salztabelle_contact}  ${debian_date}\n\n")
    if(rpm_changelog)
      string(APPEND rpm_changelog "\n")
    endif()
    string(APPEND rpm_changelog
           "* ${rpm_date} ${salztabelle_contact} - ${version}-1\n")
  elseif(NOT DEFINED version OR line STREQUAL "")
    continue()
  elseif(line MATCHES "^(- |  )(.*)$")
    string(REPLACE "`" "" text "${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_1 STREQUAL "- ")
      string(APPEND debian_changelog "  * ${text}\n")
      string(APPEND rpm_changelog "- ${text}\n")
    else()
      string(APPEND debian_changelog "    ${text}\n")
      string(APPEND rpm_changelog "  ${text}\n")
    endif()
  else()
    changelog_error("${line}" "a line in a section that is neither an item (\"- \") nor its continuation (two blanks)")
  endif()
endforeach()
if(NOT DEFINED salztabelle_changelog_epoch)
  message(FATAL_ERROR "CHANGELOG.md has no section \"## VERSION (YYYY-MM-DD)\"")
endif()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
set(salztabelle_debian_changelog "${debian_changelog}${trailer}")
set(salztabelle_rpm_changelog "${rpm_changelog}")

foreach(page IN LISTS manual_pages)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                         "${PROJECT_SOURCE_DIR}/${page}")
  file(STRINGS "${PROJECT_SOURCE_DIR}/${page}" dd REGEX "^\\.Dd ")
  if(NOT dd STREQUAL ".Dd ${page_date}")
    message(FATAL_ERROR "${page} says \"${dd}\", but CHANGELOG.md's newest "
                        "section is dated ${page_date}: \".Dd ${page_date}\"")
  endif()
  # The footer names the program and its version, as mandoc and groff show
  # it; without it, groff says "BSD" there.
  file(STRINGS "${PROJECT_SOURCE_DIR}/${page}" os REGEX "^\\.Os")
  if(NOT os STREQUAL ".Os ${PROJECT_NAME} ${PROJECT_VERSION}")
    message(FATAL_ERROR "${page} says \"${os}\", but the project is ${PROJECT_NAME} "
                        "${PROJECT_VERSION}: \".Os ${PROJECT_NAME} ${PROJECT_VERSION}\"")
  endif()
endforeach()
