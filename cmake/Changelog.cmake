# SPDX-License-Identifier: MIT
# Reads CHANGELOG.md, whose sections begin "## VERSION (YYYY-MM-DD)", newest
# first, each followed by a list of "- " items. Sets
#   salztabelle_release_epoch  the newest section's date as a Unix time,
#                              the date of every file in the packages;
# and writes the Debian form of the changes to ${CMAKE_BINARY_DIR}/changelog.
# The newest section must be the version that project() declares, so that
# the version is still written in one place only.

# Days since 1970-01-01 of a date in the proleptic Gregorian calendar
# (H. Hinnant's days_from_civil).
function(days_from_civil year month day out)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR yoe "${year} - ${era} * 400")
  math(EXPR doy "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

# A date as Debian's changelog writes it: "Sun, 20 Dec 2026 00:00:00 +0000".
function(debian_date year month day out)
  days_from_civil(${year} ${month} ${day} days)
  math(EXPR weekday "(${days} + 4) % 7") # 1970-01-01 was a Thursday
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  math(EXPR month_index "${month} - 1")
  list(GET months ${month_index} month_name)
  math(EXPR day "${day}") # no leading zero
  set(${out} "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000"
      PARENT_SCOPE)
endfunction()

set(changelog_source "${PROJECT_SOURCE_DIR}/CHANGELOG.md")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                       "${changelog_source}")
file(STRINGS "${changelog_source}" changelog_lines ENCODING UTF-8)

set(section_pattern "^## ([0-9.]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
set(debian_changelog "")
set(trailer "")
unset(salztabelle_release_epoch)
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "${section_pattern}")
    set(version "${CMAKE_MATCH_1}")
    set(year "${CMAKE_MATCH_2}")
    set(month "${CMAKE_MATCH_3}")
    set(day "${CMAKE_MATCH_4}")
    if(NOT DEFINED salztabelle_release_epoch)
      if(NOT version STREQUAL PROJECT_VERSION)
        message(FATAL_ERROR "CHANGELOG.md's newest section is ${version}, "
                            "but project() says ${PROJECT_VERSION}")
      endif()
      days_from_civil(${year} ${month} ${day} days)
      math(EXPR salztabelle_release_epoch "${days} * 86400")
    endif()
    debian_date(${year} ${month} ${day} date)
    string(APPEND debian_changelog "${trailer}"
           "${PROJECT_NAME} (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${CPACK_PACKAGE_CONTACT}  ${date}\n\n")
  elseif(DEFINED version AND line MATCHES "^(- |  )(.*)$")
    string(REPLACE "`" "" text "${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_1 STREQUAL "- ")
      string(APPEND debian_changelog "  * ${text}\n")
    else()
      string(APPEND debian_changelog "    ${text}\n")
    endif()
  endif()
endforeach()
if(NOT DEFINED salztabelle_release_epoch)
  message(FATAL_ERROR "CHANGELOG.md has no section \"## VERSION (YYYY-MM-DD)\"")
endif()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
file(WRITE "${CMAKE_BINARY_DIR}/changelog" "${debian_changelog}${trailer}")
