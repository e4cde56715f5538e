enable_testing()
find_package (GTest REQUIRED)
include (GoogleTest)

# zrv_add_test (NAME SOURCES... LIBS... [SERIAL]) builds one GoogleTest
# executable into build/bin and registers each of its tests with ctest.
# SERIAL tests share fixed ports and never run at the same time.
function (zrv_add_test name)
    cmake_parse_arguments (ARG "SERIAL" "" "SOURCES;LIBS" ${ARGN})
    add_executable (${name} ${ARG_SOURCES})
    zrv_warnings (${name})
    zrv_leak_check_suppressions (${name})
    target_link_libraries (${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    set (props TIMEOUT 300)
    if (ARG_SERIAL)
        list (APPEND props RESOURCE_LOCK network_ports)
    endif()
    gtest_discover_tests (${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# zrv_run_tests_in_test_home(): every test of the calling folder runs the
# programs as a user would, so it runs with a home folder of the test run's
# own and no XDG_STATE_HOME of the caller's. Each must point the programs'
# state at a private folder; what lands in the test home's state folder
# instead is found by user_state.untouched, which runs after them.
set (ZRV_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
function (zrv_run_tests_in_test_home)
    get_property (names DIRECTORY PROPERTY TESTS)
    foreach (name IN LISTS names)
        set_property (TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION
                      HOME=set:${ZRV_TEST_HOME} XDG_STATE_HOME=unset:)
        set_property (TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED test_home)
    endforeach()
endfunction()
