# Read by cpack before it packages: the Debian packages need a maintainer,
# and the build found none to name (or none of the form 'Name <address>').
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_DEBIAN_PACKAGE_MAINTAINER)
  message(FATAL_ERROR "No maintainer for the Debian packages: configure with "
                      "-DQXID_MAINTAINER='Name <address>', or set DEBFULLNAME and DEBEMAIL before configuring")
endif()
