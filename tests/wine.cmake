# SPDX-License-Identifier: MIT
# The Windows tests' Wine, as their fixture makes and ends it.
#   make: makes the prefix, showing wineboot's own output where it fails,
#         and waits for the server to end, so that no row runs beside
#         what wineboot started.
#   end:  waits for the server to end, and removes the directory of /tmp
#         that the prefix names for its socket and lock: Wine leaves it,
#         and nothing uses it once the server has ended.
# Usage: cmake -DACTION=make|end -DWINE=PATH -DWINESERVER=PATH -DPREFIX=DIR -P wine.cmake
if(ACTION STREQUAL "make")
  # Wine's own messages, which the runs silence, tell why it failed.
  unset(ENV{WINEDEBUG})
  execute_process(COMMAND "${WINE}" wineboot --init RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "wineboot --init ended with ${status}:\n${output}")
  endif()
endif()
execute_process(COMMAND "${WINESERVER}" --wait RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wineserver --wait ended with ${status}")
endif()
if(ACTION STREQUAL "end" AND EXISTS "${PREFIX}/wineserver")
  file(READ "${PREFIX}/wineserver" name)
  string(STRIP "${name}" name)
  if(name MATCHES "^wine-[A-Za-z0-9]+$")
    file(REMOVE_RECURSE "/tmp/${name}")
  endif()
endif()
