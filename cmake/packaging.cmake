# SPDX-License-Identifier: MIT
# Desktop integration (menu entry, icons, software-centre metadata) and the Debian package.
include(GNUInstallDirs)

set(OTBOY_APPSTREAM_ID io.github.otboy.otboy)
set(_otboy_top ${CMAKE_CURRENT_LIST_DIR}/..)

install(FILES ${_otboy_top}/data/otboy.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The metainfo file has to be named after the component id for software centres to find it.
install(FILES ${_otboy_top}/data/otboy.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME ${OTBOY_APPSTREAM_ID}.metainfo.xml)
# The licence where Debian keeps it for every package.
install(FILES ${_otboy_top}/data/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The manual page and the changelog, compressed as Debian ships them (best, no time stamp, so
# that a rebuild gives the same bytes). The package is made here, from the program's own tree,
# with no Debian revision of its own: a native package, whose changelog Debian names
# changelog.gz (changelog.Debian.gz is for a package of someone else's program).
find_program(OTBOY_GZIP gzip REQUIRED)
set(_otboy_compressed)
foreach(_otboy_file otboy.1 changelog)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${_otboy_file}.gz
    COMMAND ${OTBOY_GZIP} -9n -c ${_otboy_top}/data/${_otboy_file} > ${CMAKE_BINARY_DIR}/${_otboy_file}.gz
    DEPENDS ${_otboy_top}/data/${_otboy_file}
    VERBATIM)
  list(APPEND _otboy_compressed ${CMAKE_BINARY_DIR}/${_otboy_file}.gz)
endforeach()
add_custom_target(otboy_compressed_docs ALL DEPENDS ${_otboy_compressed})
install(FILES ${CMAKE_BINARY_DIR}/otboy.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
foreach(size 16x16 32x32 48x48)
  install(FILES ${_otboy_top}/assets/icons/hicolor/${size}/apps/otboy.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()

set(OTBOY_PACKAGE_MAINTAINER "Otboy maintainers <maintainers@otboy.invalid>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME otboy)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Otboy")
set(CPACK_PACKAGE_CONTACT "${OTBOY_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "alarm, dial-up hang-up and shutdown at a set time")
# Debian shows each line of the long description as it stands: within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "At a time of day typed into its window, Otboy sounds an alarm (a media
file the user picked, then a tone), hangs up dial-up style network
connections and shuts the computer down, each only if its option is
ticked. The user interface is in Russian.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME otboy)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OTBOY_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Debian 12 names. First every library the program links directly (Qt's GUI module brings in
# GLX and OpenGL, GStreamer brings in GLib), then what it loads at run time: the GStreamer
# plugin sets decode WAV, AVI and MP3 (good, mpg123), MIDI (bad, with the soundfont) and WMA
# (ugly + libav); the PulseAudio sink carries the sound; DejaVu gives the Cyrillic glyphs.
set(_otboy_depends
    "libc6 (>= 2.36)"
    "libstdc++6 (>= 12)"
    "libgcc-s1"
    "libqt6core6 (>= 6.4)"
    "libqt6gui6 (>= 6.4)"
    "libqt6widgets6 (>= 6.4)"
    "libqt6dbus6 (>= 6.4)"
    "libxcb1 (>= 1.15)"
    libglx0
    libopengl0
    "libglib2.0-0 (>= 2.74)"
    "libgstreamer1.0-0 (>= 1.22)"
    "libgstreamer-plugins-base1.0-0 (>= 1.22)"
    gstreamer1.0-plugins-base
    gstreamer1.0-plugins-good
    gstreamer1.0-plugins-bad
    gstreamer1.0-plugins-ugly
    gstreamer1.0-libav
    gstreamer1.0-pulseaudio
    gstreamer1.0-x
    timgm6mb-soundfont
    fonts-dejavu-core)
list(JOIN _otboy_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# Qt's own dialogs in Russian; Qt's platform plugin for running straight on Wayland
# (QT_QPA_PLATFORM=wayland).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland")
# The program and its media module without debug information: a user's package is
# a fifth of the size; the build folder keeps the unstripped ones.
set(CPACK_STRIP_FILES TRUE)
include(CPack)
