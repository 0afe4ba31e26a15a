# SPDX-License-Identifier: MIT
# Tests of the media backend (LABEL media). Sound is checked where a listener would
# hear it: at the null sink of a private PulseAudio that tests/support/sound_server.sh
# starts and stops around each test program; fixtures are made at test time.

add_library(otboy_media_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/media_sound_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_fixtures.cpp
)
target_include_directories(otboy_media_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})

# otboy_media_test(NAME SOURCES... [WRAPPER cmd...] [ENVIRONMENT var=value...] [HEADLESS])
# One CTest test per gtest case (NAME.Suite.Case), each run inside WRAPPER with services
# of its own, so that `ctest -j` runs them side by side.
include(GoogleTest)
function(otboy_media_test name)
  cmake_parse_arguments(T "HEADLESS" "" "SOURCES;WRAPPER;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE otboy_linux_media otboy_media_test_support
                        GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # The environment goes through env(1), in front of the wrapper: each case, and the
  # listing of the cases, run as `env ... WRAPPER program`.
  # GStreamer keeps its registry and loaded plugins until the process ends; ASan's
  # leak check would report them (harmless without sanitizers).
  set(run env)
  if(T_HEADLESS)
    # A video stream is then only dropped, whatever display the caller has.
    list(APPEND run -u DISPLAY -u WAYLAND_DISPLAY)
  endif()
  list(APPEND run ASAN_OPTIONS=detect_leaks=0 ${T_ENVIRONMENT})
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${run};${T_WRAPPER}")
  gtest_discover_tests(${name} TEST_PREFIX ${name}. DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 60 PROPERTIES LABELS media TIMEOUT 240)
endfunction()

set(otboy_sound_server ${PROJECT_SOURCE_DIR}/tests/support/sound_server.sh)

otboy_media_test(otboy_media_playback_test HEADLESS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_playback_test.cpp
  WRAPPER ${otboy_sound_server})

otboy_media_test(otboy_media_prepare_test HEADLESS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_prepare_test.cpp
  WRAPPER ${otboy_sound_server})

otboy_media_test(otboy_media_commands_test HEADLESS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_commands_test.cpp
  WRAPPER ${otboy_sound_server})

otboy_media_test(otboy_tone_test HEADLESS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tone_beep_test.cpp
  WRAPPER ${otboy_sound_server})

otboy_media_test(otboy_media_frozen_server_test HEADLESS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_frozen_server_test.cpp
  WRAPPER ${otboy_sound_server})

otboy_media_test(otboy_media_no_server_test HEADLESS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_no_server_test.cpp
  ENVIRONMENT PULSE_SERVER=unix:/nonexistent/otboy-no-sound-server/native)

otboy_media_test(otboy_media_display_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_display_test.cpp
  WRAPPER ${PROJECT_SOURCE_DIR}/tests/support/x_display.sh ${otboy_sound_server}
  ENVIRONMENT WAYLAND_DISPLAY=)

# A display number nobody serves on this machine's X socket folder and a Wayland
# socket path that cannot exist: both fail at once.
otboy_media_test(otboy_media_dead_display_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_dead_display_test.cpp
  WRAPPER ${otboy_sound_server}
  ENVIRONMENT DISPLAY=:65534 WAYLAND_DISPLAY=/nonexistent/otboy/wayland-0)

otboy_media_test(otboy_media_mp3_test HEADLESS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_mp3_test.cpp
  WRAPPER ${otboy_sound_server})

# No sound server needed: calls that hang, on threads.
otboy_media_test(otboy_media_bounded_calls_test HEADLESS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_bounded_calls_test.cpp)

# The media module missing: the program's own loader, in a folder without the module.
otboy_test(otboy_media_module_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_module_test.cpp
           LIBS otboy_linux_media_loader LABELS media)

otboy_media_test(otboy_media_ready_changes_test HEADLESS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_ready_changes_test.cpp
  WRAPPER ${otboy_sound_server})

otboy_media_test(otboy_media_queue_order_test HEADLESS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_queue_order_test.cpp
  WRAPPER ${otboy_sound_server})

# The worker's queue alone: no sound server, no GStreamer.
otboy_media_test(otboy_media_queue_test HEADLESS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_queue_test.cpp)
