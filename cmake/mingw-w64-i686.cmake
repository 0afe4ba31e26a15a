# SPDX-License-Identifier: MIT
# 32-bit Windows with mingw-w64 (Debian: g++-mingw-w64-i686-posix); its tests need wine32:i386.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(OTBOY_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
