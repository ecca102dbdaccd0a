# SPDX-License-Identifier: MIT
# Ends the tests' Wine server and waits for it. Wine keeps the server's
# socket and lock in a directory of /tmp that the prefix names, and
# leaves it there; nothing uses it once the server has ended.
# Usage: cmake -DWINESERVER=PATH -DPREFIX=DIR -P wine_server_end.cmake
execute_process(COMMAND "${WINESERVER}" --wait RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wineserver --wait ended with ${status}")
endif()
if(EXISTS "${PREFIX}/wineserver")
  file(READ "${PREFIX}/wineserver" name)
  if(name MATCHES "^wine-[A-Za-z0-9]+$")
    file(REMOVE_RECURSE "/tmp/${name}")
  endif()
endif()
