# Compiles SOURCE, dumps the result, compiles the dump and compares the bytes.
file(MAKE_DIRECTORY ${WORK})
foreach(step "compile;${SOURCE};-o;${WORK}/a.zps" "dump;${WORK}/a.zps;-o;${WORK}/a.json"
             "compile;${WORK}/a.json;-o;${WORK}/b.zps")
  execute_process(COMMAND ${ZELMFX} preset ${step} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "zelmfx preset ${step} failed (${rc})")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/a.zps ${WORK}/b.zps RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the dump of ${SOURCE} compiles to different bytes")
endif()
