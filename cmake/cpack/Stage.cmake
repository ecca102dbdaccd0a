# SPDX-License-Identifier: MIT
# Run by cpack once a package's files are in place, before it packs them.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
string(REGEX REPLACE "/$" "" prefix "${root}${CPACK_PACKAGING_INSTALL_PREFIX}")

# The .deb has Debian's copyright file and changelog in place of LICENSE.
if(CPACK_GENERATOR STREQUAL "DEB")
  file(REMOVE "${prefix}/share/doc/salztabelle/LICENSE")
  file(COPY "${salztabelle_debian_documents}/"
       DESTINATION "${prefix}/share/doc/salztabelle"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# .comment names the compilers of every object linked, glibc's start-up
# files included, and plain strip keeps it.
if(EXISTS "${prefix}/bin/salztabelle")
  execute_process(
    COMMAND ${salztabelle_objcopy} --remove-section=.comment
            "${prefix}/bin/salztabelle" COMMAND_ERROR_IS_FATAL ANY)
endif()

# cpack makes the tree's upper directories itself, under the caller's
# umask; install() made the rest as 0755.
file(GLOB_RECURSE directories LIST_DIRECTORIES true "${root}/*")
list(APPEND directories "${root}")
foreach(directory IN LISTS directories)
  if(IS_DIRECTORY "${directory}" AND NOT IS_SYMLINK "${directory}")
    file(CHMOD "${directory}" PERMISSIONS OWNER_READ OWNER_WRITE
         OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
