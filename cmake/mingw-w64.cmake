# SPDX-License-Identifier: MIT
# What the mingw-w64 toolchain files share; they set OTBOY_MINGW_TRIPLET first.
# Cross-builds the windows' logic and the Win32 services; tests run under Wine
# in a private prefix of the build tree (cmake/wine-run.sh), never ~/.wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

# The posix thread model: std::mutex and std::thread need it in GCC 12.
set(CMAKE_C_COMPILER ${OTBOY_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OTBOY_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${OTBOY_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${OTBOY_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Statically linked: no compiler DLL (libstdc++, libgcc, winpthread) has to ship.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
