# libFuzzer targets. scripts/fuzz.sh configures a tree of its own with clang
# and compiles everything there with coverage and sanitizers
# (-fsanitize=fuzzer-no-link,address,undefined); here each fuzz target gets
# the fuzzer's main on top.
if (NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message (FATAL_ERROR "Fuzz targets need clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

set (ZRV_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
add_custom_target (fuzzers)

# zrv_add_fuzzer (NAME SOURCES... LIBS...) builds <builddir>/bin/NAME.
function (zrv_add_fuzzer name)
    cmake_parse_arguments (ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable (${name} ${ARG_SOURCES})
    zrv_warnings (${name})
    target_compile_options (${name} PRIVATE ${ZRV_FUZZ_FLAGS})
    target_link_options (${name} PRIVATE ${ZRV_FUZZ_FLAGS})
    target_link_libraries (${name} PRIVATE ${ARG_LIBS})
    add_dependencies (fuzzers ${name})
endfunction()
