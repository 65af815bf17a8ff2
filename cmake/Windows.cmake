# SPDX-License-Identifier: GPL-3.0-or-later
# Windows: the program file's own resources (icon, version information,
# manifest) and the parts of Qt linked into it.

set_target_properties(bruchrechner PROPERTIES WIN32_EXECUTABLE ON)

# The DLLs that Qt and the C++ runtime import and that are not among
# Windows' KnownDLLs, for which Windows would look in the program's own
# folder first; and comdlg32, which only Qt's file dialogs use, and which,
# loaded at start, brings the common controls and the print spooler along.
# They are delay-loaded, from System32 alone, by the helper in
# components/SystemDlls_windows.cpp: an import library of our own for each,
# made here from MinGW's, comes first in every link.
set(BRUCH_DELAYED_DLLS comdlg32 authz d3d9 d3d11 d3d12 dwmapi dwrite dxgi mpr netapi32 userenv uxtheme version winmm wtsapi32)
set(BRUCH_DELAYLOAD_DIR ${CMAKE_BINARY_DIR}/delayload)
find_program(MINGW_OBJCOPY x86_64-w64-mingw32-objcopy REQUIRED)
file(MAKE_DIRECTORY ${BRUCH_DELAYLOAD_DIR})
foreach(dll IN LISTS BRUCH_DELAYED_DLLS)
    find_library(MINGW_IMPORTS_${dll} NAMES lib${dll}.a REQUIRED NO_CACHE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MINGW_IMPORTS_${dll}})
    # The functions (not the data) that MinGW's import library offers.
    execute_process(COMMAND ${CMAKE_NM} --defined-only ${MINGW_IMPORTS_${dll}}
        OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "[0-9a-f]+ T [A-Za-z_][A-Za-z0-9_@]*" functions "${symbols}")
    list(TRANSFORM functions REPLACE "^[0-9a-f]+ T " "")
    list(REMOVE_DUPLICATES functions)
    list(SORT functions)
    list(JOIN functions "\n" exports)
    file(WRITE ${BRUCH_DELAYLOAD_DIR}/${dll}.def "LIBRARY ${dll}.dll\nEXPORTS\n${exports}\n")
    execute_process(COMMAND ${CMAKE_DLLTOOL} --input-def ${dll}.def --dllname ${dll}.dll
        --output-delaylib lib${dll}.a WORKING_DIRECTORY ${BRUCH_DELAYLOAD_DIR} COMMAND_ERROR_IS_FATAL ANY)
    # dlltool puts the DLL's descriptor, which the helper only reads, in a
    # writable section named as code; LLD would make a section of it that is
    # both. It belongs with the read-only data.
    execute_process(COMMAND ${MINGW_OBJCOPY} --rename-section .text$2=.rdata$2,contents,alloc,load,readonly,data
        lib${dll}.a WORKING_DIRECTORY ${BRUCH_DELAYLOAD_DIR} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# The list, for tests/system/test_windows.py, which plants DLLs of these names.
string(REPLACE ";" "\n" delayed "${BRUCH_DELAYED_DLLS}")
file(WRITE ${BRUCH_DELAYLOAD_DIR}/delayed.txt "${delayed}\n")
add_library(bruch_system_dlls OBJECT components/SystemDlls_windows.cpp)

# What every program built for Windows takes: the delay-loaded system DLLs
# and their helper; Qt's Windows platform and Windows' own styles (Windows
# 11's, and Vista's for Windows 10), and no other plugin: the program reads no
# pictures. The program, the test suites and the benchmark's Qt floor alike.
function(bruch_windows_program target)
    # By a path relative to the folder the link runs in: GNU ld orders the
    # import sections of different libraries by their file names, and an
    # absolute path would put the build folder's name into that order.
    file(RELATIVE_PATH delayload ${CMAKE_CURRENT_BINARY_DIR} ${BRUCH_DELAYLOAD_DIR})
    target_link_options(${target} BEFORE PRIVATE -L${delayload})
    target_link_libraries(${target} PRIVATE bruch_system_dlls)
    qt_import_plugins(${target}
        INCLUDE_BY_TYPE platforms Qt6::QWindowsIntegrationPlugin
        INCLUDE_BY_TYPE styles Qt6::QModernWindowsStylePlugin
        EXCLUDE_BY_TYPE imageformats iconengines generic platforminputcontexts platformthemes)
endfunction()
bruch_windows_program(bruchrechner)

# Qt's paths (its texts, its logging rules, its plugins) point into the
# program itself: Qt would otherwise read a qt.conf beside the program, and
# the folder it was built in, which on Windows is a folder on drive C: that
# any user may make.
qt_add_resources(bruchrechner qt_conf PREFIX /qt/etc BASE resources/windows FILES resources/windows/qt.conf)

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
