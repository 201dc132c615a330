# What an installation holds and the Debian packages made from it with CPack:
#   yaro-client  /usr/bin/yaroclient, the page viewer library in its private folder, the default
#                world (read only) under /usr/share/yaro/world, the menu entry, icons, metainfo
#   yaro-server  /usr/bin/yaroserver and its systemd unit; the system user and /var/lib/yaroserver
#                come from the maintainer scripts
# scripts/package configures a release tree, builds it and runs cpack.
set(_pkg ${CMAKE_SOURCE_DIR}/packaging)
set(_gen ${CMAKE_BINARY_DIR}/packaging)
set(YARO_VERSION ${PROJECT_VERSION})

# ---- client ----
if(TARGET YaroWebBrowser)
  install(TARGETS YaroWebBrowser LIBRARY DESTINATION ${YARO_INSTALL_PRIVATE_LIBDIR} NAMELINK_SKIP COMPONENT client)
endif()
if(DEFINED YARO_WORLD_DIR)
  # The generated world as it stands; a release tree's world has never been run in (the client
  # writes in the user's folders only).
  install(DIRECTORY ${YARO_WORLD_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/yaro/world COMPONENT client
    PATTERN "*.log" EXCLUDE)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/yaro/world/resources
    COMPONENT client)
endif()
install(FILES ${_pkg}/example.yaro.YaroClient.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  COMPONENT client)
configure_file(${_pkg}/example.yaro.YaroClient.metainfo.xml ${_gen}/example.yaro.YaroClient.metainfo.xml @ONLY)
install(FILES ${_gen}/example.yaro.YaroClient.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
  COMPONENT client)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${_pkg}/icons/yaroclient-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME yaroclient.png COMPONENT client)
endforeach()
install(FILES ${_pkg}/icons/yaroclient.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  COMPONENT client)

# ---- man pages, copyright and changelog of both packages (Debian wants them compressed; a native
# package names its changelog "changelog.gz") ----
find_program(YARO_GZIP gzip)
foreach(prog yaroclient yaroserver)
  configure_file(${_pkg}/${prog}.1 ${_gen}/${prog}.1 @ONLY)
endforeach()
configure_file(${_pkg}/changelog ${_gen}/changelog @ONLY)
if(YARO_GZIP)
  add_custom_command(OUTPUT ${_gen}/yaroclient.1.gz ${_gen}/yaroserver.1.gz ${_gen}/changelog.gz
    COMMAND ${YARO_GZIP} -9 -n -c ${_gen}/yaroclient.1 > ${_gen}/yaroclient.1.gz
    COMMAND ${YARO_GZIP} -9 -n -c ${_gen}/yaroserver.1 > ${_gen}/yaroserver.1.gz
    COMMAND ${YARO_GZIP} -9 -n -c ${_gen}/changelog > ${_gen}/changelog.gz
    DEPENDS ${_gen}/yaroclient.1 ${_gen}/yaroserver.1 ${_gen}/changelog
    COMMENT "Compressing the manual pages")
  add_custom_target(yaro_package_docs ALL DEPENDS ${_gen}/yaroclient.1.gz ${_gen}/yaroserver.1.gz
    ${_gen}/changelog.gz)
  install(FILES ${_gen}/yaroclient.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT client)
  install(FILES ${_gen}/yaroserver.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT server)
  install(FILES ${_gen}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/yaro-client COMPONENT client)
  install(FILES ${_gen}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/yaro-server COMPONENT server)
endif()
install(FILES ${_pkg}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/yaro-client COMPONENT client)
install(FILES ${_pkg}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/yaro-server COMPONENT server)

# ---- server ----
install(FILES ${_pkg}/yaroserver.service DESTINATION lib/systemd/system COMPONENT server)

# ---- the packages ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME yaro)
set(CPACK_PACKAGE_VENDOR "The Yaro developers")
set(CPACK_PACKAGE_CONTACT "The Yaro developers <packages@yaro.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL "http://www.yaro.example/")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The private folder of the page viewer library, so that dpkg-shlibdeps finds what yaroclient needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/client)
set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME yaro-client)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION net)
# The page engine, the transfer library and the image library are opened by name at run time, so
# dpkg-shlibdeps does not see them (the versions: the transfer options and URL calls the HTTP layer
# uses, and the image library this one was built against).
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS
  "libwebkit2gtk-4.1-0, libcurl4 (>= 7.85.0), libmagickcore-6.q16-6 (>= 8:6.9.11)")
# CPack indents the lines after the first and turns an empty line into the paragraph mark.
set(CPACK_COMPONENT_CLIENT_DESCRIPTION "client of a shared 3D world whose places stand for web sites
Yaro is a shared 3D world in which every place stands for a web site. Members
meet, chat, travel to one another, lease land and build sites of their own.

This package holds the client, its page viewer library and the default world.")
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME yaro-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_COMPONENT_SERVER_DESCRIPTION "servers of a shared 3D world whose places stand for web sites
Yaro is a shared 3D world in which every place stands for a web site.

This package holds yaroserver (the App, chat and Update Servers of one world)
and a systemd unit that runs it as its own system user with its data in
/var/lib/yaroserver.")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  ${_pkg}/server/postinst ${_pkg}/server/prerm ${_pkg}/server/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)
