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
