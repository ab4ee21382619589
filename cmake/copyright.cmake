# The package's copyright file in Debian's machine-readable format, made of LICENSE so that
# the licence is written once: its copyright line becomes the Copyright field, and the text
# after it the licence, each line indented and a blank line written " .".
#
# fdpt_copyright_file(LICENSE_FILE OUT_FILE)
function(fdpt_copyright_file license out)
  file(STRINGS ${license} lines)
  set(holder "")
  set(text "")
  set(after_holder FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^Copyright \\(c\\) (.*)$")
      set(holder "${CMAKE_MATCH_1}")
      set(after_holder TRUE)
    elseif(after_holder)
      if(line STREQUAL "")
        string(APPEND text " .\n")
      else()
        string(APPEND text " ${line}\n")
      endif()
    endif()
  endforeach()
  if(NOT holder)
    message(FATAL_ERROR "${license} has no line \"Copyright (c) YEAR HOLDER\"")
  endif()
  string(REGEX REPLACE "^ \\.\n" "" text "${text}")  # the blank line right after the holder
  file(WRITE ${out} "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: fdpt

Files: *
Copyright: ${holder}
License: Expat
${text}")
endfunction()
