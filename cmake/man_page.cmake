# The installed man page: fdpt.1 with this build's version in its header (the .TH line's
# fourth field), compressed as Debian keeps man pages (gzip -9n: no name, no time stamp, so the
# same page makes the same bytes).
#
# cmake -DSOURCE=fdpt.1 -DVERSION_FILE=version.txt -DOUT=fdpt.1 -DGZIP=gzip -P man_page.cmake
cmake_minimum_required(VERSION 3.20)
file(STRINGS ${VERSION_FILE} version LIMIT_COUNT 1)
file(READ ${SOURCE} page)
string(REGEX REPLACE "(^|\n)(\\.TH +[^ ]+ +[^ ]+ +\"[^\"]*\" +)\"[^\"]*\"" "\\1\\2\"fdpt ${version}\"" page "${page}")
string(FIND "${page}" "\"fdpt ${version}\"" found)
if(found EQUAL -1)
  message(FATAL_ERROR "${SOURCE}: no .TH line of the form .TH FDPT 1 \"date\" \"fdpt\" ...")
endif()
file(WRITE ${OUT} "${page}")
include(${CMAKE_CURRENT_LIST_DIR}/gzip_for_debian.cmake)
