# Fails unless the library's defined dynamic symbols are AELI and the members
# of the exported log-section reader OrvexFX::OrvexLogConf: the audio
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
set(others "")
set(has_aeli OFF)
set(has_conf OFF)
foreach(name IN LISTS names)
  if(name STREQUAL "AELI")
    set(has_aeli ON)
  elseif(name MATCHES "^_ZN7OrvexFX12OrvexLogConf")
    # Its constructor from the configuration file (C1 or C2).
    if(name MATCHES "^_ZN7OrvexFX12OrvexLogConfC[12]E")
      set(has_conf ON)
    endif()
  else()
    list(APPEND others "${name}")
  endif()
endforeach()
if(others OR NOT has_aeli OR NOT has_conf)
  message(FATAL_ERROR "${LIB} defines these dynamic symbols: '${names}' "
                      "(want AELI and OrvexFX::OrvexLogConf only, both present)")
endif()
message(STATUS "${LIB}: exports AELI and OrvexFX::OrvexLogConf only")
