# SPDX-License-Identifier: MIT

# What the programs share in the installed tree, and the Debian package built from it with
# CPack. Each program installs itself and its desktop files (tallyfen_add_program,
# cmake/Program.cmake).

install(FILES ${TALLYFEN_DATA_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian package. The shared-library dependencies (Qt, the C++ runtime) are computed by
# dpkg-shlibdeps from the installed binaries; the fonts the programs map their design faces
# to are named here: the Ming face, the CJK sans face of the instruction strip and the
# Arial-compatible face all set the layout.
set(TALLYFEN_MAINTAINER "Tallyfen maintainers <maintainers@tallyfen.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallyfen)
set(CPACK_PACKAGE_VENDOR "Tallyfen")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TALLYFEN_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "score sheets and a class book for semester scores")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Desktop programs with a Traditional Chinese interface with which a teacher"
  "works out semester scores: scorvane, the weighted score sheet (four"
  "homework scores, the midterm and the final exam, each with its weight),"
  "quillmark, the quick score sheet, and tallyfen, the class book, which keeps"
  "a whole class in one file, computes each student by the sheets' own rules,"
  "imports and exports spreadsheets and prints report cards.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TALLYFEN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The class book's files are read through Qt SQL's SQLite driver, a plugin: no binary links it.
# Nor the libraries the class book opens on first use (classbook/lazylibs.cpp): their packages
# as the build found them.
set(lazy_packages "")
foreach(module MINIZIP XLSXWRITER QPDF)
  if(CLASSBOOK_${module}_PACKAGE)
    string(APPEND lazy_packages ", ${CLASSBOOK_${module}_PACKAGE}")
  endif()
endforeach()
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-arphic-uming, fonts-noto-cjk, fonts-liberation2, qt6-translations-l10n, libqt6sql6-sqlite${lazy_packages}")
include(CPack)
