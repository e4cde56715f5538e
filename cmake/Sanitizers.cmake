# The sanitizer configuration instruments everything, JUCE included, so that
# objects crossing into the framework are checked as well.
if (ZRV_SANITIZE)
    set (ZRV_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options (${ZRV_SANITIZER_FLAGS})
    add_link_options (${ZRV_SANITIZER_FLAGS})
endif()

# zrv_leak_check_suppressions (TARGET): what the leak check must pass over in
# an executable (the C library's, never ours).
function (zrv_leak_check_suppressions target)
    if (ZRV_SANITIZE)
        target_sources (${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/LeakSuppressions.cpp)
        target_compile_definitions (${target} PRIVATE ZRV_LEAK_CHECKED_BUILD=1)
    endif()
endfunction()
