# SPDX-License-Identifier: MIT
# Fails unless the libraries that PROGRAM loads, as objdump -p lists them
# (NEEDED entries of an ELF file, DLL names of a PE file), are exactly
# EXPECTED, a list.
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers
                ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed (${status}): ${errors}")
endif()
string(REGEX MATCHALL "(  NEEDED +|DLL Name: )[^\n]+" lines "${headers}")
set(libraries "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^(  NEEDED +|DLL Name: )" "" library "${line}")
  list(APPEND libraries "${library}")
endforeach()
if(NOT libraries STREQUAL EXPECTED)
  message(FATAL_ERROR "${PROGRAM} loads [${libraries}], expected [${EXPECTED}]")
endif()
