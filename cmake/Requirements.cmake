# SPDX-License-Identifier: MIT
# What a build needs beyond a compiler and CMake is looked up when it is
# configured. Whatever is missing is named at the end, all at once, with
# the command line that installs it on Debian, so that a workflow either
# runs to its end or stops before it starts.

# Notes that WHAT is missing, and the Debian PACKAGE that brings it. A
# package of another architecture, such as libc6:arm64, is installed after
# adding that architecture to dpkg.
function(salztabelle_missing what package)
  set_property(GLOBAL APPEND PROPERTY salztabelle_missing_things "${what}")
  set_property(GLOBAL APPEND PROPERTY salztabelle_missing_packages "${package}")
endfunction()

# Sets VARIABLE to the path of PROGRAM, or notes PACKAGE as missing.
function(salztabelle_require_program variable program package)
  find_program(${variable} ${program})
  if(NOT ${variable})
    salztabelle_missing("${program}" "${package}")
  endif()
endfunction()

function(salztabelle_report_missing)
  get_property(things GLOBAL PROPERTY salztabelle_missing_things)
  get_property(packages GLOBAL PROPERTY salztabelle_missing_packages)
  if(NOT packages)
    return()
  endif()
  list(REMOVE_DUPLICATES packages)
  set(recipe "")
  foreach(package IN LISTS packages)
    if(package MATCHES ":(.+)$")
      string(APPEND recipe "sudo dpkg --add-architecture ${CMAKE_MATCH_1} && ")
      set(update "sudo apt-get update && ")
    endif()
  endforeach()
  list(JOIN things ", " things)
  list(JOIN packages " " packages)
  message(FATAL_ERROR
          "This build needs ${things}, which this machine lacks. To install:\n"
          "  ${recipe}${update}sudo apt-get install --no-install-recommends ${packages}")
endfunction()
