# SPDX-License-Identifier: MIT
# Hang-up against a real NetworkManager and a real PPPoE access concentrator,
# inside a user-mode Linux guest (this machine's own kernel has no PPP).
add_executable(pppoe_hang_up_probe ${CMAKE_CURRENT_LIST_DIR}/pppoe_hang_up_probe.cpp)
target_link_libraries(pppoe_hang_up_probe PRIVATE otboy_dialup otboy_linux_system_bus Qt6::Core)

# A user-mode guest gives its processes too small an address space for
# AddressSanitizer's shadow memory, so sanitizer builds skip the run.
set(otboy_pppoe_mode "")
if(OTBOY_SANITIZE)
  set(otboy_pppoe_mode "--sanitized")
endif()
add_test(NAME pppoe_hang_up
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-test.sh ${otboy_pppoe_mode}
                 $<TARGET_FILE:pppoe_hang_up_probe>)
set_tests_properties(pppoe_hang_up PROPERTIES LABELS pppoe TIMEOUT 120 SKIP_RETURN_CODE 77)
