# SPDX-License-Identifier: MIT
# Run by cpack once it has made a package. CPack's .deb counts directory
# sizes into Installed-Size, which then depends on the file system, and
# its tarball lists the files in the order the file system gives them.
# Both are made again from the same files by the tools that get them
# right: dpkg-deb, and GNU tar in name order.
set(package "${CPACK_PACKAGE_FILES}")
set(epoch "$ENV{SOURCE_DATE_EPOCH}")

if(CPACK_GENERATOR STREQUAL "DEB")
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/normalised")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}/DEBIAN")
  execute_process(
    COMMAND dpkg-deb --fsys-tarfile "${package}"
    COMMAND tar -x -p -C "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(
    COMMAND dpkg-deb --ctrl-tarfile "${package}"
    COMMAND tar -x -p -C "${tree}/DEBIAN" COMMAND_ERROR_IS_FATAL ANY)

  # As dpkg-gencontrol counts: a regular file or a symbolic link by its
  # size in KiB, rounded up, anything else as 1.
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${tree}/*")
  set(kib 0)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^${tree}/DEBIAN(/|$)")
      continue()
    endif()
    if(IS_SYMLINK "${entry}" OR NOT IS_DIRECTORY "${entry}")
      file(SIZE "${entry}" bytes)
      math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
    else()
      math(EXPR kib "${kib} + 1")
    endif()
  endforeach()
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n"
                       control "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  # The tree and its DEBIAN were made here, under the caller's umask.
  file(CHMOD "${tree}" "${tree}/DEBIAN" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
            dpkg-deb --root-owner-group -Zgzip -z9 --build "${tree}" "${package}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  cmake_path(GET CPACK_TEMPORARY_DIRECTORY FILENAME top)
  execute_process(
    COMMAND tar --create --file=- --sort=name --format=gnu "--mtime=@${epoch}"
            --owner=0 --group=0 --numeric-owner
            -C "${CPACK_TOPLEVEL_DIRECTORY}" "${top}"
    COMMAND gzip -9n
    OUTPUT_FILE "${package}" COMMAND_ERROR_IS_FATAL ANY)
endif()
