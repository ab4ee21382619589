# The package's changelog: changelog.in with @VERSION@ (this build's version) and @MAINTAINER@
# filled in, compressed with gzip -9n as Debian keeps changelogs.
#
# cmake -DSOURCE=changelog.in -DVERSION_FILE=version.txt -DMAINTAINER=... -DOUT=changelog
#       -DGZIP=gzip -P changelog.cmake
cmake_minimum_required(VERSION 3.20)
file(STRINGS ${VERSION_FILE} VERSION LIMIT_COUNT 1)
configure_file(${SOURCE} ${OUT} @ONLY)
if(GZIP)
  execute_process(COMMAND ${GZIP} -9 -n -f ${OUT} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${GZIP} -9n ${OUT} failed")
  endif()
endif()
