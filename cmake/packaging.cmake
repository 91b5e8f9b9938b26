# Install layout (program, desktop entry, hicolor icons) and the Debian package.
include(GNUInstallDirs)

if(NOT TARGET zorvi-wendle)
  message(FATAL_ERROR "packaging.cmake must be included after the zorvi-wendle target is defined")
endif()

set(ZORVI_PROGRAM zorvi-wendle)
# The icon name and the desktop file id follow the application identifier.
set(ZORVI_APP_ID io.zorvi.desktop.wendle)
set(ZORVI_PACKAGE_SUMMARY "Zorvi desktop standalone — wendle")
set(ZORVI_SUPPORT_ADDRESS "support@${ZORVI_DOMAIN}" CACHE STRING
  "The platform's support address: the package maintainer and upstream contact")
set(ZORVI_MAINTAINER "Zorvi <${ZORVI_SUPPORT_ADDRESS}>")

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
# The release date is the one in the changelog's newest entry, so the manual
# page and the software-centre metadata never disagree with it.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog.in ZORVI_CHANGELOG_TRAILER
  REGEX "^ -- " LIMIT_COUNT 1)
if(NOT ZORVI_CHANGELOG_TRAILER MATCHES ", ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog.in: no date in the newest entry's trailer line")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
if(month LESS 0)
  message(FATAL_ERROR "packaging/changelog.in: unknown month ${CMAKE_MATCH_2}")
endif()
math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
if(month LESS 10)
  set(month 0${month})
endif()
set(ZORVI_RELEASE_DATE ${year}-${month}-${day})
set(ZORVI_MAN_DATE ${ZORVI_RELEASE_DATE})

set(docs_dir ${CMAKE_BINARY_DIR}/packaging)
foreach(doc IN ITEMS copyright changelog)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/${doc}.in ${docs_dir}/${doc} @ONLY)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/packaging/${ZORVI_PROGRAM}.1.in ${docs_dir}/${ZORVI_PROGRAM}.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/metainfo.xml.in
  ${docs_dir}/${ZORVI_APP_ID}.metainfo.xml @ONLY)
# -n leaves the name and time out of the gzip header: the same sources give the
# same package bytes.
set(compressed)
foreach(doc IN ITEMS changelog ${ZORVI_PROGRAM}.1)
  add_custom_command(OUTPUT ${docs_dir}/${doc}.gz
    COMMAND gzip -9n -c ${docs_dir}/${doc} > ${docs_dir}/${doc}.gz
    DEPENDS ${docs_dir}/${doc}
    VERBATIM)
  list(APPEND compressed ${docs_dir}/${doc}.gz)
endforeach()
add_custom_target(package_docs ALL DEPENDS ${compressed})

install(FILES ${docs_dir}/${ZORVI_PROGRAM}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${docs_dir}/copyright ${docs_dir}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${ZORVI_PROGRAM})
install(FILES ${docs_dir}/${ZORVI_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

# No post-install scripts: Debian's dpkg triggers refresh the icon cache and
# the desktop database for files under these directories.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ZORVI_PROGRAM})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zorvi")
set(CPACK_PACKAGE_CONTACT "${ZORVI_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${ZORVI_PACKAGE_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION
  "A desktop window for the Wendle panel of the Zorvi platform, with speech,\n\
downloads and a sign-in shared with the platform's other desktop programs.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/cpack-project-config.cmake)

set(CPACK_DEBIAN_PACKAGE_NAME ${ZORVI_PROGRAM})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZORVI_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Tools the program starts as child processes; it runs without them, with the
# matching feature unavailable.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "speech-dispatcher, xdg-utils, pkexec, gnome-keyring")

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
