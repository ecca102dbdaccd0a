# cpack in a build tree makes a .deb and a .tar.gz of what install() puts
# in place: the program and its manual page.
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_VENDOR "salztabelle maintainers")
set(CPACK_PACKAGE_CONTACT
    "salztabelle maintainers <maintainers@users.noreply.c-seed-4abc5a5e.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "salztabelle writes a fixed four-line table, in German, of the salts that \
form when three bases (Natronlauge, Kalilauge, Kalkwasser) neutralise four \
acids (Salzsäure, Schwefelsäure, Salpetersäure, Kohlensäure), and exits. \
It reads no arguments, environment or input; a table that could not be \
written is reported on standard error with exit status 1.")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
