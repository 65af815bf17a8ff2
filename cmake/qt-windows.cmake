# SPDX-License-Identifier: GPL-3.0-or-later
# The static Qt that the Windows program is built against: Debian's qtbase
# source, configured with this file (cmake -C) by scripts/windows. It keeps
# what the program and its tests use: Core, Gui, Widgets, Test, the Windows
# platform and Windows' own styles.

set(CMAKE_BUILD_TYPE Release CACHE STRING "")
set(BUILD_SHARED_LIBS OFF CACHE BOOL "")
set(QT_BUILD_EXAMPLES OFF CACHE BOOL "")
set(QT_BUILD_TESTS OFF CACHE BOOL "")
set(QT_BUILD_BENCHMARKS OFF CACHE BOOL "")
# Whole groups of source files compiled as one: the build takes far less
# time on a machine with few cores.
set(QT_UNITY_BUILD ON CACHE BOOL "")

# Compiled for size, with every function in a section of its own that the
# program's link drops when nothing calls it.
set(FEATURE_optimize_size ON CACHE BOOL "")
set(FEATURE_gc_binaries ON CACHE BOOL "")

# Indirect branch tracking marks every function for a check that Windows
# does not make (it protects returns, with the shadow stack, not calls).
set(FEATURE_intelcet OFF CACHE BOOL "")

# No plugin is ever loaded from a DLL: the program's plugins are linked in,
# and a DLL found in a plugin folder (beside the program, say) must not run.
set(FEATURE_library OFF CACHE BOOL "")

# The libraries hold LLVM bitcode (-flto), not machine code: each program
# is optimised together with the parts of Qt that it uses when it is linked.
# Regular expressions are interpreted: no code is compiled into memory that
# is both writable and executable. scripts/qt-windows.sh adds the flags that
# keep the build's own folders out of the libraries (BRUCH_QT_BUILD_FLAGS).
set(CMAKE_C_FLAGS "-flto -DPCRE2_DISABLE_JIT ${BRUCH_QT_BUILD_FLAGS}" CACHE STRING "")
set(CMAKE_CXX_FLAGS "-flto ${BRUCH_QT_BUILD_FLAGS}" CACHE STRING "")

# No OpenGL at all: the program draws with the CPU, as a dialog does. (With
# OpenGL off but dynamic OpenGL on, the Windows platform does not compile.)
set(INPUT_opengl no CACHE STRING "")

# Modules and features the program has no use for: no network, database,
# printing, XML, D-Bus, Vulkan, threads pool, tablets, JPEG or GIF.
foreach(feature IN ITEMS sql network dbus vulkan printsupport xml concurrent tabletevent jpeg gif
                         # Windows draws text with DirectWrite; FreeType is only an alternative.
                         freetype
                         # Direct2D 1.1 serves only Qt's Direct2D platform, which the program does
                         # not use. (Direct2D itself stays: Qt's DirectWrite fonts are built with it.)
                         direct2d1_1
                         # Nor does it use shared memory, command lines, other calendars, MIME
                         # types or fast SHA-3.
                         sharedmemory systemsemaphore commandlineparser jalalicalendar
                         islamiccivilcalendar hijricalendar mimetype_database sha3_fast)
    set(FEATURE_${feature} OFF CACHE BOOL "")
endforeach()

# What the program's one window and its error box do not show: other text
# formats, animations, undo stacks, session management, the tray, icon
# files, the widgets and dialogs that no part of it opens, and the Fusion
# style. (Windows' styles need the input dialog, the command link button, the
# graphics view, the combo box, the item views, the tool bar and style sheets.)
foreach(feature IN ITEMS textmarkdownreader textmarkdownwriter textodfwriter pdf movie sessionmanager
                         systemtrayicon undocommand imageformat_ppm imageformat_xbm ico
                         mdiarea calendarwidget datetimeedit wizard colordialog fontdialog
                         filedialog progressdialog errormessage splashscreen lcdnumber dial
                         keysequenceedit fontcombobox undoview columnview datawidgetmapper
                         treewidget listwidget tablewidget textbrowser splitter formlayout toolbox
                         statusbar menubar syntaxhighlighter style_fusion)
    set(FEATURE_${feature} OFF CACHE BOOL "")
endforeach()
