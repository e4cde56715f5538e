# ccache makes rebuilding the JUCE library in a fresh build tree cheap; it is optional.
find_program (CCACHE_PROGRAM ccache)
if (CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set (CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
    set (CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()
