# mciExecute over GStreamer playbin and the tone, both to the sound server.
add_library(otboy_linux_media STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gst_runtime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gst_playback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gst_media_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_tone.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gst_x_errors.cpp
)
target_link_libraries(otboy_linux_media PUBLIC otboy_platform PRIVATE PkgConfig::GST Qt6::Core)
# The video sinks' display connections are watched from their opening on
# (gst_x_errors.cpp): the program's own XOpenDisplay must be the one they call.
target_link_options(otboy_linux_media INTERFACE "LINKER:--export-dynamic-symbol=XOpenDisplay")
