# The same juce_lib target as on Linux, for the mingw-w64 cross build.
# JUCE's own CMake support expects to build and run its helper tool for the
# target, so here each module's .cpp is compiled from a small generated
# wrapper instead; the modules and definitions (ZRV_JUCE_MODULES,
# ZRV_JUCE_DEFINITIONS from JuceLibrary.cmake) are the same as on Linux.

set (ZRV_JUCE_MODULES_DIR /usr/share/juce/modules CACHE PATH "JUCE modules (Debian's juce-modules-source)")

find_library (ZRV_PNG_LIBRARY NAMES png16 png REQUIRED)
find_library (ZRV_JPEG_LIBRARY NAMES jpeg REQUIRED)
find_path (ZRV_PNG_INCLUDE_DIR png.h REQUIRED)
find_path (ZRV_JPEG_INCLUDE_DIR jpeglib.h REQUIRED)
find_package (ZLIB REQUIRED)

set (wrapper_dir ${CMAKE_BINARY_DIR}/juce_wrappers)
set (wrappers)
foreach (module IN LISTS ZRV_JUCE_MODULES)
    set (prelude "")
    if (module STREQUAL "juce_graphics")
        # libjpeg's headers use a 'boolean' type that mingw's headers also
        # declare; JUCE reads libjpeg inside this namespace.
        set (prelude "namespace juce { namespace jpeglibNamespace { typedef unsigned char boolean; } }\n")
    endif()
    set (content "// Generated: compiles one JUCE module for Windows.\n${prelude}#include <${module}/${module}.cpp>\n")
    set (wrapper ${wrapper_dir}/${module}_wrapper.cpp)
    if (EXISTS ${wrapper})
        file (READ ${wrapper} existing)
    else()
        set (existing "")
    endif()
    if (NOT existing STREQUAL content)
        file (WRITE ${wrapper} "${content}")
    endif()
    list (APPEND wrappers ${wrapper})
endforeach()

add_library (juce_lib STATIC ${wrappers})
target_include_directories (juce_lib SYSTEM PUBLIC ${ZRV_JUCE_MODULES_DIR} ${ZRV_PNG_INCLUDE_DIR} ${ZRV_JPEG_INCLUDE_DIR})

target_compile_definitions (juce_lib PUBLIC ${ZRV_JUCE_DEFINITIONS} _WIN32_WINNT=0x0601 UNICODE _UNICODE)
foreach (module IN LISTS ZRV_JUCE_MODULES)
    target_compile_definitions (juce_lib PUBLIC JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

# The GUI module's object file has more sections than COFF allows by default.
target_compile_options (juce_lib PRIVATE -O2 -Wa,-mbig-obj)

# Timed waits as long as asked (see RelativeTimedWait.c), for every program
# that links the framework.
target_sources (juce_lib PRIVATE ${CMAKE_CURRENT_LIST_DIR}/windows/RelativeTimedWait.c)
target_link_options (juce_lib INTERFACE -Wl,--wrap=pthread_cond_timedwait -Wl,--undefined=__wrap_pthread_cond_timedwait)

target_link_libraries (juce_lib PUBLIC
    ${ZRV_PNG_LIBRARY} ${ZRV_JPEG_LIBRARY} ZLIB::ZLIB
    uuid wsock32 wininet version ole32 ws2_32 oleaut32 imm32 comdlg32 shlwapi rpcrt4 winmm dxgi)
