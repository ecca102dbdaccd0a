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

# Sets WINESERVER to the server of the Wine that PACKAGES bring, or notes
# them as missing. Debian's Wine 10 in unstable keeps it beside its
# loader, in the multiarch library directory, and no longer on PATH.
# A wineserver is no whole Wine: win32's needs wine32:i386 beside it, so
# each of PACKAGES must be installed, where dpkg can say.
function(salztabelle_require_wineserver packages)
  file(GLOB beside_loader LIST_DIRECTORIES true /usr/lib/*/wine)
  find_program(WINESERVER wineserver PATHS ${beside_loader})
  if(NOT WINESERVER)
    salztabelle_missing(wineserver "${packages}")
  endif()
  find_program(SALZTABELLE_DPKG_QUERY dpkg-query)
  if(SALZTABELLE_DPKG_QUERY)
    foreach(package IN LISTS packages)
      execute_process(COMMAND ${SALZTABELLE_DPKG_QUERY} -W "-f=\${Status}" ${package}
                      OUTPUT_VARIABLE status ERROR_QUIET)
      if(NOT status MATCHES " installed$")
        salztabelle_missing("${package}" "${package}")
      endif()
    endforeach()
  endif()
endfunction()

# Multiarch installs libc6:ARCH only at the version of the system's own,
# which a mirror may lack: where dpkg knows ARCH already, apt is asked, as
# a simulation, whether it would install it. Either way the message says
# what to do should apt refuse it.
function(salztabelle_missing_libc architecture)
  salztabelle_missing("the ${architecture} libc" "libc6:${architecture}")
  list(JOIN SALZTABELLE_RELEASED_IN " or " releases)
  string(CONCAT way "build and test it without its packages:\n"
         "  cmake --preset ${architecture} -DSALZTABELLE_PACKAGING=OFF\n"
         "or package it where its libc6 installs: in a clean Debian ${releases} from its "
         "main archive, the releases that release ${architecture}.")
  string(CONCAT note "Should apt refuse libc6:${architecture} (multiarch needs it at the "
                "version of this system's own libc6, which a mirror may lack), " "${way}")
  find_program(SALZTABELLE_DPKG dpkg)
  find_program(SALZTABELLE_APT_GET apt-get)
  if(SALZTABELLE_DPKG AND SALZTABELLE_APT_GET)
    execute_process(COMMAND ${SALZTABELLE_DPKG} --print-foreign-architectures
                    OUTPUT_VARIABLE foreign ERROR_QUIET)
    string(REGEX MATCH "(^|\n)${architecture}(\n|$)" known "${foreign}")
    if(known)
      execute_process(COMMAND ${SALZTABELLE_APT_GET} -s -q install --no-install-recommends
                              --no-remove libc6:${architecture}
                      RESULT_VARIABLE refused OUTPUT_QUIET ERROR_QUIET)
      if(refused)
        string(CONCAT note "apt refuses libc6:${architecture} here (apt-get -s install "
                      "libc6:${architecture} fails): multiarch needs it at the version of "
                      "this system's own libc6, which this system's mirror may lack. "
                      "Instead, " "${way}")
      endif()
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY salztabelle_missing_notes "${note}")
endfunction()

# What else a build whose compiler is missing lacks: the build is
# configured once more, with the same cache values, in a tree of its own
# where the build machine's g++ stands in for the compiler; that
# configure writes what it found missing to a file, which is read into
# this one's notes, and the tree is removed.
function(salztabelle_gather_missing)
  set(tree "${CMAKE_BINARY_DIR}/CMakeFiles/stand-in")
  file(REMOVE_RECURSE "${tree}")
  get_cmake_property(variables CACHE_VARIABLES)
  set(definitions "")
  foreach(variable IN LISTS variables)
    get_property(type CACHE ${variable} PROPERTY TYPE)
    if(NOT type MATCHES "^(INTERNAL|STATIC)$" AND NOT variable MATCHES "^SALZTABELLE_CROSS_CXX$")
      string(REPLACE ";" "\\;" value "$CACHE{${variable}}")
      list(APPEND definitions "-D${variable}:${type}=${value}")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${CMAKE_SOURCE_DIR}" -B "${tree}"
                          -G "${CMAKE_GENERATOR}" ${definitions} -DSALZTABELLE_STAND_IN=ON
                  OUTPUT_QUIET ERROR_QUIET)
  if(EXISTS "${tree}/missing.cmake")
    include("${tree}/missing.cmake")
  endif()
  file(REMOVE_RECURSE "${tree}")
endfunction()

function(salztabelle_report_missing)
  get_property(things GLOBAL PROPERTY salztabelle_missing_things)
  get_property(packages GLOBAL PROPERTY salztabelle_missing_packages)
  get_property(notes GLOBAL PROPERTY salztabelle_missing_notes)
  # The configure that stands in for one without a compiler hands on
  # what it found, as calls of the functions above.
  if(SALZTABELLE_STAND_IN)
    set(calls "")
    foreach(thing package IN ZIP_LISTS things packages)
      string(APPEND calls "salztabelle_missing([=[${thing}]=] [=[${package}]=])\n")
    endforeach()
    foreach(note IN LISTS notes)
      string(APPEND calls "set_property(GLOBAL APPEND PROPERTY salztabelle_missing_notes [=[${note}]=])\n")
    endforeach()
    file(WRITE "${CMAKE_BINARY_DIR}/missing.cmake" "${calls}")
    message(FATAL_ERROR "This configure only finds what the build lacks.")
  endif()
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
  list(REMOVE_DUPLICATES things)
  list(JOIN things ", " things)
  list(JOIN packages " " packages)
  list(REMOVE_DUPLICATES notes)
  list(JOIN notes "\n" notes)
  if(notes)
    string(PREPEND notes "\n")
  endif()
  message(FATAL_ERROR
          "This build needs ${things}, which this machine lacks. To install:\n"
          "  ${recipe}${update}sudo apt-get install --no-install-recommends ${packages}${notes}")
endfunction()
