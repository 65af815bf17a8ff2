# SPDX-License-Identifier: GPL-3.0-or-later
# The static Qt that the program for the browser is built against: Debian's
# qtbase source, configured with this file (cmake -C) by scripts/web for
# WebAssembly with Debian's emscripten. It keeps what the program uses:
# Core, Gui, Widgets and the browser's platform.

set(CMAKE_BUILD_TYPE MinSizeRel CACHE STRING "")
set(BUILD_SHARED_LIBS OFF CACHE BOOL "")
set(QT_BUILD_EXAMPLES OFF CACHE BOOL "")
set(QT_BUILD_TESTS OFF CACHE BOOL "")
set(QT_BUILD_BENCHMARKS OFF CACHE BOOL "")
set(QT_QMAKE_TARGET_MKSPEC wasm-emscripten CACHE STRING "")
set(QT_UNITY_BUILD ON CACHE BOOL "")

# The folders of the build stay out of the libraries (BRUCH_QT_BUILD_FLAGS,
# from scripts/web). Regular expressions are interpreted: a page may not
# compile code of its own.
set(CMAKE_C_FLAGS "-DPCRE2_DISABLE_JIT ${BRUCH_QT_BUILD_FLAGS}" CACHE STRING "")
set(CMAKE_CXX_FLAGS "${BRUCH_QT_BUILD_FLAGS}" CACHE STRING "")

# The error box is modal: the program waits in it for the user as it does
# on the desktop. A page can wait so only with emscripten's asyncify, which
# Qt compiles for and adds to every program it links.
set(QT_QMAKE_DEVICE_OPTIONS QT_EMSCRIPTEN_ASYNCIFY=1 CACHE STRING "")

# One thread, as every browser allows without special headers from the
# server. OpenGL stays: the browser's platform does not build without it,
# though the widgets are drawn by the processor into a canvas.
set(FEATURE_thread OFF CACHE BOOL "")

# Modules and features the program has no use for.
foreach(feature IN ITEMS sql network dbus printsupport xml concurrent testlib tabletevent jpeg gif
                         sharedmemory systemsemaphore commandlineparser jalalicalendar
                         islamiccivilcalendar hijricalendar mimetype_database sha3_fast
                         # What the program's one window and its error box do not show.
                         textmarkdownreader textmarkdownwriter textodfwriter pdf movie sessionmanager
                         systemtrayicon undocommand imageformat_ppm imageformat_xbm ico
                         mdiarea calendarwidget datetimeedit wizard colordialog fontdialog
                         filedialog progressdialog errormessage splashscreen lcdnumber dial
                         keysequenceedit fontcombobox undoview columnview datawidgetmapper
                         treewidget listwidget tablewidget textbrowser splitter formlayout toolbox
                         statusbar menubar syntaxhighlighter)
    set(FEATURE_${feature} OFF CACHE BOOL "")
endforeach()
