# Test-bed code for tests and benchmarks that open network sockets: a private
# network namespace for the whole process, named namespace pairs through
# scripts/netns.sh, and a GoogleTest main that enters the private namespace
# before any test runs. Include this file, link zrv_netns_support, and add
# ${ZRV_NETNS_TEST_MAIN} to the test's sources.
# Included from several folders: the variable is set in each, the target
# made once.
set (ZRV_NETNS_TEST_MAIN ${CMAKE_CURRENT_LIST_DIR}/NetnsTestMain.cpp)
if (TARGET zrv_netns_support)
    return()
endif()

add_library (zrv_netns_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/PrivateNetwork.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PrivateNetwork.h)
target_link_libraries (zrv_netns_support PUBLIC zrv_platform)
target_compile_definitions (zrv_netns_support PRIVATE ZRV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
zrv_warnings (zrv_netns_support)
