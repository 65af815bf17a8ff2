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

# The libraries hold LLVM bitcode (-flto), compiled for the smallest code:
# the program is optimised together with the parts of Qt that it uses when
# it is linked. The folders of the build stay out of the libraries
# (BRUCH_QT_BUILD_FLAGS, from scripts/web). Regular expressions are
# interpreted: a page may not compile code of its own.
set(CMAKE_C_FLAGS "-flto -DPCRE2_DISABLE_JIT ${BRUCH_QT_BUILD_FLAGS}" CACHE STRING "")
set(CMAKE_CXX_FLAGS "-flto ${BRUCH_QT_BUILD_FLAGS}" CACHE STRING "")
set(CMAKE_C_FLAGS_MINSIZEREL "-Oz -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Oz -DNDEBUG" CACHE STRING "")

# No asyncify: a page that can suspend the program's stack (so that a
# dialog waits in an event loop of its own) pays with a program file about
# 60 % larger and slower. The program's error box waits without it.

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
                         statusbar menubar syntaxhighlighter
                         # The page draws with Qt's Fusion style, which needs none of these: style
                         # sheets, item views, combo and spin boxes, tabs, tool bars and buttons,
                         # main and dock windows, check and radio buttons, group and message
                         # boxes, graphics views, effects, item models but the simplest. (Qt's
                         # widgets do not build without the Windows style.)
                         style_stylesheet itemviews listview tableview treeview combobox completer
                         fscompleter inputdialog spinbox tabbar tabwidget
                         toolbutton toolbar mainwindow dockwidget progressbar graphicsview
                         graphicseffect rubberband sizegrip commandlinkbutton checkbox radiobutton
                         groupbox buttongroup stackedwidget whatsthis scroller messagebox effects
                         sortfilterproxymodel identityproxymodel transposeproxymodel
                         concatenatetablesproxymodel filesystemmodel filesystemwatcher)
    set(FEATURE_${feature} OFF CACHE BOOL "")
endforeach()
