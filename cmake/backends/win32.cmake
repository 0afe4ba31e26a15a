# SPDX-License-Identifier: MIT
# The Windows backends: the window toolkit on Win32 controls and the Win32 services,
# called directly. Cross-built with mingw-w64 (cmake/mingw-w64-*.cmake), tested under Wine.
set(OTBOY_BACKEND_SOURCE_DIRS platform/win32 platform/win32/toolkit)
set(OTBOY_BACKEND_TOOLKIT otboy_win32_toolkit)
set(OTBOY_BACKEND_SERVICES otboy_win32_services)
set(OTBOY_BACKEND_TEST_DIRS platform/win32 e2e_windows)
set(OTBOY_BACKEND_PACKAGING "")
