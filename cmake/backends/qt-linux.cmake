# SPDX-License-Identifier: MIT
# The Linux backends: the window toolkit on Qt 6 Widgets, the services on GStreamer,
# the sound server and the system bus.
find_package(Qt6 REQUIRED COMPONENTS Core Widgets DBus)
find_package(PkgConfig REQUIRED)
pkg_check_modules(GST REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-audio-1.0 gstreamer-video-1.0)
# logind's inhibitor lock, asked for on the window thread.
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)

set(OTBOY_BACKEND_SOURCE_DIRS platform/qt platform/linux)
set(OTBOY_BACKEND_TOOLKIT otboy_qt_toolkit)
set(OTBOY_BACKEND_SERVICES otboy_linux_services)
set(OTBOY_BACKEND_TEST_DIRS platform/qt platform/linux packaging e2e)
if(OTBOY_FUZZ)
  list(APPEND OTBOY_BACKEND_TEST_DIRS fuzz)
endif()
set(OTBOY_BACKEND_PACKAGING ${CMAKE_CURRENT_LIST_DIR}/../packaging.cmake)
