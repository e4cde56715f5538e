# What only the Windows build has: the program's icon, version resource and
# manifest, its GUI subsystem, and the test programs that run under Wine.

option (ZRV_WINDOWS_TESTS "Build the test programs that run under Wine" OFF)

if (TARGET ZRV417KLV_UPDATE)
    enable_language (RC)
    find_program (ZRV_CONVERT convert REQUIRED)

    # The icon is the compiled-in application mark, in the sizes Windows
    # shows in the title bar, the task bar and Explorer.
    set (icon ${CMAKE_BINARY_DIR}/windows-resources/ZRV417KLV_UPDATE.ico)
    set (mark ${CMAKE_SOURCE_DIR}/resources/images/mark.png)
    add_custom_command (
        OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/windows-resources
        COMMAND ${ZRV_CONVERT} ${mark} -define icon:auto-resize=48,32,16 ${icon}
        DEPENDS ${mark}
        COMMENT "Converting the application mark to the program's icon"
        VERBATIM)

    add_custom_target (zrv_windows_icon DEPENDS ${icon})
    add_dependencies (ZRV417KLV_UPDATE zrv_windows_icon)

    set (resource_script ${CMAKE_SOURCE_DIR}/resources/windows/ZRV417KLV_UPDATE.rc)
    set (manifest ${CMAKE_SOURCE_DIR}/resources/windows/ZRV417KLV_UPDATE.manifest)
    set_source_files_properties (${resource_script} TARGET_DIRECTORY ZRV417KLV_UPDATE
                                 PROPERTIES OBJECT_DEPENDS "${icon};${manifest}")
    target_sources (ZRV417KLV_UPDATE PRIVATE ${resource_script})
    target_include_directories (ZRV417KLV_UPDATE PRIVATE ${CMAKE_BINARY_DIR}/windows-resources
                                ${CMAKE_SOURCE_DIR}/resources/windows)
    set_target_properties (ZRV417KLV_UPDATE PROPERTIES WIN32_EXECUTABLE ON)
endif()

if (ZRV_WINDOWS_TESTS AND NOT ZRV_TESTS)
    include (Testing)
    include (${CMAKE_SOURCE_DIR}/tests/windows/WindowsTests.cmake)
endif()
