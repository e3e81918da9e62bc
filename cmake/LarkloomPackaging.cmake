# One Debian package per install component: larkloom-client (the members' programs) and
# larkloom-server (the daemon, the administration command and the systemd unit).
# ./scripts/package.sh builds them into build/packages/.
set(LARKLOOM_MAINTAINER "Larkloom maintainers <maintainers@larkloom.example>")

# Every package carries its copyright and changelog under /usr/share/doc/<package>/.
set(changelog ${PROJECT_BINARY_DIR}/dist/changelog)
execute_process(COMMAND date -u -R -d ${LARKLOOM_RELEASE_DATE}
  OUTPUT_VARIABLE LARKLOOM_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${LARKLOOM_DIST_DIR}/debian/changelog.in ${changelog} @ONLY)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND gzip -9nkf ${changelog}
  DEPENDS ${changelog}
  VERBATIM)
add_custom_target(larkloom_changelog ALL DEPENDS ${changelog}.gz)
foreach(component client server)
  install(FILES ${LARKLOOM_DIST_DIR}/debian/copyright ${changelog}.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/larkloom-${component} COMPONENT ${component})
endforeach()

# The suite's AppStream metainfo names the desktop entries and programs this build installs.
set(LARKLOOM_LAUNCHABLES "")
set(LARKLOOM_PROVIDES "")
foreach(program lmclient lmstats lmsysop)
  if(TARGET ${program})
    string(APPEND LARKLOOM_LAUNCHABLES "  <launchable type=\"desktop-id\">${program}.desktop</launchable>\n")
    string(APPEND LARKLOOM_PROVIDES "    <binary>${program}</binary>\n")
  endif()
endforeach()
# lmsync has no window, so no desktop entry.
if(TARGET lmsync)
  string(APPEND LARKLOOM_PROVIDES "    <binary>lmsync</binary>\n")
endif()
string(STRIP "${LARKLOOM_LAUNCHABLES}" LARKLOOM_LAUNCHABLES)
string(PREPEND LARKLOOM_LAUNCHABLES "  ")
string(STRIP "${LARKLOOM_PROVIDES}" LARKLOOM_PROVIDES)
string(PREPEND LARKLOOM_PROVIDES "    ")
set(metainfo ${PROJECT_BINARY_DIR}/dist/org.larkloom.Larkloom.metainfo.xml)
configure_file(${LARKLOOM_DIST_DIR}/metainfo/org.larkloom.Larkloom.metainfo.xml.in ${metainfo} @ONLY)
install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT client)

set(CPACK_PACKAGE_NAME larkloom)
set(CPACK_PACKAGE_VENDOR "Larkloom")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${LARKLOOM_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL client server)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LARKLOOM_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime libraries' packages come from dpkg-shlibdeps, read off the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME larkloom-client)
set(CPACK_COMPONENT_CLIENT_DESCRIPTION "Larkloom site client, publishing command, statistics viewer, sysop manager
The members' programs of a bulletin-board system that hosts web pages for
its users: lmclient, the site client (the local disk beside the hosted
site), lmsync, which publishes a folder to the site from a shell or a
build pipeline, lmstats, the statistics viewer, and lmsysop, the sysop
manager.
By default they run the LOOMSITE server application embedded, on a data
directory of the user's own.")
# Qt loads these as plugins at run time, so dpkg-shlibdeps cannot see them: the platform plugins
# (xcb), the SVG image plugin for the pictures, and the icon theme the windows fall back to.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "adwaita-icon-theme")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME larkloom-server)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "Larkloom LOOMSITE server daemon and administration command
loomsited serves the hosted sites over HTTP and the Larkloom programs'
protocol over TLS, on the data directory /var/lib/loomsite of the loomsite
system user. loomsite-admin manages its accounts, keys, passwords and
configuration and imports web-server access logs.
The systemd unit is installed but not enabled.")
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  ${LARKLOOM_DIST_DIR}/debian/server/postinst
  ${LARKLOOM_DIST_DIR}/debian/server/prerm
  ${LARKLOOM_DIST_DIR}/debian/server/postrm
  ${LARKLOOM_DIST_DIR}/debian/server/conffiles)

include(CPack)
