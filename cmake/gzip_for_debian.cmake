# OUT compressed in place as Debian keeps its documentation, when GZIP names the program:
# gzip -9n, with no name and no time stamp, so the same text makes the same bytes.
if(GZIP)
  execute_process(COMMAND ${GZIP} -9 -n -f ${OUT} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${GZIP} -9n ${OUT} failed")
  endif()
endif()
