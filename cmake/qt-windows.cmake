# SPDX-License-Identifier: GPL-3.0-or-later
# The static Qt that the Windows program is built against: Debian's qtbase
# source, configured with this file (cmake -C) by scripts/windows. It keeps
# what the program and its tests use: Core, Gui, Widgets, Test, the Windows
# platform, Windows' own styles, and the offscreen platform for the tests.

set(CMAKE_BUILD_TYPE Release CACHE STRING "")
set(BUILD_SHARED_LIBS OFF CACHE BOOL "")
set(QT_BUILD_EXAMPLES OFF CACHE BOOL "")
set(QT_BUILD_TESTS OFF CACHE BOOL "")
set(QT_BUILD_BENCHMARKS OFF CACHE BOOL "")
# Whole groups of source files compiled as one: the build takes far less
# time on a machine with few cores.
set(QT_UNITY_BUILD ON CACHE BOOL "")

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
