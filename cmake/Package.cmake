# The desktop integration on Linux and the Debian package built from the
# install rules: `cpack -G DEB` in a build folder (scripts/package.sh).
if(NOT (UNIX AND NOT APPLE))
  return()
endif()

set(LUMEN_PACKAGE_NAME lumenstave-configuration)
set(LUMEN_LINUX_DIR ${PROJECT_SOURCE_DIR}/packaging/linux)
set(LUMEN_PACKAGE_BUILD_DIR ${CMAKE_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${LUMEN_PACKAGE_BUILD_DIR})

# The command on the PATH is a relative link to the executable, which finds
# qml/ beside its own resolved path.
file(CREATE_LINK ../${LUMEN_PROGRAM_DIR}/lumenstave-configuration
  ${LUMEN_PACKAGE_BUILD_DIR}/lumenstave-configuration SYMBOLIC)
install(FILES ${LUMEN_PACKAGE_BUILD_DIR}/lumenstave-configuration DESTINATION bin)

install(FILES ${LUMEN_LINUX_DIR}/lumenstave-configuration.desktop DESTINATION share/applications)
install(FILES ${LUMEN_LINUX_DIR}/example.quor.LumenstaveConfiguration.metainfo.xml DESTINATION share/metainfo)

# The menu icon: PNGs made from art/ by scripts/make-assets.sh, and the
# drawing itself as the scalable one.
foreach(size 16 22 24 32 48 64 128 256 512)
  install(FILES ${LUMEN_LINUX_DIR}/icons/${size}x${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps
    RENAME ${LUMEN_PACKAGE_NAME}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/art/app-icon.svg
  DESTINATION share/icons/hicolor/scalable/apps
  RENAME ${LUMEN_PACKAGE_NAME}.svg)

# The manual page and the changelog are installed compressed, without a
# time stamp in the gzip header so that the package is reproducible.
set(compressed)
foreach(pair "lumenstave-configuration.1:lumenstave-configuration.1" "changelog:changelog")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 name)
  add_custom_command(OUTPUT ${LUMEN_PACKAGE_BUILD_DIR}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${LUMEN_LINUX_DIR}/${source} ${LUMEN_PACKAGE_BUILD_DIR}/${name}
    COMMAND gzip -9nf ${LUMEN_PACKAGE_BUILD_DIR}/${name}
    DEPENDS ${LUMEN_LINUX_DIR}/${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  list(APPEND compressed ${LUMEN_PACKAGE_BUILD_DIR}/${name}.gz)
endforeach()
add_custom_target(lumen_package_docs ALL DEPENDS ${compressed})
install(FILES ${LUMEN_PACKAGE_BUILD_DIR}/lumenstave-configuration.1.gz DESTINATION share/man/man1)
install(FILES ${LUMEN_LINUX_DIR}/copyright ${LUMEN_PACKAGE_BUILD_DIR}/changelog.gz
  DESTINATION share/doc/${LUMEN_PACKAGE_NAME})

# The Debian package. Its version is read from the version record when cpack
# runs (see CPackProject.cmake.in), so it always matches the build.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${LUMEN_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR Quor)
set(CPACK_PACKAGE_CONTACT "Quor <lumenstave@quor.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "settings tool for the Lumenstave presentation remote")
set(CPACK_PACKAGE_DESCRIPTION
  "Lumenstave Configuration reads the settings of a Lumenstave presentation
remote that is plugged in with its config button held, shows the keystrokes
that its forward, back and blank buttons send in sets A and B as readable
text, and writes edited settings back to the remote. It also checks for
newer firmware and updates the remote from a firmware file.
.
On Linux the remote is not found by itself: set LUMENSTAVE_SIMULATED_VOLUME
to the folder where its volume is mounted.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.quor.example/)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Shared libraries through dpkg-shlibdeps. The QML modules are loaded at run
# time, so no tool sees them: these are the packages of every module that the
# documents import, directly or through the modules they import (the file
# dialog's own documents use the folder-list model), and the platform plugins
# that open the window. The package test checks this list against the
# documents' imports.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(LUMEN_QML_PACKAGES
  qml6-module-qtqml
  qml6-module-qtqml-models
  qml6-module-qtqml-workerscript
  qml6-module-qtquick
  qml6-module-qtquick-controls
  qml6-module-qtquick-dialogs
  qml6-module-qtquick-layouts
  qml6-module-qtquick-shapes
  qml6-module-qtquick-templates
  qml6-module-qtquick-window
  qml6-module-qt-labs-folderlistmodel)
list(JOIN LUMEN_QML_PACKAGES ", " depends)
# libcurl is opened at the first version check (src/util/curl_library.cpp), so
# dpkg-shlibdeps does not see it either. curl_multi_poll came in 7.66.0, and
# CURLOPT_PROTOCOLS_STR, which builds against 7.85.0 or newer set, in 7.85.0.
if(CURL_VERSION_STRING VERSION_GREATER_EQUAL 7.85.0)
  set(LUMEN_CURL_DEPENDS "libcurl4 (>= 7.85.0)")
else()
  set(LUMEN_CURL_DEPENDS "libcurl4 (>= 7.66.0)")
endif()
# The remote is found, and mounted where the desktop did not, through the
# disk service UDisks2 on the system bus.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}, qt6-qpa-plugins, ${LUMEN_CURL_DEPENDS}, udisks2")
# Opening the maker's pages goes through xdg-open. Where a desktop portal
# runs, Qt's portal platform theme gives the desktop's own file dialogs (a
# path can be typed, a file is not replaced unasked, every row is reached by
# the keyboard); without it Qt draws its own, and the window still works.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-xdgdesktopportal-platformtheme")

configure_file(${CMAKE_CURRENT_LIST_DIR}/CPackProject.cmake.in
  ${LUMEN_PACKAGE_BUILD_DIR}/CPackProject.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${LUMEN_PACKAGE_BUILD_DIR}/CPackProject.cmake)
include(CPack)
