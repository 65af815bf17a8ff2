# SPDX-License-Identifier: GPL-3.0-or-later
# Linux: the desktop entry, icons, metainfo, manual page and the Debian package.

# The icon theme's 32 x 32 picture, made from the icon compiled into the program.
qt_add_executable(make_icon_png resources/make_icon_png.cpp)
target_include_directories(make_icon_png PRIVATE resources)
target_link_libraries(make_icon_png PRIVATE Qt6::Gui)
add_custom_command(OUTPUT bruchrechner.png
    COMMAND make_icon_png ${CMAKE_CURRENT_BINARY_DIR}/bruchrechner.png
    DEPENDS make_icon_png resources/MAINICON.xpm)
add_custom_target(icon_png ALL DEPENDS bruchrechner.png)

include(GNUInstallDirs)
set(APP_ID io.github.bruchrechner.bruchrechner)
install(TARGETS bruchrechner RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES resources/bruchrechner.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/bruchrechner.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
install(FILES resources/bruchrechner.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Whoever publishes the package sets the maintainer; the default is a
# placeholder that lintian rightly reports as not deliverable.
set(BRUCH_MAINTAINER "Bruchrechner-Entwickler <bruchrechner@localhost>" CACHE STRING
    "Maintainer of the Debian package: Name <address>")

# The project's home page, for the metainfo and the package, is set by whoever
# publishes, like the maintainer. Without one, AppStream 1.0 warns that the
# metainfo lacks it.
set(BRUCH_HOMEPAGE "" CACHE STRING "Home page of the project: https://...")
set(METAINFO_HOMEPAGE "")
if(BRUCH_HOMEPAGE)
    string(REPLACE "&" "&amp;" escaped "${BRUCH_HOMEPAGE}")
    set(METAINFO_HOMEPAGE "  <url type=\"homepage\">${escaped}</url>\n")
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BRUCH_HOMEPAGE}")
endif()
configure_file(resources/${APP_ID}.metainfo.xml.in ${APP_ID}.metainfo.xml @ONLY)

# Debian's documentation files and the manual page, compressed as Debian
# wants them: gzip -9 without a name or time stamp, so builds are reproducible.
set(DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/bruchrechner)
configure_file(packaging/copyright.in copyright @ONLY)
configure_file(packaging/changelog.in changelog @ONLY)
foreach(source IN ITEMS ${CMAKE_CURRENT_BINARY_DIR}/changelog ${CMAKE_CURRENT_SOURCE_DIR}/packaging/bruchrechner.1)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${name}.gz
        COMMAND gzip -9nc ${source} > ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz
        DEPENDS ${source} VERBATIM)
    list(APPEND COMPRESSED_DOCS ${name}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${COMPRESSED_DOCS})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${DOC_DIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/bruchrechner.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME bruchrechner)
set(CPACK_PACKAGE_VENDOR "Bruchrechner")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "calculator for common fractions (German)")
# CPack puts the summary before this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Bruchrechner adds, subtracts, multiplies and divides two fractions
entered as numerator and denominator, and shows the result unreduced.
Numbers are 32-bit signed integers that wrap around on overflow. The
user interface is German.
.
Der Bruchrechner addiert, subtrahiert, multipliziert und dividiert zwei
Brüche, eingegeben als Zähler und Nenner, und zeigt das Ergebnis
ungekürzt. Gerechnet wird mit ganzen 32-Bit-Zahlen.")
set(CPACK_PACKAGE_CONTACT "${BRUCH_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The same sources give the same package: CPack stamps its files with the
# date of the changelog's newest entry, as Debian's own builds do, not with
# the clock's (SOURCE_DATE_EPOCH, where the caller sets none).
file(STRINGS packaging/changelog.in changelog_dates REGEX "^ -- .*  [A-Z][a-z][a-z], ")
list(GET changelog_dates 0 newest)
string(REGEX REPLACE "^ -- .*  " "" newest "${newest}")
execute_process(COMMAND date -d "${newest}" +%s OUTPUT_VARIABLE BRUCH_CHANGELOG_EPOCH
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/CPackSourceDate.cmake
    "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n    set(ENV{SOURCE_DATE_EPOCH} ${BRUCH_CHANGELOG_EPOCH})\nendif()\n")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackSourceDate.cmake)
include(CPack)
