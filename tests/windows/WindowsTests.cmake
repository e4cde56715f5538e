# Test programs built for Windows and run under Wine by scripts/test-windows.sh
# (only there: inside a network namespace, with a Wine prefix of its own).
# Suites from the other test folders are compiled again here from their own
# sources, leaving out what needs Linux-only oracles or facilities. Included
# by cmake/WindowsTarget.cmake; the Linux build never reads it.

# zrv_add_windows_test (NAME SOURCES... LIBS... [DEFINITIONS...]) adds the
# suite when its sources and libraries exist in this tree, and says so when
# they do not, so that a suite still being written does not stop the others.
function (zrv_add_windows_test name)
    cmake_parse_arguments (ARG "" "" "SOURCES;LIBS;DEFINITIONS" ${ARGN})
    foreach (source IN LISTS ARG_SOURCES)
        if (NOT EXISTS ${source})
            message (STATUS "Windows tests: ${name} left out, ${source} does not exist")
            return()
        endif()
    endforeach()
    foreach (library IN LISTS ARG_LIBS)
        if (NOT TARGET ${library})
            message (STATUS "Windows tests: ${name} left out, no target ${library}")
            return()
        endif()
    endforeach()
    zrv_add_test (${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
    target_compile_definitions (${name} PRIVATE ${ARG_DEFINITIONS})
endfunction()

set (tests_dir ${CMAKE_SOURCE_DIR}/tests)

zrv_add_windows_test (windows_platform_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlatformWindowsTests.cpp ${CMAKE_CURRENT_LIST_DIR}/PlatformWindowsFilesTests.cpp
            ${tests_dir}/platform/PrecisePauseTests.cpp ${tests_dir}/platform/SocketPollerTests.cpp
            ${tests_dir}/platform/Ipv4Tests.cpp ${tests_dir}/platform/SocketsTests.cpp ${tests_dir}/platform/TextTests.cpp
            ${tests_dir}/platform/FirewallVerdictTests.cpp ${tests_dir}/platform/WakeLeadTests.cpp
    LIBS zrv_platform)

# The program's resources as Explorer reads them, and its DPI awareness once
# JUCE has started: this suite carries the program's manifest for that.
zrv_add_windows_test (windows_program_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgramResourceTests.cpp ${CMAKE_CURRENT_LIST_DIR}/DpiAwarenessTests.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ProgramManifest.rc
    LIBS juce_lib)
if (TARGET windows_program_tests)
    target_include_directories (windows_program_tests PRIVATE ${CMAKE_SOURCE_DIR}/resources/windows)
    set_source_files_properties (${CMAKE_CURRENT_LIST_DIR}/ProgramManifest.rc TARGET_DIRECTORY windows_program_tests
                                 PROPERTIES OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/resources/windows/ZRV417KLV_UPDATE.manifest)
endif()

# The known-answer half of the Linux cipher suite; its libmcrypt and nettle
# oracles have no Windows build.
zrv_add_windows_test (windows_cipher_tests
    SOURCES ${tests_dir}/ciphers/KnownAnswerTests.cpp
    LIBS zrv_firmware)

zrv_add_windows_test (windows_resources_tests
    SOURCES ${tests_dir}/resources/TxtDocumentTests.cpp ${tests_dir}/resources/TxtLoaderTests.cpp
            ${tests_dir}/resources/ImageLoaderTests.cpp ${tests_dir}/resources/CarriedFaceTests.cpp
            ${tests_dir}/resources/JuceEnvironment.cpp
    LIBS zrv_resources
    DEFINITIONS ZRV_RESOURCES_DIR="${CMAKE_SOURCE_DIR}/resources")

# The typeface mapping's tests expect the Linux substitutes; Windows uses the
# texts' names as they stand, and the look tests expect those.
zrv_add_windows_test (windows_look_tests
    SOURCES ${tests_dir}/look/AlineButtonTests.cpp ${tests_dir}/look/BtnLookAndFeelTests.cpp
            ${tests_dir}/look/LangLookAndFeelTests.cpp
            ${CMAKE_SOURCE_DIR}/app/look/AlineButton.cpp ${CMAKE_SOURCE_DIR}/app/look/BtnLookAndFeel.cpp
            ${CMAKE_SOURCE_DIR}/app/look/LangLookAndFeel.cpp ${CMAKE_SOURCE_DIR}/app/look/LanguageFonts.cpp
    LIBS zrv_resources zrv_platform
    DEFINITIONS ZRV_ARIAL_FAMILY="Arial" ZRV_MS_UI_GOTHIC_FAMILY="MS UI Gothic")

# Left out as they stand: the panel tests set environment variables with
# setenv, which Windows lacks.
zrv_add_windows_test (windows_net_logic_tests
    SOURCES ${tests_dir}/net/InitializerTests.cpp ${tests_dir}/net/AnnouncementTests.cpp
    LIBS zrv_net)

# Teardown of the acceptor, the session and the sender on sockets, where the
# accept waits in slices; the removal of an update file that a reader still
# holds open, which Windows cannot delete while it is open.
zrv_add_windows_test (windows_net_teardown_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/NetTeardownWindowsTests.cpp ${tests_dir}/net/PortableSocketHelpers.cpp
            ${tests_dir}/net/TestImages.cpp ${tests_dir}/firmware/FileRemovalTests.cpp
            ${tests_dir}/firmware/UnlockedImageTests.cpp
    LIBS zrv_net zrv_firmware)

# A measurement, not a test: how long 1 ms pauses take (see WaitBench.cpp).
add_executable (windows_wait_bench ${CMAKE_CURRENT_LIST_DIR}/WaitBench.cpp)
target_link_libraries (windows_wait_bench PRIVATE juce_lib zrv_platform)
zrv_warnings (windows_wait_bench)

# Not a *_tests suite: scripts/test-windows.sh runs it on its own, under a
# Japanese locale and with an archive made on the Linux side.
zrv_add_windows_test (windows_archive_names
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArchiveNamesWindowsTests.cpp
    LIBS zrv_firmware)
