# mciExecute over GStreamer playbin and the tone, both to the sound server.
add_library(otboy_linux_media STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gst_runtime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gst_playback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gst_media_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_tone.cpp
)
target_link_libraries(otboy_linux_media PUBLIC otboy_platform PRIVATE PkgConfig::GST Qt6::Core)
