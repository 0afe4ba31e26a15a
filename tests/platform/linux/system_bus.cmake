# SPDX-License-Identifier: MIT
# Tests of the system-bus backends (label system_bus). Those that need D-Bus
# services run through tests/support/system_bus.sh: one CTest entry per case of
# each bus set-up, on a bus of its own.
set(_here ${CMAKE_CURRENT_LIST_DIR})
set(OTBOY_SYSTEM_BUS_SH ${PROJECT_SOURCE_DIR}/tests/support/system_bus.sh)

# otboy_system_bus_test(TARGET SOURCES... [LIBS ...]): a GoogleTest program that
# refuses to run outside the private bus.
function(otboy_system_bus_test target)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${T_SOURCES} ${_here}/bus_mocks.cpp ${_here}/system_bus_test_main.cpp)
  target_link_libraries(${target} PRIVATE ${T_LIBS} otboy_linux_system_bus Qt6::Core Qt6::DBus
                        GTest::gtest)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endfunction()

# otboy_bus_scenario(NAME TARGET FILTER [system_bus.sh options...]): each case FILTER takes in
# as the test NAME.SUITE.CASE (bus_cases.cmake lists them when CTest runs).
function(otboy_bus_scenario name target filter)
  set(_cases ${CMAKE_CURRENT_BINARY_DIR}/${name}_cases.cmake)
  # Each option as it stands, quotes and spaces included (a template's JSON parameters).
  set(_options "")
  foreach(_option IN LISTS ARGN)
    string(APPEND _options " [==[${_option}]==]")
  endforeach()
  file(GENERATE OUTPUT ${_cases} CONTENT "set(_name [==[${name}]==])
set(_binary [==[$<TARGET_FILE:${target}>]==])
set(_filter [==[${filter}]==])
set(_command [==[${OTBOY_SYSTEM_BUS_SH}]==]${_options} --)
include([==[${_here}/bus_cases.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_cases})
endfunction()

otboy_system_bus_test(otboy_nm_dialup_test SOURCES ${_here}/nm_dialup_test.cpp LIBS otboy_dialup)
otboy_bus_scenario(system_bus.nm_dialup otboy_nm_dialup_test "NetworkManagerDialUp.*"
                   --networkmanager)
otboy_bus_scenario(system_bus.nm_dialup_nm_leaves otboy_nm_dialup_test
                   "DialUpWhenNetworkManagerLeaves.*" --networkmanager)
otboy_bus_scenario(system_bus.nm_dialup_nm_absent otboy_nm_dialup_test
                   "DialUpWithoutNetworkManager.*" --logind)
otboy_bus_scenario(system_bus.nm_dialup_no_bus otboy_nm_dialup_test
                   "DialUpWithoutNetworkManager.*" --no-bus)

otboy_system_bus_test(otboy_shutdown_test SOURCES ${_here}/shutdown_test.cpp)
otboy_bus_scenario(system_bus.shutdown otboy_shutdown_test "ShutdownRoutes.*" --logind --systemd)
otboy_bus_scenario(system_bus.shutdown_logind_absent otboy_shutdown_test
                   "ShutdownWithoutLogind.*" --systemd)
otboy_bus_scenario(system_bus.shutdown_polkit_asks otboy_shutdown_test "ShutdownWherePolkitAsks.*"
                   --logind --systemd --template=${_here}/polkit_asks.py)
otboy_bus_scenario(system_bus.shutdown_polkit_grants otboy_shutdown_test
                   "ShutdownWherePolkitGrants.*" --logind --systemd
                   "--template=${_here}/polkit_asks.py={\"authorized\": true}")
otboy_bus_scenario(system_bus.shutdown_no_bus otboy_shutdown_test
                   "ShutdownWithoutBus.*:ManagementMonikers.*" --no-bus)

otboy_system_bus_test(otboy_keep_awake_test SOURCES ${_here}/keep_awake_test.cpp)
otboy_bus_scenario(system_bus.keep_awake otboy_keep_awake_test "KeepAwakeWithLogind.*" --logind)
otboy_bus_scenario(system_bus.keep_awake_logind_absent otboy_keep_awake_test
                   "KeepAwakeWithoutLogind.*" --networkmanager)
otboy_bus_scenario(system_bus.keep_awake_no_bus otboy_keep_awake_test "KeepAwakeWithoutLogind.*"
                   --no-bus)

otboy_system_bus_test(otboy_frozen_bus_test SOURCES ${_here}/frozen_bus_test.cpp LIBS otboy_dialup)
otboy_bus_scenario(system_bus.frozen_bus otboy_frozen_bus_test "*FrozenBus*" --networkmanager
                   --logind --systemd)

# Half an hour off UTC, so that a clock showing UTC would be seen.
otboy_test(otboy_paths_clock_codec_test SOURCES ${_here}/paths_clock_codec_test.cpp
           LIBS otboy_linux_helpers Qt6::Core LABELS system_bus ENVIRONMENT "TZ=XYZ-5:30")

unset(_here)
