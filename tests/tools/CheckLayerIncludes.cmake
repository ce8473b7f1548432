# Fails when a file of the library includes a header of a layer its own layer
# does not name among its uses (src/CMakeLists.txt, ZELM_LAYER_USES_<layer>),
# or when a file belongs to no layer. The link check sees calls and data; this
# one also sees what a link cannot (a virtual call, an inline function).
# A file's layer is that of its entry in the layer lists of src/CMakeLists.txt,
# else that of its source or header of the same name.
# Usage: cmake -DSRC=<src folder> -DLAYER_FILES=<build>/layers/layer-files.txt -P CheckLayerIncludes.cmake
cmake_minimum_required(VERSION 3.16)
if(NOT SRC OR NOT LAYER_FILES)
  message(FATAL_ERROR "usage: cmake -DSRC=<src> -DLAYER_FILES=<layer-files.txt> -P CheckLayerIncludes.cmake")
endif()
file(STRINGS ${LAYER_FILES} entries)
foreach(entry IN LISTS entries)
  if(entry MATCHES "^layers ")
    continue()
  elseif(entry MATCHES "^uses ([a-z]+) ?(.*)$")
    string(REPLACE " " ";" uses_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  elseif(entry MATCHES "^([a-z]+) (.+)\\.(cpp|h)$")
    set(layer_${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
  endif()
endforeach()

file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*.cpp ${SRC}/*.h)
set(faults "")
foreach(file IN LISTS files)
  string(REGEX REPLACE "\\.(cpp|h)$" "" stem "${file}")
  if(NOT DEFINED layer_${stem})
    string(APPEND faults "\n  ${file}: in no layer list of src/CMakeLists.txt")
    continue()
  endif()
  set(own ${layer_${stem}})
  file(STRINGS ${SRC}/${file} includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    # The match sets CMAKE_MATCH_1 only when the if() runs, so the header's
    # layer is looked up in a second one.
    if(NOT line MATCHES "^#include \"(.+)\\.h\"")
      continue()
    endif()
    set(header ${CMAKE_MATCH_1})
    if(NOT DEFINED layer_${header})
      continue()  # not a library header (the engine contract, the platform)
    endif()
    set(theirs ${layer_${header}})
    if(NOT theirs STREQUAL own AND NOT theirs IN_LIST uses_${own})
      string(APPEND faults "\n  ${file} (${own}) includes ${header}.h (${theirs}), a layer it does not use")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "layers reached outside their uses or not placed:${faults}")
endif()
list(LENGTH files count)
message(STATUS "${count} files, every include within its layer or a layer it uses")
