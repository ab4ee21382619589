# The package's changelog: changelog.in with @VERSION@ (this build's version) and @MAINTAINER@
# filled in, compressed with gzip -9n as Debian keeps changelogs.
#
# cmake -DSOURCE=changelog.in -DVERSION_FILE=version.txt -DMAINTAINER=... -DOUT=changelog
#       -DGZIP=gzip -P changelog.cmake
cmake_minimum_required(VERSION 3.20)
file(STRINGS ${VERSION_FILE} VERSION LIMIT_COUNT 1)
configure_file(${SOURCE} ${OUT} @ONLY)
include(${CMAKE_CURRENT_LIST_DIR}/gzip_for_debian.cmake)
