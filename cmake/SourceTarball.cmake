# SPDX-License-Identifier: MIT
# Writes OUTPUT, a gzipped tarball of the files that git tracks in
# SOURCE_DIR, each under PREFIX/. Names, order, owners, modes and dates are
# fixed, so that the same commit always gives the same bytes: the date is
# SOURCE_DATE_EPOCH if the caller set it, EPOCH otherwise.
if(NOT GIT)
  message(FATAL_ERROR "the source tarball needs git, and a git checkout")
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(EPOCH "$ENV{SOURCE_DATE_EPOCH}")
endif()
execute_process(
  COMMAND ${GIT} ls-files -z
  COMMAND tar --create --file=- --format=gnu --no-recursion
          "--transform=s,^,${PREFIX}/," "--mtime=@${EPOCH}" --owner=0
          --group=0 --numeric-owner --mode=u+rw,go=rX --null --files-from=-
  COMMAND ${GZIP} -9n
  WORKING_DIRECTORY "${SOURCE_DIR}"
  OUTPUT_FILE "${OUTPUT}.tmp"
  RESULTS_VARIABLE results)
foreach(result IN LISTS results)
  if(NOT result EQUAL 0)
    file(REMOVE "${OUTPUT}.tmp")
    message(FATAL_ERROR "git ls-files | tar | gzip failed: ${results}")
  endif()
endforeach()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
