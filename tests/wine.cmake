# SPDX-License-Identifier: MIT
# The Windows tests' Wine, as their fixture makes and ends it.
#   make: makes the prefix, showing wineboot's own output where it fails,
#         and waits for the server to end, so that no row runs beside
#         what wineboot started; then starts one server, and Wine's own
#         processes with it, that the rows share. A row that started
#         them itself, several at once under load, would have on its
#         stderr whatever they print (Wine 10 has crashed there).
#   end:  ends that server, waits for it, and removes the directory of
#         /tmp that the prefix names for its socket and lock: Wine leaves
#         it, and nothing uses it once the server has ended.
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
if(ACTION STREQUAL "end")
  execute_process(COMMAND "${WINESERVER}" --kill)
endif()
execute_process(COMMAND "${WINESERVER}" --wait RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wineserver --wait ended with ${status}")
endif()
if(ACTION STREQUAL "make")
  # It outlives the last row by a minute, where a run is cut short and
  # its end never comes. It and Wine's processes write to a file, not to
  # a pipe that the fixture would wait on while they live.
  set(log "${PREFIX}/shared-server.log")
  execute_process(COMMAND "${WINESERVER}" --persistent=60 INPUT_FILE /dev/null OUTPUT_FILE "${log}"
                  ERROR_FILE "${log}" RESULT_VARIABLE status)
  if(status EQUAL 0)
    execute_process(COMMAND "${WINE}" cmd /c exit INPUT_FILE /dev/null OUTPUT_FILE "${log}"
                    ERROR_FILE "${log}" RESULT_VARIABLE status)
  endif()
  if(NOT status EQUAL 0)
    file(READ "${log}" output)
    message(FATAL_ERROR "Wine's server and its processes do not start (${status}):\n${output}")
  endif()
endif()
if(ACTION STREQUAL "end" AND EXISTS "${PREFIX}/wineserver")
  file(READ "${PREFIX}/wineserver" name)
  string(STRIP "${name}" name)
  if(name MATCHES "^wine-[A-Za-z0-9]+$")
    file(REMOVE_RECURSE "/tmp/${name}")
  endif()
endif()
