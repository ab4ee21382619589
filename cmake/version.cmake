# The version of this build, worked out at each build (cmake -P) so that it follows the commit
# built without a new configure. A commit tagged vX.Y.Z (or X.Y.Z), with X.Y.Z the project
# version, builds as X.Y.Z; any other commit as X.Y.Z+g<short commit>, so that such a build
# says it is not the release. The commit is the source folder's own only where that folder is
# the top of a git work tree: a source archive unpacked inside another repository (a
# distribution's packaging tree) is X.Y.Z, as one unpacked anywhere else.
# Writes OUT/version.txt and OUT/fdpt_version.h, each only when its text changes, so that a
# build of the same commit recompiles nothing.
#
# cmake -DBASE_VERSION=X.Y.Z -DSOURCE_DIR=... -DOUT=... -P version.cmake
cmake_minimum_required(VERSION 3.20)
set(version ${BASE_VERSION})
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  file(REAL_PATH "${SOURCE_DIR}" source)
  if(NOT failed AND top)
    file(REAL_PATH "${top}" top)
  endif()
  if(NOT failed AND top STREQUAL source)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --short=7 HEAD
      OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  endif()
  if(NOT failed AND commit)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} tag --points-at HEAD
      OUTPUT_VARIABLE tags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REPLACE "\n" ";" tags "${tags}")
    if(NOT "v${BASE_VERSION}" IN_LIST tags AND NOT "${BASE_VERSION}" IN_LIST tags)
      set(version "${BASE_VERSION}+g${commit}")
    endif()
  endif()
endif()

function(write_if_changed path text)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${path} "${text}")
endfunction()

write_if_changed(${OUT}/version.txt "${version}\n")
write_if_changed(${OUT}/fdpt_version.h "#pragma once\n#define FDPT_VERSION \"${version}\"\n")
