# Runs the Windows executable with stdout a file, under Wine if WINE is set:
# text mode must turn each line end into CR LF and leave every other byte
# as it is. The executable must need no DLL beyond the system's own.
# DIR is the test's build folder: it holds the Wine prefix and the files
# of the run.
set(out "${DIR}/windows_output.out")
set(err "${DIR}/windows_output.err")
set(failures "")

if(OBJDUMP)
  execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers)
  string(REGEX MATCHALL "DLL Name: [^\n]*" dlls "${headers}")
  list(FILTER dlls EXCLUDE REGEX "DLL Name: (KERNEL32|msvcrt|api-ms-win-)")
  if(dlls)
    string(APPEND failures "needs DLLs beside it: ${dlls}\n")
  endif()
endif()

set(runner "")
if(WINE)
  set(ENV{WINEPREFIX} "${DIR}/wineprefix")
  set(ENV{WINEDEBUG} "-all")
  # No Mono or Gecko: a console program needs neither, and setting up a
  # prefix would otherwise offer to download them.
  set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
  # A new prefix is set up on first use, noisily; do that apart from the run.
  if(NOT EXISTS "${DIR}/wineprefix/system.reg")
    execute_process(COMMAND ${WINE} wineboot --init OUTPUT_QUIET ERROR_QUIET)
  endif()
  set(runner ${WINE})
endif()
execute_process(COMMAND ${runner} ${PROGRAM} OUTPUT_FILE ${out}
                ERROR_FILE ${err} RESULT_VARIABLE status)

file(READ "${EXPECTED}" table)
string(REPLACE "\n" "\r\n" table "${table}")
file(WRITE "${DIR}/windows_output.expected" "${table}")

if(NOT status STREQUAL "0")
  string(APPEND failures "exit status ${status}, expected 0\n")
endif()
file(SIZE "${out}" size)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                        "${DIR}/windows_output.expected" "${out}"
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  string(APPEND failures "stdout (${size} bytes) differs from the CR LF "
                         "form of the table (375 bytes): see ${out}\n")
endif()
file(READ "${err}" errors)
if(NOT errors STREQUAL "")
  string(APPEND failures "stderr is not empty:\n${errors}")
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
