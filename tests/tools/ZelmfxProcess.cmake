# Runs zelmfx gen and process the way a user does, and checks that every
# framework step is reported and that the output is a whole, readable file:
# processing the output again must read back every frame.
# Usage: cmake -DZELMFX=<zelmfx> -DLIB=<library> -DDIR=<scratch dir> -DARGS=<options>
#              [-DEXPECT=<regex>] [-DREJECT=<regex>] [-DREJECT_LOG=<regex>] -P ...
# EXPECT must match the report of the first run, REJECT must not, and
# REJECT_LOG must not match what the library logged (standard error).
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
separate_arguments(extra UNIX_COMMAND "${ARGS}")

function(run_zelmfx out_var)
  execute_process(COMMAND ${ZELMFX} ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE rc)
  # The build's reference engine sits next to the library, so every
  # command must succeed.
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "zelmfx ${ARGN} exited with ${rc}\n${out}\n${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${out_var}_log "${err}" PARENT_SCOPE)
endfunction()

run_zelmfx(gen gen ${DIR}/in.wav --seconds 1)
run_zelmfx(first process ${LIB} ${DIR}/in.wav ${DIR}/out.wav ${extra})
message(STATUS "${first}")
foreach(step create_effect EFFECT_CMD_INIT EFFECT_CMD_SET_CONFIG EFFECT_CMD_SET_DEVICE
        EFFECT_CMD_SET_AUDIO_MODE EFFECT_CMD_ENABLE EFFECT_CMD_DISABLE release_effect)
  if(NOT first MATCHES "(^|\n)${step}: returned")
    message(FATAL_ERROR "no status line for ${step}")
  endif()
endforeach()
if(DEFINED EXPECT AND NOT first MATCHES "${EXPECT}")
  message(FATAL_ERROR "the report does not match ${EXPECT}")
endif()
if(DEFINED REJECT AND first MATCHES "${REJECT}")
  message(FATAL_ERROR "the report matches ${REJECT}")
endif()
if(DEFINED REJECT_LOG AND first_log MATCHES "${REJECT_LOG}")
  message(FATAL_ERROR "the library logged ${REJECT_LOG}:\n${first_log}")
endif()
if(NOT EXISTS ${DIR}/out.wav)
  message(FATAL_ERROR "no output file")
endif()
run_zelmfx(second process ${LIB} ${DIR}/out.wav ${DIR}/again.wav ${extra})
if(NOT second MATCHES "process: [0-9]+ blocks, 48000 frames")
  message(FATAL_ERROR "the output does not hold the 48000 input frames:\n${second}")
endif()
