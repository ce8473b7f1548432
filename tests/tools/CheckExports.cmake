# Fails unless the library's only defined dynamic symbol is AELI: the audio
# framework needs nothing else, and anything more leaks internals into the
# audio server's symbol space.
# Usage: cmake -DNM=<nm> -DLIB=<library> -P CheckExports.cmake
if(NOT NM OR NOT LIB)
  message(FATAL_ERROR "usage: cmake -DNM=<nm> -DLIB=<library> -P CheckExports.cmake")
endif()
execute_process(COMMAND ${NM} -D --defined-only ${LIB}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIB}: ${err}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(names "")
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; version nodes (type A) are not symbols of code or data.
  if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ ]+)$")
    if(NOT CMAKE_MATCH_1 STREQUAL "A")
      list(APPEND names "${CMAKE_MATCH_2}")
    endif()
  endif()
endforeach()
if(NOT names STREQUAL "AELI")
  message(FATAL_ERROR "${LIB} defines these dynamic symbols: '${names}' (want only AELI)")
endif()
message(STATUS "${LIB}: only AELI is exported")
