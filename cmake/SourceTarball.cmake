# SPDX-License-Identifier: MIT
# Writes OUTPUT: HEAD of the git checkout SOURCE_DIR as git archive makes
# it, every file under PREFIX and dated as the commit is, gzipped without
# a name or a time, so that the same commit always gives the same bytes.
if(NOT GIT)
  message(FATAL_ERROR "The source tarball needs git. To install:\n"
                      "  sudo apt-get install --no-install-recommends git")
endif()
execute_process(
  COMMAND ${GIT} -C "${SOURCE_DIR}" archive --format=tar "--prefix=${PREFIX}" HEAD
  COMMAND ${GZIP} -9n
  OUTPUT_FILE "${OUTPUT}.tmp"
  RESULTS_VARIABLE results)
foreach(result IN LISTS results)
  if(NOT result EQUAL 0)
    file(REMOVE "${OUTPUT}.tmp")
    message(FATAL_ERROR "git archive HEAD | gzip failed: ${results}")
  endif()
endforeach()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
