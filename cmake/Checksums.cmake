# SPDX-License-Identifier: MIT
# Writes DIRECTORY/SHA256SUMS, in the form that sha256sum -c reads, for the
# files in DIRECTORY that match PATTERNS, in the byte order of their names.
set(files "")
foreach(pattern IN LISTS PATTERNS)
  file(GLOB matches RELATIVE "${DIRECTORY}" "${DIRECTORY}/${pattern}")
  list(APPEND files ${matches})
endforeach()
list(SORT files)
set(sums "")
foreach(file IN LISTS files)
  file(SHA256 "${DIRECTORY}/${file}" hash)
  string(APPEND sums "${hash}  ${file}\n")
endforeach()
file(WRITE "${DIRECTORY}/SHA256SUMS" "${sums}")
