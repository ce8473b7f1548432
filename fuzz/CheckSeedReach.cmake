# Runs a fuzz target once over its seeds and checks that they reach what
# the target aims at: each function in REACH must be entered (libFuzzer's
# coverage print lists it as covered), and no text in QUIET may appear in
# what the target prints.
#   cmake -DTARGET=bin -DSEEDS=seed-program-or-empty -DCORPUS=dir-or-empty
#         -DPRESETS=file -DWORK=dir "-DREACH=f1|f2" "-DQUIET=t1|t2" -P CheckSeedReach.cmake
# (lists separated by "|", which a test's command line keeps whole).
string(REPLACE "|" ";" REACH "${REACH}")
string(REPLACE "|" ";" QUIET "${QUIET}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/seeds ${WORK}/tmp)
if(CORPUS)
  file(GLOB files ${CORPUS}/*)
  file(COPY ${files} DESTINATION ${WORK}/seeds)
endif()
if(SEEDS)
  execute_process(COMMAND ${SEEDS} ${WORK}/seeds ${PRESETS} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${SEEDS} failed: ${rc}")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK}/tmp
                        ${TARGET} -runs=0 -print_coverage=1 ${WORK}/seeds
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TARGET} failed on its seeds (${rc}):\n${out}")
endif()
set(missing "")
foreach(function ${REACH})
  string(REGEX MATCH "\nCOVERED_FUNC: [^\n]* ${function}[[(]" line "${out}")
  if(NOT line)
    list(APPEND missing ${function})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "the seeds of ${TARGET} never enter: ${missing}")
endif()
foreach(text ${QUIET})
  string(FIND "${out}" "${text}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${TARGET} printed \"${text}\"")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
