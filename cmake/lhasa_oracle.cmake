# The system's LHA library as the LH5 decoder's oracle (tests/support/lhasa_oracle), for the
# tests, the fuzz checks and the benchmarks only: the program has a decoder of its own. Defines
# fdpt_lhasa_oracle where the library (Debian: liblhasa-dev) is installed.
if(NOT TARGET fdpt_lhasa_oracle)
  find_path(LHASA_INCLUDE lha_decoder.h PATH_SUFFIXES liblhasa-1.0)
  find_library(LHASA_LIBRARY lhasa)
  if(LHASA_INCLUDE AND LHASA_LIBRARY)
    add_library(fdpt_lhasa_oracle STATIC ${PROJECT_SOURCE_DIR}/tests/support/lhasa_oracle.cpp)
    target_include_directories(fdpt_lhasa_oracle PUBLIC ${PROJECT_SOURCE_DIR}/tests PRIVATE ${LHASA_INCLUDE})
    target_link_libraries(fdpt_lhasa_oracle PRIVATE ${LHASA_LIBRARY})
  endif()
endif()
