# zelmfx process --record: the library's own recorder writes two WAV files
# that hold exactly the blocks zelmfx handed to the effect and got back.
# Usage: cmake -DZELMFX=<zelmfx> -DLIB=<library> -DDIR=<scratch dir> -DARGS=<options> -P ...
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
separate_arguments(extra UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${ZELMFX} gen ${DIR}/in.wav --seconds 1 RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zelmfx gen failed")
endif()
execute_process(COMMAND ${ZELMFX} process ${LIB} ${DIR}/in.wav ${DIR}/out.wav --record ${DIR}/rec
                        ${extra}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message(STATUS "${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zelmfx process --record exited with ${rc}\n${err}")
endif()
if(NOT out MATCHES "recording: input ${DIR}/rec/zelmfx_[0-9]+_13-0-[0-9]+_in\\.wav \\([0-9]+ frames[^\n]*bit-exact")
  message(FATAL_ERROR "the input recording is missing or differs")
endif()
if(ARGS MATCHES "--accumulate")
  if(NOT out MATCHES "recording: output ${DIR}/rec/zelmfx_[^\n]*_out\\.wav \\([0-9]+ frames")
    message(FATAL_ERROR "the output recording is missing")
  endif()
elseif(NOT out MATCHES "recording: output ${DIR}/rec/zelmfx_[^\n]*_out\\.wav \\([0-9]+ frames[^\n]*bit-exact")
  message(FATAL_ERROR "the output recording is missing or differs")
endif()
