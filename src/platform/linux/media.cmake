# SPDX-License-Identifier: MIT
# mciExecute over GStreamer playbin and the tone, both to the sound server.
include(GNUInstallDirs)
add_library(otboy_linux_media_objects OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/gst_runtime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gst_playback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gst_bounded_calls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gst_media_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gst_media_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gst_media_worker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gst_media_readying.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gst_media_keeping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_tone.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x_video_window.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/program_icon.cpp
)
# The program's icon for the video window, built in from the ICO.
set(_otboy_icon ${PROJECT_SOURCE_DIR}/assets/otboy.ico)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_otboy_icon})
file(READ ${_otboy_icon} _otboy_icon_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _otboy_icon_bytes "${_otboy_icon_hex}")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/program_icon.cpp CONTENT
"#include \"platform/linux/program_icon.h\"\n\nnamespace otboy::linux_backend {\n
const unsigned char kProgramIcon[] = {${_otboy_icon_bytes}};
const std::size_t kProgramIconSize = sizeof kProgramIcon;\n\n}  // namespace otboy::linux_backend\n")
find_package(X11 REQUIRED)
# Also built into the media module.
set_target_properties(otboy_linux_media_objects otboy_runtime PROPERTIES
                      POSITION_INDEPENDENT_CODE ON)
target_link_libraries(otboy_linux_media_objects PUBLIC otboy_runtime PkgConfig::GST X11::xcb)
add_library(otboy_linux_media STATIC $<TARGET_OBJECTS:otboy_linux_media_objects>)
target_link_libraries(otboy_linux_media PUBLIC otboy_runtime
                      PRIVATE otboy_linux_media_objects)

# The video sinks' display connections are watched from their opening on
# (gst_x_errors.cpp): the program's own XOpenDisplay must be the one they call,
# so this part stays in the program, whichever way the rest is linked.
add_library(otboy_linux_x_errors STATIC ${CMAKE_CURRENT_LIST_DIR}/gst_x_errors.cpp)
target_link_libraries(otboy_linux_x_errors PUBLIC otboy_runtime PRIVATE ${CMAKE_DL_LIBS})
target_link_options(otboy_linux_x_errors INTERFACE "LINKER:--export-dynamic-symbol=XOpenDisplay")
# Linked directly (tests, benchmarks): the handling comes along.
target_link_libraries(otboy_linux_media PUBLIC otboy_linux_x_errors)

# The program's copy: a module opened at the first media command or tone, so that
# GStreamer is not loaded while the program only waits. In a build it sits beside
# the program; installed, in the library folder's otboy/.
add_library(otboy_media_module MODULE ${CMAKE_CURRENT_LIST_DIR}/media_module_entry.cpp)
target_link_libraries(otboy_media_module PRIVATE otboy_linux_media_objects)
set_target_properties(otboy_media_module PROPERTIES
  OUTPUT_NAME otboy-media PREFIX "" CXX_VISIBILITY_PRESET hidden
  LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/src/app)
target_link_options(otboy_media_module PRIVATE "LINKER:--no-undefined")
install(TARGETS otboy_media_module LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/otboy)

file(RELATIVE_PATH _otboy_module_from_program ${CMAKE_INSTALL_PREFIX}/bin
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/otboy)
add_library(otboy_linux_media_loader STATIC ${CMAKE_CURRENT_LIST_DIR}/media_module.cpp)
target_link_libraries(otboy_linux_media_loader PUBLIC otboy_runtime
                      PRIVATE otboy_linux_x_errors otboy_runtime ${CMAKE_DL_LIBS})
target_compile_definitions(otboy_linux_media_loader PRIVATE
                           OTBOY_MEDIA_MODULE_FROM_PROGRAM="${_otboy_module_from_program}")
