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

# No OpenGL at all: the program draws with the CPU, as a dialog does. (With
# OpenGL off but dynamic OpenGL on, the Windows platform does not compile.)
set(INPUT_opengl no CACHE STRING "")

# Modules and features the program has no use for: no network, database,
# printing, XML, D-Bus, Vulkan, threads pool, tablets, JPEG or GIF.
foreach(feature IN ITEMS sql network dbus vulkan printsupport xml concurrent tabletevent jpeg gif
                         # Windows draws text with DirectWrite; FreeType is only an alternative.
                         freetype
                         # Direct2D 1.1 serves only Qt's Direct2D platform, which the program does not use.
                         direct2d1_1)
    set(FEATURE_${feature} OFF CACHE BOOL "")
endforeach()

# What the program's one window and its error box do not show: other text
# formats, animations, undo stacks, session management, the tray, icon
# files, and the widgets and dialogs that no part of it opens. (Windows'
# styles need the input dialog, the command link button and the graphics view.)
foreach(feature IN ITEMS textmarkdownreader textmarkdownwriter textodfwriter pdf movie sessionmanager
                         systemtrayicon undocommand imageformat_ppm imageformat_xbm ico
                         mdiarea calendarwidget datetimeedit wizard colordialog fontdialog
                         filedialog progressdialog errormessage splashscreen lcdnumber dial
                         keysequenceedit fontcombobox undoview columnview datawidgetmapper)
    set(FEATURE_${feature} OFF CACHE BOOL "")
endforeach()
