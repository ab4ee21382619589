# The LHA library for the page: its Debian source (web/fetch_lhasa.sh, run here when it is not
# there yet) compiled with emscripten, and named where firmware/ looks for the library.
enable_language(C)
set(FDPT_LHASA_SOURCES ${CMAKE_BINARY_DIR}/lhasa CACHE PATH "Where the LHA library's Debian source is unpacked")
file(GLOB FDPT_LHASA_DIR ${FDPT_LHASA_SOURCES}/lhasa-*/lib)
if(NOT FDPT_LHASA_DIR)
  message(STATUS "Fetching the LHA library's source: web/fetch_lhasa.sh ${FDPT_LHASA_SOURCES}")
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/fetch_lhasa.sh ${FDPT_LHASA_SOURCES} RESULT_VARIABLE fetched)
  if(NOT fetched EQUAL 0)
    message(FATAL_ERROR "The browser build needs the LHA library's source (apt-get source lhasa)")
  endif()
  file(GLOB FDPT_LHASA_DIR ${FDPT_LHASA_SOURCES}/lhasa-*/lib)
endif()
# The library's own list of sources (lib/Makefile.am).
set(sources crc16.c ext_header.c lha_arch_unix.c lha_decoder.c lha_endian.c lha_file_header.c
  lha_input_stream.c lha_basic_reader.c lha_reader.c macbinary.c null_decoder.c lh1_decoder.c lh5_decoder.c
  lh6_decoder.c lh7_decoder.c lhx_decoder.c lz5_decoder.c lzs_decoder.c pm1_decoder.c pm2_decoder.c)
list(TRANSFORM sources PREPEND ${FDPT_LHASA_DIR}/)
# Named as firmware/ links it (lhasa), so that the target is what it links.
add_library(lhasa STATIC ${sources})
target_include_directories(lhasa PRIVATE ${FDPT_LHASA_DIR} PUBLIC ${FDPT_LHASA_DIR}/public)
target_compile_options(lhasa PRIVATE -w)  # not this project's code
set_target_properties(lhasa PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lhasa)
set(LHASA_INCLUDE ${FDPT_LHASA_DIR}/public CACHE PATH "" FORCE)
set(LHASA_LIBRARY ${CMAKE_BINARY_DIR}/lhasa/liblhasa.a CACHE FILEPATH "" FORCE)
