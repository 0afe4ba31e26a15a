# NetworkManager, logind and systemd over the system bus, and the small
# helpers (path joining, clock, locale texts).
set(_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(otboy_linux_system_bus STATIC
  ${_dir}/system_bus_link.cpp
  ${_dir}/local_8bit.cpp
  ${_dir}/nm_dialup.cpp
  ${_dir}/logind_exit_windows.cpp
  ${_dir}/logind_keep_awake.cpp
  ${_dir}/management_monikers.cpp
  ${_dir}/os_helpers.cpp
)
target_link_libraries(otboy_linux_system_bus PUBLIC otboy_platform Qt6::Core Qt6::DBus)
unset(_dir)
