# Runs one zelmfx graph scenario and compares what it prints with the
# scenario's expected output (data/graph/NAME.expected).
# Usage: cmake -DZELMFX=<zelmfx> -DLIB=<library> -DPRESETS=<demo.zps>
#              -DSCRIPT=<NAME.txt> -DEXPECTED=<NAME.expected> -P ...
execute_process(COMMAND ${ZELMFX} graph --lib ${LIB} --presets ${PRESETS} ${SCRIPT}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
  get_filename_component(name ${EXPECTED} NAME_WE)
  set(actual ${CMAKE_CURRENT_BINARY_DIR}/${name}.actual)
  file(WRITE ${actual} "${out}")
  execute_process(COMMAND diff -u ${EXPECTED} ${actual} OUTPUT_VARIABLE diff)
  message(FATAL_ERROR "zelmfx graph ${SCRIPT} (exit ${rc}) printed what ${EXPECTED} does not "
                      "hold (the output is in ${actual}):\n${diff}\n${err}")
endif()
message(STATUS "${out}")
