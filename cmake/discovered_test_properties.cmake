# gtest_discover_tests flattens list values in its PROPERTIES (two labels,
# several environment variables): only the first item reaches the tests.
# This puts the properties on a target's discovered tests from a file that
# ctest reads after the discovery's own. Call it after gtest_discover_tests.
function(chiptools_discovered_test_properties target labels environment)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
  file(WRITE ${file}
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\"\n"
    "    ENVIRONMENT \"${environment}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
