# Installing qxid: the shared module with its SONAME, the public header, the
# command-line tool and its man page, a CMake package (find_package(qxid)
# gives qxid::qxid), a pkg-config file, and a Debian package made by CPack.
#
# Relative destinations keep every installed file relocatable: an install
# into any prefix (cmake --install --prefix DIR) works without reconfiguring.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QXID_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qxid)

install(TARGETS qxid EXPORT qxidTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/qxid/qxid.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qxid)

if(TARGET qxid_cli)
  install(TARGETS qxid_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES tools/qxid/qxid.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES README.md CHANGELOG.md NOTICE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# CMake package: the exported target, a config file that loads it, and a
# version file. The major version is the SONAME's, so it decides compatibility.
install(EXPORT qxidTargets NAMESPACE qxid:: DESTINATION ${QXID_CMAKE_PACKAGE_DIR})
configure_package_config_file(cmake/qxidConfig.cmake.in ${PROJECT_BINARY_DIR}/qxidConfig.cmake
  INSTALL_DESTINATION ${QXID_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qxidConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qxidConfig.cmake ${PROJECT_BINARY_DIR}/qxidConfigVersion.cmake
  DESTINATION ${QXID_CMAKE_PACKAGE_DIR})

# pkg-config: the prefix is found from the file's own place (${pcfiledir}),
# unless the directories were given as absolute paths.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(QXID_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(QXID_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(QXID_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  set(QXID_PC_PREFIX "\${pcfiledir}")
  string(REGEX MATCHALL "[^/]+" QXID_LIBDIR_PARTS "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  foreach(part IN LISTS QXID_LIBDIR_PARTS)
    string(APPEND QXID_PC_PREFIX "/..")
  endforeach()
  set(QXID_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(QXID_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(cmake/qxid.pc.in ${PROJECT_BINARY_DIR}/qxid.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qxid.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Debian package: cpack -G DEB in the build directory gives
# qxid_<version>-<release>_<arch>.deb, installed under /usr, with its
# run-time dependencies worked out by dpkg-shlibdeps.
set(QXID_PACKAGE_CONTACT "qxid developers <qxid-devel@example.org>" CACHE STRING
    "Maintainer named in the packages")
set(CPACK_PACKAGE_NAME qxid)
set(CPACK_PACKAGE_VENDOR "qxid developers")
set(CPACK_PACKAGE_CONTACT "${QXID_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "qxid tells which of some 275 formats a file is: office documents of DOS, Windows, Macintosh and Palm software, pictures, compound documents, databases, archives, mail encodings and plain text. It only reads. The package holds the shared library, its C header, CMake and pkg-config files, the Python binding and the qxid command.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS python3)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_GENERATOR DEB)
include(CPack)
