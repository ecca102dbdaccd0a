# Runs the Windows executable under Wine with stdout a file: text mode must
# turn each line end into CR LF and leave every other byte as it is.
set(ENV{WINEPREFIX} "${PREFIX}")
set(ENV{WINEDEBUG} "-all")

# A new prefix is set up on first use, noisily; do that apart from the run.
if(NOT EXISTS "${PREFIX}/system.reg")
  execute_process(COMMAND ${WINE} wineboot --init OUTPUT_QUIET ERROR_QUIET)
endif()

get_filename_component(dir "${PREFIX}" DIRECTORY)
set(out "${dir}/windows_output.out")
set(err "${dir}/windows_output.err")
execute_process(COMMAND ${WINE} ${PROGRAM} OUTPUT_FILE ${out} ERROR_FILE ${err}
                RESULT_VARIABLE status)

file(READ "${EXPECTED}" table)
string(REPLACE "\n" "\r\n" table "${table}")
file(WRITE "${dir}/windows_output.expected" "${table}")

set(failures "")
if(NOT status STREQUAL "0")
  string(APPEND failures "exit status ${status}, expected 0\n")
endif()
file(SIZE "${out}" size)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                        "${dir}/windows_output.expected" "${out}"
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
