# SPDX-License-Identifier: GPL-3.0-or-later
# The browser: what every program built for it is linked with, and the icons
# that the page's manifest names. scripts/web puts the program, Qt's loader
# and the page (web/) together into one folder.

# What every program built for the browser takes, the program and the
# benchmark's Qt floor alike: Qt's platform for the browser, and no other
# plugin (the program reads no pictures, and Qt draws with its own style);
# and the runtime for a page under a Content-Security-Policy without
# 'unsafe-eval', which makes no functions from strings and runs in a
# browser only.
function(bruch_web_program target)
    qt_import_plugins(${target}
        INCLUDE_BY_TYPE platforms Qt6::QWasmIntegrationPlugin
        EXCLUDE_BY_TYPE imageformats iconengines generic platforminputcontexts platformthemes styles)
    target_link_options(${target} PRIVATE "SHELL:-s DYNAMIC_EXECUTION=0" "SHELL:-s ENVIRONMENT=web")
endfunction()
bruch_web_program(bruchrechner)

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
