# SPDX-License-Identifier: MIT
# A release takes nothing from the builder's environment that shapes a
# build: a packaging configure refuses each variable that
# release/environment.txt lists, naming it and the manual that names it.
# It runs before project(), whose compiler checks would read them, so
# that one refusal comes before any other failure they cause. A plain
# build takes them all, as a packager expects.

# Stops the configure, naming each refusal and what to do; a configure
# that stands in for one without its compiler only finds what the build
# lacks, and refuses nothing.
function(salztabelle_refuse refusals advice)
  if(refusals AND NOT SALZTABELLE_STAND_IN)
    list(JOIN refusals "\n  " refusals)
    message(FATAL_ERROR
            "A release takes nothing from the builder but its preset; this configure has\n"
            "  ${refusals}\n" "${advice}")
  endif()
endfunction()

# (tests/release_environment.sh hands it lists of its own.)
if(NOT DEFINED salztabelle_environment_list)
  set(salztabelle_environment_list "${CMAKE_CURRENT_LIST_DIR}/release/environment.txt")
endif()
set(refusals "")
file(STRINGS "${salztabelle_environment_list}" shaping_environment REGEX "^[A-Z]")
foreach(entry IN LISTS shaping_environment)
  if(NOT entry MATCHES "^([A-Z_]+) +(.+)$")
    message(FATAL_ERROR "${salztabelle_environment_list}: not a variable and its manual: ${entry}")
  endif()
  if(DEFINED ENV{${CMAKE_MATCH_1}})
    list(APPEND refusals
         "${CMAKE_MATCH_1}=\"$ENV{${CMAKE_MATCH_1}}\" in the environment, which ${CMAKE_MATCH_2} names")
  endif()
endforeach()
# A library that the dynamic loader preloads into every program may
# write to what each prints, which the release reads; one that writes
# nothing there (faketime's) is taken.
if(DEFINED ENV{LD_PRELOAD})
  execute_process(COMMAND ${CMAKE_COMMAND} -E true OUTPUT_VARIABLE printed)
  if(NOT printed STREQUAL "")
    string(STRIP "${printed}" printed)
    list(APPEND refusals
         "LD_PRELOAD=\"$ENV{LD_PRELOAD}\" in the environment, which ld.so(8) names: it loads a library that writes \"${printed}\" to what every program prints")
  endif()
endif()
salztabelle_refuse("${refusals}" "Unset these: what a compiler, its linker, make or CMake reads from the environment would shape the packages.")
