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

# The icons for a home screen and an installed app, drawn from the
# program's vector icon. Each is NAME:SIZE:DRAWING:BACKGROUND, the drawing
# SIZE pixels square, or DRAWING pixels square in its middle on an opaque
# BACKGROUND. The "any" icons keep the sheet's own outline on a clear ground.
# The maskable ones are cut to a circle, a squircle or a drop by Android:
# the sheet's farthest corner is 0.62 of the drawing's width from its
# middle, so at 5/8 of the icon it lies inside the inner 80 % circle that
# every such cut keeps. iOS fills a clear ground with black and rounds the
# corners of its icon (apple-touch-icon) by a fifth of its width.
find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
    message(FATAL_ERROR "Für die Symbole der Seite fehlt rsvg-convert (Debian-Paket librsvg2-bin).")
endif()
set(WEB_ICONS)
foreach(icon IN ITEMS icon-192:192:192: icon-512:512:512: icon-maskable-192:192:120:white
        icon-maskable-512:512:320:white apple-touch-icon:180:128:white)
    string(REPLACE ":" ";" icon "${icon}")
    list(GET icon 0 name)
    list(GET icon 1 size)
    list(GET icon 2 drawing)
    math(EXPR margin "(${size} - ${drawing}) / 2")
    set(ground)
    if(margin GREATER 0)
        list(GET icon 3 background)
        set(ground -b ${background} --page-width ${size} --page-height ${size} --left ${margin} --top ${margin})
    endif()
    add_custom_command(OUTPUT ${name}.png
        COMMAND ${RSVG_CONVERT} -w ${drawing} -h ${drawing} ${ground} -o ${name}.png
            ${CMAKE_CURRENT_SOURCE_DIR}/resources/bruchrechner.svg
        DEPENDS resources/bruchrechner.svg VERBATIM)
    list(APPEND WEB_ICONS ${name}.png)
endforeach()
add_custom_target(web_icons ALL DEPENDS ${WEB_ICONS})
