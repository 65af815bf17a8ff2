# SPDX-License-Identifier: GPL-3.0-or-later
# The browser: the parts of Qt linked into the program, and the icons that
# the page's manifest names. scripts/web puts the program, Qt's loader and
# the page (web/) together into one folder.

# Qt's platform for the browser, and no other plugin: the program reads no
# pictures, and Qt draws with its own style.
qt_import_plugins(bruchrechner
    INCLUDE_BY_TYPE platforms Qt6::QWasmIntegrationPlugin
    EXCLUDE_BY_TYPE imageformats iconengines generic platforminputcontexts platformthemes styles)

# The icons for a home screen, drawn from the program's vector icon.
find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
    message(FATAL_ERROR "Für die Symbole der Seite fehlt rsvg-convert (Debian-Paket librsvg2-bin).")
endif()
set(WEB_ICONS)
foreach(size IN ITEMS 192 512)
    add_custom_command(OUTPUT icon-${size}.png
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o icon-${size}.png
            ${CMAKE_CURRENT_SOURCE_DIR}/resources/bruchrechner.svg
        DEPENDS resources/bruchrechner.svg VERBATIM)
    list(APPEND WEB_ICONS icon-${size}.png)
endforeach()
add_custom_target(web_icons ALL DEPENDS ${WEB_ICONS})

# The page runs under a Content-Security-Policy without 'unsafe-eval': the
# runtime makes no functions from strings. It runs in a browser only.
target_link_options(bruchrechner PRIVATE "SHELL:-s DYNAMIC_EXECUTION=0" "SHELL:-s ENVIRONMENT=web")
