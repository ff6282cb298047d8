# What `cmake --install` puts where, and the Debian package CPack makes of it
# (scripts/package): the program, its desktop entry, its icons in the hicolor
# theme, its AppStream metadata, its manual page, the changelog and the
# copyright file.
include(GNUInstallDirs)

set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS quillsum RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_dir}/quillsum.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icon files are named for their pixel size, except the doubled 128.
foreach(icon IN ITEMS "16x16.png;16x16" "22x22.png;22x22" "24x24.png;24x24" "32x32.png;32x32"
                      "48x48.png;48x48" "64x64.png;64x64" "128x128.png;128x128"
                      "128x128@2x.png;256x256" "512x512.png;512x512")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${file}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
    RENAME quillsum.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/icons/scalable.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME quillsum.svg)

string(REGEX REPLACE "^https://([^/]+).*$" "\\1" website_host "${QUILLSUM_WEBSITE}")
set(QUILLSUM_CONTACT "The Quillsum developers <developers@${website_host}>")
string(JSON QUILLSUM_ID GET "${quillsum_configuration}" product identifier)

# The changelog's newest entry is the release: its version must be the
# configuration's, and its date is the one the metadata and the manual page give.
file(STRINGS ${packaging_dir}/changelog.in changelog_head LIMIT_COUNT 1)
file(STRINGS ${packaging_dir}/changelog.in changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^quillsum \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog.in: its newest entry is not version ${PROJECT_VERSION}")
endif()
if(NOT changelog_trailer MATCHES "  [A-Z][a-z][a-z], ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog.in: its newest entry has no date of the form \"Thu, 17 Dec 2026\"")
endif()
set(release_day ${CMAKE_MATCH_1})
set(release_year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} release_month)
if(release_month LESS 0)
  message(FATAL_ERROR "packaging/changelog.in: \"${CMAKE_MATCH_2}\" is not a month")
endif()
math(EXPR release_month "${release_month} + 1" OUTPUT_FORMAT DECIMAL)
if(release_month LESS 10)
  string(PREPEND release_month 0)
endif()
set(QUILLSUM_RELEASE_DATE "${release_year}-${release_month}-${release_day}")

set(packaging_out ${CMAKE_CURRENT_BINARY_DIR}/packaging)
configure_file(${packaging_dir}/metainfo.xml.in ${packaging_out}/${QUILLSUM_ID}.metainfo.xml @ONLY)
install(FILES ${packaging_out}/${QUILLSUM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian wants the changelog and the manual page compressed at the highest
# level and without a time stamp, so that every build makes the same bytes.
foreach(document IN ITEMS "changelog;changelog.gz;${CMAKE_INSTALL_DOCDIR}"
                          "quillsum.1;quillsum.1.gz;${CMAKE_INSTALL_MANDIR}/man1")
  list(GET document 0 name)
  list(GET document 1 compressed)
  list(GET document 2 destination)
  configure_file(${packaging_dir}/${name}.in ${packaging_out}/${name} @ONLY)
  add_custom_command(OUTPUT ${packaging_out}/${compressed}
    COMMAND gzip -9 -n -c ${packaging_out}/${name} > ${packaging_out}/${compressed}
    DEPENDS ${packaging_out}/${name} VERBATIM)
  list(APPEND compressed_documents ${packaging_out}/${compressed})
  install(FILES ${packaging_out}/${compressed} DESTINATION ${destination})
endforeach()
add_custom_target(quillsum_documents ALL DEPENDS ${compressed_documents})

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
configure_file(${packaging_dir}/copyright.in ${packaging_out}/copyright @ONLY)
install(FILES ${packaging_out}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A build that lets WebDriver drive the program is for tests only, so it makes no package.
if(QUILLSUM_AUTOMATION)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillsum)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quillsum developers")
set(CPACK_PACKAGE_CONTACT ${QUILLSUM_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop notebook calculator")
set(CPACK_PACKAGE_DESCRIPTION "Quillsum is a desktop notebook calculator: write one calculation per
line and see the line's exact decimal result beside it as you type. Lines may
use units, names given values on earlier lines, functions and comments.
Notebooks are kept in tabs and saved as plain text files.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUILLSUM_WEBSITE})
# The runtime libraries the installed program links, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
