# SPDX-License-Identifier: MIT
# Path joining, the clock and the locale's 8-bit texts: no bus involved.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(otboy_linux_helpers STATIC
  ${_dir}/path_joiner.cpp
  ${_dir}/system_clock.cpp
  ${_dir}/locale_codec.cpp
  ${_dir}/local_8bit.cpp
)
target_link_libraries(otboy_linux_helpers PUBLIC otboy_runtime Qt6::Core)

# NetworkManager, logind and systemd over the system bus.
add_library(otboy_linux_system_bus STATIC
  ${_dir}/system_bus_link.cpp
  ${_dir}/system_bus_probe.cpp
  ${_dir}/nm_dialup.cpp
  ${_dir}/logind_exit_windows.cpp
  ${_dir}/logind_keep_awake.cpp
  ${_dir}/management_monikers.cpp
)
target_link_libraries(otboy_linux_system_bus PUBLIC otboy_runtime otboy_linux_helpers Qt6::Core
                      Qt6::DBus PRIVATE PkgConfig::SYSTEMD)
unset(_dir)
