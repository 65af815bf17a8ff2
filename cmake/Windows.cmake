# SPDX-License-Identifier: GPL-3.0-or-later
# Windows: the program file's own resources (icon, version information,
# manifest), the parts of Qt linked into it, and Qt's German texts.

set_target_properties(bruchrechner PROPERTIES WIN32_EXECUTABLE ON)

# Qt's Windows platform and Windows' own styles (Windows 11's, and Vista's
# for Windows 10); no other plugin: the program reads no pictures. The test
# suites and the benchmark's Qt floor take the same.
function(bruch_windows_plugins target)
    qt_import_plugins(${target}
        INCLUDE_BY_TYPE platforms Qt6::QWindowsIntegrationPlugin
        INCLUDE_BY_TYPE styles Qt6::QModernWindowsStylePlugin
        EXCLUDE_BY_TYPE imageformats iconengines generic platforminputcontexts platformthemes)
endfunction()
bruch_windows_plugins(bruchrechner)

# The icon in the sizes Windows asks for, 16 to 256 pixels: 32 x 32 is the
# program's own 16-colour MAINICON, the others are drawn from its vector form.
find_program(RSVG_CONVERT rsvg-convert)
find_program(ICOTOOL icotool)
find_program(CONVERT convert)
if(NOT RSVG_CONVERT OR NOT ICOTOOL OR NOT CONVERT)
    message(FATAL_ERROR "Für das Programmsymbol fehlen rsvg-convert, icotool oder convert "
        "(Debian-Pakete librsvg2-bin, icoutils, imagemagick).")
endif()
set(ICON_PNGS)
foreach(size IN ITEMS 16 20 24 32 40 48 64 128 256)
    if(size EQUAL 32)
        add_custom_command(OUTPUT icon-32.png
            COMMAND ${CONVERT} ${CMAKE_CURRENT_SOURCE_DIR}/resources/MAINICON.xpm PNG32:icon-32.png
            DEPENDS resources/MAINICON.xpm VERBATIM)
    else()
        add_custom_command(OUTPUT icon-${size}.png
            COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o icon-${size}.png
                ${CMAKE_CURRENT_SOURCE_DIR}/resources/bruchrechner.svg
            DEPENDS resources/bruchrechner.svg VERBATIM)
    endif()
    list(APPEND ICON_PNGS icon-${size}.png)
endforeach()
list(REMOVE_ITEM ICON_PNGS icon-256.png)
add_custom_command(OUTPUT bruchrechner.ico
    # 256 x 256 is kept as PNG inside the icon, as Windows expects.
    COMMAND ${ICOTOOL} -c -o bruchrechner.ico ${ICON_PNGS} -r icon-256.png
    DEPENDS ${ICON_PNGS} icon-256.png VERBATIM)

set(WINDOWS_ICON ${CMAKE_CURRENT_BINARY_DIR}/bruchrechner.ico)
set(WINDOWS_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/resources/windows/bruchrechner.manifest)
configure_file(resources/windows/bruchrechner.rc.in bruchrechner.rc @ONLY)
target_sources(bruchrechner PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/bruchrechner.rc)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/bruchrechner.rc PROPERTIES
    OBJECT_DEPENDS "${WINDOWS_ICON};${WINDOWS_MANIFEST}")

# Qt's own texts (a box's context menu, say) in German where Windows speaks
# German: Qt's translation from the build machine, carried in the program.
find_file(QTBASE_DE_QM qtbase_de.qm PATHS /usr/share/qt6/translations NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT QTBASE_DE_QM)
    message(FATAL_ERROR "Qt's deutsche Texte fehlen (Debian-Paket qt6-translations-l10n).")
endif()
qt_add_resources(bruch_ui qt_translations PREFIX /translations BASE /usr/share/qt6/translations
    FILES ${QTBASE_DE_QM})
