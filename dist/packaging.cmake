# Debian packages through CPack (scripts/package.sh runs it), one package per install component:
# qingsuo, the program with everything the desktop needs, and qingsuo-tools. Their dependencies
# on shared libraries are read from the binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qingsuo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Qingsuo developers")
set(CPACK_PACKAGE_CONTACT ${QINGSUO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program)
if(QINGSUO_TOOLS)
    list(APPEND CPACK_COMPONENTS_ALL tools)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE qingsuo)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QINGSUO_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME qingsuo)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION net)
# Without a CJK font the window's Chinese texts are boxes. Every picture of the window is drawn by
# Qt's SVG icon engine (libqt6svg6), and a Wayland session without Xwayland needs Qt's Wayland
# platform plugin (qt6-wayland), or the program cannot start there at all: both are plugins no
# binary links, so the library check cannot see them. xdg-open takes the update server's home
# page to the browser.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "fonts-noto-cjk | fonts-wqy-microhei, libqt6svg6, qt6-wayland")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS "qingsuo-tools")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "search a catalogue of video titles and find their torrents
Qingsuo (青梭) is a small desktop search tool. Pick a search mode or a
category, type a word, and the titles of its catalogue that match fill
the list. A double click looks a title's code up on a torrent search site
and lists the files found; another copies a file's magnet link to the
clipboard. The popup menu shows a title's cover picture.
.
At its first start the program downloads the catalogue into the user's
data folder.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME qingsuo-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "catalogue tool and local services for qingsuo
qingsuo-datafile seals and opens the encrypted data files of the qingsuo
catalogue search tool and writes sample catalogues.
.
qingsuo-services plays every remote service qingsuo talks to (update
server, file-sharing service, torrent search site, archive and cover
hosts) on this machine, for trying the program without the internet.")

include(CPack)
