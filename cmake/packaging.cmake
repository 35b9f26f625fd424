# The Debian package: `cpack -G DEB` in the build folder after a build (scripts/make-deb.sh does
# it all). Included from the top-level CMakeLists.txt when the application is built.

# The version texts have one home, version.h; the package and the metainfo read them there.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/shell/version.h _vesk_version_line REGEX "kVersion\\[\\] = ")
file(STRINGS ${PROJECT_SOURCE_DIR}/src/shell/version.h _vesk_build_line REGEX "kBuildTime\\[\\] = ")
string(REGEX MATCH "\"([^\"]+)\"" _ "${_vesk_version_line}")
set(VESK_VERSION ${CMAKE_MATCH_1})
string(REGEX MATCH "\"([0-9]+-[0-9]+-[0-9]+)" _ "${_vesk_build_line}")
set(VESK_BUILD_DATE ${CMAKE_MATCH_1})
if(NOT VESK_VERSION OR NOT VESK_BUILD_DATE)
  message(FATAL_ERROR "cannot read kVersion and kBuildTime from src/shell/version.h")
endif()
# "0.5-66-g82f31c8" (66 commits after 0.5) as a Debian version that sorts between 0.5 and 0.6.
string(REGEX REPLACE "^([^-]+)-([0-9]+)-(g[0-9a-f]+)$" "\\1+\\2.\\3" VESK_DEB_VERSION "${VESK_VERSION}")

# Who answers for the package: its Maintainer field and the signature of its changelog entry.
set(VESK_MAINTAINER "VeskProject maintainers <maintainers@veskproject.org>")

add_subdirectory(${PROJECT_SOURCE_DIR}/packaging ${PROJECT_BINARY_DIR}/packaging)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesk)
set(CPACK_PACKAGE_VERSION ${VESK_DEB_VERSION})
set(CPACK_PACKAGE_VENDOR "the VeskProject contributors")
set(CPACK_PACKAGE_CONTACT "${VESK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VESK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion for logging instruments")
# Written in lines of at most 80 columns, as a Debian description is shown; cpack puts the
# leading space and the " ." of the empty line.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Instruments that record depth and speed, heading, pitch and roll, or gamma\n"
    "readings connect to the application over TCP on port 9292. It shows the\n"
    "selected instrument, starts and stops recordings, reads the stored records\n"
    "into one text file per instrument, and writes subtitle files (.ass) with the\n"
    "readings of a time range. The interface is in Chinese.\n"
    "\n"
    "The package also holds vesk-cli, the same functions on the command line, and\n"
    "vesk-sim, a simulated instrument for trying the application without hardware.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt libraries come from the programs' own links (dpkg-shlibdeps); what Qt loads at run time
# by name does not show in those links and is listed here: the QML modules that the views import
# (and the modules those import), the platform plugins, the icon font, a font with Chinese
# characters, the zone data behind local times and --tz, and the video view's player: Qt
# Multimedia's QML module plays through GStreamer, whose plugins decode H.264 (libav) and the
# usual containers (base, good). Qt's own translations name the buttons of its file dialogs in
# the interface's language.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(VESK_RUNTIME_PACKAGES
    qml6-module-qtqml
    qml6-module-qtqml-models
    qml6-module-qtqml-workerscript
    qml6-module-qtquick
    qml6-module-qtquick-controls
    qml6-module-qtquick-dialogs
    qml6-module-qt-labs-folderlistmodel
    qml6-module-qtquick-layouts
    qml6-module-qtquick-templates
    qml6-module-qtquick-window
    qml6-module-qtmultimedia
    gstreamer1.0-plugins-base
    gstreamer1.0-plugins-good
    gstreamer1.0-libav
    qt6-qpa-plugins
    fonts-material-design-icons-iconfont
    fonts-wqy-microhei
    qt6-translations-l10n
    tzdata)
# The NetCDF export loads its library by soname on first use, so no link shows it either: the
# package that holds that soname here, with the version its shlibs file asks for, as
# dpkg-shlibdeps would have written it.
execute_process(COMMAND dpkg-query -S "*/${VESK_NETCDF_SONAME}" OUTPUT_VARIABLE _vesk_netcdf_owner
                ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX MATCH "^[^:,]+" _vesk_netcdf_package "${_vesk_netcdf_owner}")
if(NOT _vesk_netcdf_package)
  message(FATAL_ERROR "no installed package holds ${VESK_NETCDF_SONAME} (dpkg-query -S)")
endif()
execute_process(COMMAND dpkg-query --control-show ${_vesk_netcdf_package} shlibs
                OUTPUT_VARIABLE _vesk_netcdf_shlibs ERROR_QUIET)
# A shlibs line: "libnetcdf 19 libnetcdf19 (>= 1:4.9.0)", the library's name, its soname version
# and the dependency.
string(REGEX REPLACE "^(.+)\\.so\\.(.+)$" "\\1 \\2" _vesk_netcdf_shlibs_key "${VESK_NETCDF_SONAME}")
set(_vesk_netcdf_dependency ${_vesk_netcdf_package})
if(_vesk_netcdf_shlibs MATCHES "(^|\n)${_vesk_netcdf_shlibs_key} ([^\n]+)")
  set(_vesk_netcdf_dependency "${CMAKE_MATCH_2}")
endif()
list(APPEND VESK_RUNTIME_PACKAGES "${_vesk_netcdf_dependency}")
list(JOIN VESK_RUNTIME_PACKAGES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# ffmpeg puts the subtitles on a video; xdg-utils hands a file to the mail program.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg, xdg-utils")

include(CPack)
