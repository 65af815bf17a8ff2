# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-building for 64-bit Windows, for Qt and for the program alike: LLVM's
# compiler and linker (clang, LLD), which optimise the static Qt and the
# program together at link time (-flto), with Debian's MinGW-w64 C runtime,
# C++ runtime and POSIX threads (the GCC cross-compiler's, which clang uses
# when it targets MinGW).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER clang-19)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_C_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# Archives of LLVM bitcode need LLVM's archiver for their symbol tables.
set(CMAKE_AR llvm-ar-19)
set(CMAKE_RANLIB llvm-ranlib-19)
set(CMAKE_NM x86_64-w64-mingw32-nm)
set(CMAKE_DLLTOOL x86_64-w64-mingw32-dlltool)
# LLD; and the POSIX threads library, which the C++ runtime calls and which
# GCC's driver would add by itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -pthread")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld -pthread")
# LLD for Windows writes no list of a link's inputs.
set(CMAKE_C_LINKER_DEPFILE_SUPPORTED FALSE)
set(CMAKE_CXX_LINKER_DEPFILE_SUPPORTED FALSE)

# Libraries and headers for Windows only, never the build machine's: MinGW's
# and those under the roots given with -DCMAKE_FIND_ROOT_PATH (the static
# Qt). The build machine's programs (Qt's moc, rcc and uic among them) run.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
