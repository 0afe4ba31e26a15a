# SPDX-License-Identifier: MIT
# Read by CTest each time it runs: one test per GoogleTest case of a bus set-up, each on a
# private bus of its own, so that `ctest -j` runs them side by side. Set by the caller:
#   _name     the set-up's test name, which starts each case's name
#   _binary   the test program
#   _filter   the cases written for the set-up (--gtest_filter)
#   _command  system_bus.sh with the set-up's options and "--"
if(NOT EXISTS "${_binary}")
  add_test("${_name}_NOT_BUILT" "${_binary}")
  set_tests_properties("${_name}_NOT_BUILT" PROPERTIES LABELS system_bus)
  return()
endif()
execute_process(COMMAND "${_binary}" --gtest_list_tests "--gtest_filter=${_filter}"
                OUTPUT_VARIABLE _listed RESULT_VARIABLE _result ERROR_VARIABLE _error)
set(_cases "")
if(_result EQUAL 0)
  string(REPLACE "\n" ";" _lines "${_listed}")
  set(_suite "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(_suite "${CMAKE_MATCH_1}")
    elseif(_line MATCHES "^  ([^ ]+)" AND NOT _suite STREQUAL "")
      list(APPEND _cases "${_suite}.${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()
if(_cases STREQUAL "")
  # Nothing listed: the set-up as one test, which tells why when it runs.
  add_test("${_name}" ${_command} "${_binary}" "--gtest_filter=${_filter}")
  set_tests_properties("${_name}" PROPERTIES LABELS system_bus TIMEOUT 180)
  return()
endif()
foreach(_case IN LISTS _cases)
  add_test("${_name}.${_case}" ${_command} "${_binary}" "--gtest_filter=${_case}")
  set_tests_properties("${_name}.${_case}" PROPERTIES LABELS system_bus TIMEOUT 180)
endforeach()
