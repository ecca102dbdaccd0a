# SPDX-License-Identifier: MIT
# A release is made of its preset and of nothing that the builder left
# about: a packaging configure refuses a value in its cache that its
# preset does not set (one left by an earlier configure, say), naming
# each, as ReleaseEnvironment.cmake refuses the environment. A plain
# build takes these, as a packager expects. It then writes what shapes
# the program, which the release's checksums step compares with what the
# packages were made of.

# The cache variables that a preset sets, through the presets it
# inherits; a toolchain file sets the compiler.
file(READ "${PROJECT_SOURCE_DIR}/CMakePresets.json" presets)
string(JSON preset_count LENGTH "${presets}" configurePresets)
math(EXPR last_preset "${preset_count} - 1")
function(salztabelle_preset_sets preset)
  foreach(index RANGE ${last_preset})
    string(JSON name GET "${presets}" configurePresets ${index} name)
    if(NOT name STREQUAL preset)
      continue()
    endif()
    string(JSON variables ERROR_VARIABLE none GET "${presets}" configurePresets ${index}
           cacheVariables)
    if(NOT none)
      string(JSON count LENGTH "${variables}")
      math(EXPR last "${count} - 1")
      foreach(member RANGE ${last})
        string(JSON variable MEMBER "${variables}" ${member})
        set_property(GLOBAL APPEND PROPERTY salztabelle_preset_sets ${variable})
      endforeach()
    endif()
    string(JSON toolchain ERROR_VARIABLE none GET "${presets}" configurePresets ${index}
           toolchainFile)
    if(NOT none)
      set_property(GLOBAL APPEND PROPERTY salztabelle_preset_sets CMAKE_CXX_COMPILER)
    endif()
    string(JSON type ERROR_VARIABLE none TYPE "${presets}" configurePresets ${index} inherits)
    if(type STREQUAL "STRING")
      string(JSON parent GET "${presets}" configurePresets ${index} inherits)
      salztabelle_preset_sets(${parent})
    elseif(type STREQUAL "ARRAY")
      string(JSON count LENGTH "${presets}" configurePresets ${index} inherits)
      math(EXPR last "${count} - 1")
      foreach(member RANGE ${last})
        string(JSON parent GET "${presets}" configurePresets ${index} inherits ${member})
        salztabelle_preset_sets(${parent})
      endforeach()
    endif()
  endforeach()
endfunction()

set(refusals "")
# What shapes the program: the project's own settings, the build type,
# the compiler and the flags. A value that the preset does not set must be
# the one that the project or CMake starts with.
set(shaping "^(SALZTABELLE_[A-Z_]+|CMAKE_BUILD_TYPE|CMAKE_CXX_COMPILER|CMAKE_[A-Z]+(_LINKER)?_FLAGS(_[A-Z]+)?)$")
if(NOT SALZTABELLE_PRESET)
  list(APPEND refusals "no preset: a release is configured by its preset (cmake --preset release)")
else()
  salztabelle_preset_sets(${SALZTABELLE_PRESET})
endif()
get_property(preset_sets GLOBAL PROPERTY salztabelle_preset_sets)
get_cmake_property(cache_variables CACHE_VARIABLES)
string(CONCAT configuration "generator ${CMAKE_GENERATOR}\n"
       "compiler ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}\n")
foreach(variable IN LISTS cache_variables)
  get_property(type CACHE ${variable} PROPERTY TYPE)
  # Found programs and the results of checks are the project's own.
  if(NOT variable MATCHES "${shaping}" OR type MATCHES "^(INTERNAL|STATIC|FILEPATH)$"
     AND NOT variable STREQUAL "CMAKE_CXX_COMPILER")
    continue()
  endif()
  string(APPEND configuration "${variable}=${${variable}}\n")
  if(variable IN_LIST preset_sets)
    continue()
  endif()
  set(start "")
  if(DEFINED ${variable}_INIT)
    set(start "${${variable}_INIT}")
  elseif(type STREQUAL "BOOL")
    set(start OFF)
  endif()
  string(STRIP "${${variable}}" value)
  string(STRIP "${start}" start)
  if(NOT value STREQUAL start)
    list(APPEND refusals "${variable}=\"${${variable}}\" in the cache, which the preset ${SALZTABELLE_PRESET} does not set")
  endif()
endforeach()

salztabelle_refuse("${refusals}" "Remove these: cmake --fresh --preset ${SALZTABELLE_PRESET}, or delete ${CMAKE_BINARY_DIR}/CMakeCache.txt.")
file(WRITE "${CMAKE_BINARY_DIR}/package/configuration" "${configuration}")
