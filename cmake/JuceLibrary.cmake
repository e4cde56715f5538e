# The JUCE modules we use, compiled once into one static library that the
# program, the tools, the tests and the benchmarks all link.
set (ZRV_JUCE_MODULES juce_core juce_cryptography juce_events juce_data_structures juce_graphics juce_gui_basics)
set (ZRV_JUCE_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0)

if (MINGW)
    include (JuceLibraryWindows)
    return()
endif()

find_package (JUCE CONFIG REQUIRED)
find_package (PkgConfig REQUIRED)
pkg_check_modules (ZRV_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg)

add_library (juce_lib STATIC)
list (TRANSFORM ZRV_JUCE_MODULES PREPEND juce:: OUTPUT_VARIABLE juce_module_targets)
target_link_libraries (juce_lib PRIVATE ${juce_module_targets} PUBLIC PkgConfig::ZRV_IMAGE_LIBS)
target_compile_definitions (juce_lib PUBLIC ${ZRV_JUCE_DEFINITIONS} JUCE_USE_XRANDR=1 JUCE_USE_XINERAMA=1)

# Consumers see the modules' include paths and definitions, but not their
# sources (those are compiled here only). SYSTEM keeps JUCE's headers out of
# our -Werror.
target_include_directories (juce_lib SYSTEM INTERFACE
    $<TARGET_PROPERTY:juce_lib,INCLUDE_DIRECTORIES>)
target_compile_definitions (juce_lib INTERFACE
    $<TARGET_PROPERTY:juce_lib,COMPILE_DEFINITIONS>)
set_target_properties (juce_lib PROPERTIES POSITION_INDEPENDENT_CODE ON)
