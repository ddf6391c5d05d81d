# cmake -DNM=nm -DLIBRARY=lib.a -DFUNCTIONS=f,g -DHEADER=out.h -DOPTIONS=out.rsp -P linknames.cmake
#
# Finds the link name of each global C++ function in FUNCTIONS among the
# definitions in LIBRARY (each must have exactly one) and writes HEADER, which
# defines HC_LINKNAME_<function> as that name in quotes, and OPTIONS, a linker
# response file with one --wrap=<name> per function. A global function's name
# is _Z, the length of its plain name, the plain name, then its parameters.
execute_process(COMMAND ${NM} --defined-only --no-demangle -P ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} cannot read ${LIBRARY}")
endif()
set(header "// Written by the build (cmake/linknames.cmake) from ${LIBRARY}.\n#pragma once\n")
set(options "")
string(REPLACE "," ";" functions "${FUNCTIONS}")
foreach(function ${functions})
  string(LENGTH "${function}" length)
  string(REGEX MATCHALL "(^|\n)_Z${length}${function}[A-Za-z0-9_]* [TW] " found "${symbols}")
  list(REMOVE_DUPLICATES found)
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${LIBRARY}: ${count} definitions of ${function}, expected one")
  endif()
  string(REGEX REPLACE "^\n?([^ ]+) .*" "\\1" name "${found}")
  string(APPEND header "#define HC_LINKNAME_${function} \"${name}\"\n")
  string(APPEND options "--wrap=${name}\n")
endforeach()
# Unchanged files keep their times, so nothing that uses them is rebuilt.
file(WRITE ${HEADER}.new "${header}")
file(WRITE ${OPTIONS}.new "${options}")
file(COPY_FILE ${HEADER}.new ${HEADER} ONLY_IF_DIFFERENT)
file(COPY_FILE ${OPTIONS}.new ${OPTIONS} ONLY_IF_DIFFERENT)
