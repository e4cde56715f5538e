# `cmake --install` and CPack: the program, the technician's tools, a desktop
# entry that opens firmware archives, their MIME type, and the application
# mark as its icon, packaged as a .deb. The desktop and the MIME databases
# pick the two files up through their own packages' triggers.
include (GNUInstallDirs)

foreach (program ZRV417KLV_UPDATE mixer-update atc-tool mixer-emulator)
    if (TARGET ${program})
        install (TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

install (FILES ${CMAKE_SOURCE_DIR}/packaging/zrv417klv-update.desktop
         DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install (FILES ${CMAKE_SOURCE_DIR}/packaging/zrv417klv-update-mime.xml
         DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME zrv417klv-update.xml)
if (EXISTS ${CMAKE_SOURCE_DIR}/resources/images/mark.png)
    install (FILES ${CMAKE_SOURCE_DIR}/resources/images/mark.png
             DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps
             RENAME zrv417klv-update.png)
endif()
# The mixer's connection (TCP 54000) for the firewalls a distribution turns
# on: an application profile for ufw ("ufw allow ZRV417KLV_UPDATE") and a
# service for firewalld ("firewall-cmd --add-service=zrv417klv-update").
install (FILES ${CMAKE_SOURCE_DIR}/packaging/linux-firewall/zrv417klv-update.ufw
         DESTINATION /etc/ufw/applications.d RENAME zrv417klv-update)
install (FILES ${CMAKE_SOURCE_DIR}/packaging/linux-firewall/zrv417klv-update.firewalld.xml
         DESTINATION lib/firewalld/services RENAME zrv417klv-update.xml)
install (FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zrv417klv-update RENAME copyright)
# The licence of the Japanese face compiled into the program.
install (FILES ${CMAKE_SOURCE_DIR}/resources/fonts/OFL.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zrv417klv-update)

set (CPACK_GENERATOR DEB)
set (CPACK_PACKAGE_NAME zrv417klv-update)
set (CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set (CPACK_PACKAGE_CONTACT "ZRV417KLV_UPDATE developers <devnull@localhost>")
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware downloader for the ZRV-417KLV DJ mixer")
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries the programs link come from dpkg-shlibdeps; the ones the
# window's toolkit opens only while it runs (X11 and its extensions) are
# named here. tests/package/check-deb.sh checks that every library named in
# the programs has its package among the dependencies.
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set (CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrender1, libxrandr2, libxss1")
# Release programs without their debugging information, as in the portable
# archive.
set (CPACK_STRIP_FILES ON)
# The program carries a Japanese face of its own; IPA Gothic, where
# installed, draws the Japanese texts as the texts' typeface name asks.
set (CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic")
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set (CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
include (CPack)

# dist/ZRV417KLV_UPDATE-linux-x86_64.tar.gz (`cmake --build build --target
# portable`): the program with its README and licence in one folder, for
# vendors who ship the program and the archive together, with the licence
# of the Japanese face that the program carries. mixer-update and atc-tool
# lie beside it, so that a PC given the tarball can also update a shelf of
# mixers (deploy/ansible installs it so on every segment PC).
if (TARGET ZRV417KLV_UPDATE AND TARGET mixer-update AND TARGET atc-tool AND NOT WIN32)
    set (portable_name ZRV417KLV_UPDATE-linux-x86_64)
    set (portable_root ${CMAKE_BINARY_DIR}/portable)
    set (portable_dir ${portable_root}/${portable_name})
    add_custom_target (portable
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${portable_root}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${portable_dir} ${CMAKE_SOURCE_DIR}/dist
        COMMAND ${CMAKE_STRIP} -o ${portable_dir}/ZRV417KLV_UPDATE $<TARGET_FILE:ZRV417KLV_UPDATE>
        COMMAND ${CMAKE_STRIP} -o ${portable_dir}/mixer-update $<TARGET_FILE:mixer-update>
        COMMAND ${CMAKE_STRIP} -o ${portable_dir}/atc-tool $<TARGET_FILE:atc-tool>
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/resources/linux/README.txt ${portable_dir}/README.txt
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/LICENSE ${portable_dir}/LICENSE.txt
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/resources/fonts/OFL.txt ${portable_dir}/OFL.txt
        COMMAND ${CMAKE_COMMAND} -E chdir ${portable_root}
                ${CMAKE_COMMAND} -E tar czf ${CMAKE_SOURCE_DIR}/dist/${portable_name}.tar.gz ${portable_name}
        DEPENDS ZRV417KLV_UPDATE mixer-update atc-tool
        COMMENT "Packing dist/${portable_name}.tar.gz"
        VERBATIM)
endif()
