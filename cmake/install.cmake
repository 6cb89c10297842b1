# Installing the programs with what a desktop and a service manager expect next to them, and the
# Debian packages built from the same rules (cpack -G DEB).
include(GNUInstallDirs)

set(QUORVEL_APP_ID app.quorvel.Quorvel)
set(QUORVEL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# The desktop window.
if(TARGET quorvel)
  install(TARGETS quorvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT quorvel)
  install(FILES ${QUORVEL_PACKAGING_DIR}/${QUORVEL_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT quorvel)
  configure_file(${QUORVEL_PACKAGING_DIR}/${QUORVEL_APP_ID}.metainfo.xml
                 ${PROJECT_BINARY_DIR}/packaging/${QUORVEL_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${QUORVEL_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT quorvel)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${QUORVEL_PACKAGING_DIR}/icons/${size}x${size}/quorvel.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT quorvel)
  endforeach()
  install(FILES ${QUORVEL_PACKAGING_DIR}/icons/quorvel.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT quorvel)
  install(FILES ${QUORVEL_PACKAGING_DIR}/man/quorvel.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT quorvel)
endif()

# The manual pages of the two command-line programs are made from their own --help texts, so
# they cannot drift from what the programs accept.
find_program(QUORVEL_HELP2MAN help2man)
function(quorvel_manpage target component description)
  if(NOT QUORVEL_HELP2MAN)
    message(STATUS "help2man not found: no manual page for ${target}")
    return()
  endif()
  set(page ${PROJECT_BINARY_DIR}/packaging/${target}.1)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${QUORVEL_HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
            --name=${description} --section=1 --output=${page} $<TARGET_FILE:${target}>
    DEPENDS ${target}
    COMMENT "Manual page for ${target}")
  add_custom_target(${target}-manpage ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

if(TARGET quorvel-web)
  install(TARGETS quorvel-web RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT quorvel-web)
  quorvel_manpage(quorvel-web quorvel-web "the Quorvel application served to a web browser")
endif()

if(TARGET quorvel-server)
  install(TARGETS quorvel-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT quorvel-server)
  quorvel_manpage(quorvel-server quorvel-server "the Quorvel service")
  # The unit is for a system install from the package: it runs /usr/bin/quorvel-server.
  install(FILES ${QUORVEL_PACKAGING_DIR}/systemd/quorvel-server.service
          DESTINATION lib/systemd/system COMPONENT quorvel-server)
  # The options file goes to /etc for a /usr prefix (the packages) and under any other prefix
  # otherwise; the choice is made when installing, since cpack and cmake --install --prefix
  # give the prefix only then.
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(quorvel_etc /etc/quorvel)
    else()
      set(quorvel_etc \"\${CMAKE_INSTALL_PREFIX}/etc/quorvel\")
    endif()
    file(INSTALL \"${QUORVEL_PACKAGING_DIR}/quorvel-server.conf\" DESTINATION \"\${quorvel_etc}\")
    " COMPONENT quorvel-server)
endif()

# ---- Debian packages: one per program ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR Quorvel)
set(CPACK_PACKAGE_CONTACT "Quorvel <support@quorvel.app>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)  # the install step sees the real prefix (/usr), and /etc stays /etc
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL quorvel quorvel-web quorvel-server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from the libraries actually linked
set(CPACK_DEBIAN_QUORVEL_PACKAGE_NAME quorvel)
set(CPACK_DEBIAN_QUORVEL-WEB_PACKAGE_NAME quorvel-web)
set(CPACK_DEBIAN_QUORVEL-SERVER_PACKAGE_NAME quorvel-server)
set(CPACK_COMPONENT_QUORVEL_DESCRIPTION
    "Quorvel: plan medical ketogenic diets\n Desktop application for dietitians: diets, meal divisions, recipes and autobalance, kept on the Quorvel service.")
set(CPACK_COMPONENT_QUORVEL-WEB_DESCRIPTION
    "Quorvel for web browsers\n Serves the Quorvel application to web browsers over a WebSocket.")
set(CPACK_COMPONENT_QUORVEL-SERVER_DESCRIPTION
    "Quorvel service\n HTTP + JSON service of Quorvel: sessions, storage (SQLite), mail and autobalance. Runs under systemd as the quorvel user with its data in /var/lib/quorvel.")
set(CPACK_DEBIAN_QUORVEL-SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_QUORVEL-SERVER_PACKAGE_CONTROL_EXTRA
    ${QUORVEL_PACKAGING_DIR}/debian/postinst ${QUORVEL_PACKAGING_DIR}/debian/postrm
    ${QUORVEL_PACKAGING_DIR}/debian/conffiles)
set(CPACK_DEBIAN_QUORVEL-SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The install layout and the packages, checked by the test command.
if(TARGET quorvel AND TARGET quorvel-web AND TARGET quorvel-server)
  add_test(NAME packaging COMMAND ${QUORVEL_PACKAGING_DIR}/test.sh ${PROJECT_BINARY_DIR})
  set_tests_properties(packaging PROPERTIES LABELS packaging TIMEOUT 900)
  # The same packages installed by apt into a fresh Debian 12 root (needs root and the network
  # to the Debian mirror; skipped without root).
  add_test(NAME packaging_fresh_root COMMAND ${QUORVEL_PACKAGING_DIR}/fresh_root_test.sh
                                             ${PROJECT_BINARY_DIR})
  set_tests_properties(packaging_fresh_root PROPERTIES LABELS packaging TIMEOUT 1800
                                                       SKIP_RETURN_CODE 77)
endif()
