# Install layout (program, desktop entry, hicolor icons) and the Debian package.
include(GNUInstallDirs)

if(NOT TARGET zorvi-wendle)
  message(FATAL_ERROR "packaging.cmake must be included after the zorvi-wendle target is defined")
endif()

set(ZORVI_PROGRAM zorvi-wendle)
# The icon name and the desktop file id follow the application identifier.
set(ZORVI_APP_ID io.zorvi.desktop.wendle)
set(ZORVI_PACKAGE_SUMMARY "Zorvi desktop standalone — wendle")

install(TARGETS zorvi-wendle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

configure_file(${CMAKE_SOURCE_DIR}/packaging/desktop-entry.in
  ${CMAKE_BINARY_DIR}/packaging/${ZORVI_APP_ID}.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${ZORVI_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# source file in desktop-icons/ -> hicolor size directory
foreach(pair IN ITEMS "32x32.png:32x32" "128x128.png:128x128"
                      "128x128@2x.png:256x256" "icon.png:512x512")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 icon_file)
  list(GET pair 1 icon_size)
  install(FILES ${CMAKE_SOURCE_DIR}/desktop-icons/${icon_file}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${icon_size}/apps
    RENAME ${ZORVI_APP_ID}.png)
endforeach()
# No post-install scripts: Debian's dpkg triggers refresh the icon cache and
# the desktop database for files under these directories.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ZORVI_PROGRAM})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zorvi")
set(CPACK_PACKAGE_CONTACT "Zorvi")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${ZORVI_PACKAGE_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION
  "A desktop window for the Wendle panel of the Zorvi platform, with speech,\n\
downloads and a sign-in shared with the platform's other desktop programs.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/cpack-project-config.cmake)

set(CPACK_DEBIAN_PACKAGE_NAME ${ZORVI_PROGRAM})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zorvi")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Tools the program starts as child processes; it runs without them, with the
# matching feature unavailable.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "speech-dispatcher, xdg-utils, policykit-1, gnome-keyring")

# Keep `package_source` from sweeping up the repository and build trees.
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "${CMAKE_BINARY_DIR}/")

include(CPack)

# BUILD_TESTING is only settled once CTest is included further down, so the
# test is added at the end of the directory.
function(zorvi_add_package_test)
  if(BUILD_TESTING)
    add_test(NAME package_deb
      COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/check_deb.sh
              ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR})
    set_tests_properties(package_deb PROPERTIES LABELS package TIMEOUT 300)
  endif()
endfunction()
cmake_language(DEFER CALL zorvi_add_package_test)
