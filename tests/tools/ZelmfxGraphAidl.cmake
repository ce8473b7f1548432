# Runs one zelmfx graph scenario through the AIDL adapter (--host aidl) and
# compares what it prints with what the legacy host prints for it
# (data/graph/NAME.expected): the same audio, the same answers. One kind of
# difference is the hosts' own: the audio server zero-fills every reply
# buffer, so through the vendor extension a reply the effect does not write
# reads as zeros, where the legacy host (which calls the library directly
# with a sentinel in the reply) sees no reply at all.
# Usage: cmake -DZELMFX=<zelmfx> -DLIB=<library> -DPRESETS=<demo.zps>
#              -DSCRIPT=<NAME.txt> -DEXPECTED=<NAME.expected> -DLAYOUT=whole|value -P ...
execute_process(COMMAND ${ZELMFX} graph --host aidl --aidl-layout ${LAYOUT} --lib ${LIB}
                        --presets ${PRESETS} ${SCRIPT}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${EXPECTED} expected)
string(REPLACE ", no status reply (ok)" ", status 0 (ok)" expected "${expected}")
string(REPLACE "enable not read (returned 0, reply size 1)" "not enabled" expected "${expected}")
if(NOT out STREQUAL expected)
  get_filename_component(name ${EXPECTED} NAME_WE)
  set(actual ${CMAKE_CURRENT_BINARY_DIR}/${name}.aidl-${LAYOUT}.actual)
  set(wanted ${CMAKE_CURRENT_BINARY_DIR}/${name}.aidl-${LAYOUT}.expected)
  file(WRITE ${actual} "${out}")
  file(WRITE ${wanted} "${expected}")
  execute_process(COMMAND diff -u ${wanted} ${actual} OUTPUT_VARIABLE diff)
  message(FATAL_ERROR "zelmfx graph --host aidl ${SCRIPT} (exit ${rc}) printed other than the "
                      "legacy host (the output is in ${actual}):\n${diff}\n${err}")
endif()
message(STATUS "${out}")
