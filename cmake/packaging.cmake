# What `cmake --install` puts where, and the Debian package CPack makes of it
# (scripts/package): the program, its desktop entry, its icons in the hicolor
# theme and the copyright file.
include(GNUInstallDirs)

set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS quillsum RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_dir}/quillsum.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icon files are named for their pixel size, except the doubled 128.
foreach(icon IN ITEMS "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${file}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
    RENAME quillsum.png)
endforeach()

# Debian's copyright format wants the licence text indented, with " ." for
# an empty line; LICENSE stays the one copy of that text.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(QUILLSUM_LICENSE_TEXT "")
set(license_body OFF)
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Permission ")
    set(license_body ON)
  endif()
  if(NOT license_body)
    continue()
  endif()
  if(line STREQUAL "")
    string(APPEND QUILLSUM_LICENSE_TEXT " .\n")
  else()
    string(APPEND QUILLSUM_LICENSE_TEXT " ${line}\n")
  endif()
endforeach()
string(STRIP "${QUILLSUM_LICENSE_TEXT}" QUILLSUM_LICENSE_TEXT)
string(PREPEND QUILLSUM_LICENSE_TEXT " ")
configure_file(${packaging_dir}/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/copyright @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A build that lets WebDriver drive the program is for tests only, so it makes no package.
if(QUILLSUM_AUTOMATION)
  return()
endif()

string(REGEX REPLACE "^https://([^/]+).*$" "\\1" website_host "${QUILLSUM_WEBSITE}")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillsum)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quillsum developers")
set(CPACK_PACKAGE_CONTACT "The Quillsum developers <developers@${website_host}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop notebook calculator")
set(CPACK_PACKAGE_DESCRIPTION "One calculation per line, its exact decimal result beside it.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUILLSUM_WEBSITE})
# The runtime libraries the installed program links, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
