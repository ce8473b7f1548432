# scripts/device-package.sh on two stand-in device builds (ELF libraries
# without the host's platform library): the tree, a MANIFEST that gives
# every other file's size and sha256, the AIDL variant only with the
# adapter, and the refusal of a host-form library.
# Usage: cmake -DSCRIPT=<device-package.sh> -DZELMFX=<zelmfx> -DDEVICE_LIB=<ELF>
#              -DHOST_LIB=<host-form library> -DDIR=<work folder> -P DevicePackage.cmake
cmake_minimum_required(VERSION 3.22)
foreach(var SCRIPT ZELMFX DEVICE_LIB HOST_LIB DIR)
  if(NOT ${var})
    message(FATAL_ERROR "DevicePackage.cmake: ${var} is required")
  endif()
endforeach()
set(lib libzelmeffect-cembedded.so)
set(adapter libzelmeffect-aidl.so)
file(REMOVE_RECURSE ${DIR})
foreach(arch armhf aarch64)
  file(MAKE_DIRECTORY ${DIR}/${arch}/lib)
  file(COPY_FILE ${DEVICE_LIB} ${DIR}/${arch}/lib/${lib})
endforeach()

function(package out expect_rc)
  execute_process(COMMAND bash ${SCRIPT} ${out} --armhf ${DIR}/armhf --aarch64 ${DIR}/aarch64
                          --zelmfx ${ZELMFX}
                  OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr RESULT_VARIABLE rc)
  if(NOT rc EQUAL expect_rc)
    message(FATAL_ERROR "device-package.sh ${out}: exit ${rc}, not ${expect_rc}\n${stdout}${stderr}")
  endif()
  set(stderr "${stderr}" PARENT_SCOPE)
endfunction()

# The MANIFEST names every other file of OUT once, with its size and sha256;
# OUT holds exactly WANTED.
function(check_tree out)
  set(wanted ${ARGN})
  file(GLOB_RECURSE files RELATIVE ${out} ${out}/*)
  list(REMOVE_ITEM files MANIFEST)
  list(SORT files)
  list(SORT wanted)
  if(NOT files STREQUAL wanted)
    message(FATAL_ERROR "${out} holds '${files}', not '${wanted}'")
  endif()
  file(STRINGS ${out}/MANIFEST lines)
  set(listed "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([0-9]+) ([0-9a-f]+) (.+)$")
      message(FATAL_ERROR "MANIFEST line '${line}' is not SIZE SHA256 PATH")
    endif()
    set(size ${CMAKE_MATCH_1})
    set(hash ${CMAKE_MATCH_2})
    set(path ${CMAKE_MATCH_3})
    file(SIZE ${out}/${path} real_size)
    file(SHA256 ${out}/${path} real_hash)
    if(NOT size EQUAL real_size OR NOT hash STREQUAL real_hash)
      message(FATAL_ERROR "MANIFEST: ${path} is ${real_size} bytes ${real_hash}, not ${size} ${hash}")
    endif()
    list(APPEND listed ${path})
  endforeach()
  if(NOT listed STREQUAL wanted)
    message(FATAL_ERROR "MANIFEST lists '${listed}', not '${wanted}'")
  endif()
endfunction()

set(common etc/audio_effects.xml etc/zelm_conf.ini lib/soundfx/${lib} lib64/soundfx/${lib})
package(${DIR}/hidl 0)
check_tree(${DIR}/hidl ${common})
file(READ ${DIR}/hidl/etc/audio_effects.xml xml)
if(NOT xml MATCHES "<library name=\"[^\"]+\" path=\"${lib}\"/>")
  message(FATAL_ERROR "audio_effects.xml does not name ${lib}:\n${xml}")
endif()

# With the adapter in both builds: beside the library, and the AIDL entries.
foreach(arch armhf aarch64)
  file(COPY_FILE ${DEVICE_LIB} ${DIR}/${arch}/lib/${adapter})
endforeach()
package(${DIR}/aidl 0)
check_tree(${DIR}/aidl ${common} etc/audio_effects_config.xml lib/soundfx/${adapter}
           lib64/soundfx/${adapter})
file(READ ${DIR}/aidl/etc/audio_effects_config.xml xml)
if(NOT xml MATCHES "path=\"${adapter}\"")
  message(FATAL_ERROR "audio_effects_config.xml does not name ${adapter}:\n${xml}")
endif()

# A folder already holding files, and a host-form library, are refused.
package(${DIR}/aidl 1)
file(COPY_FILE ${HOST_LIB} ${DIR}/armhf/lib/${lib})
package(${DIR}/host 1)
if(NOT stderr MATCHES "host-form build")
  message(FATAL_ERROR "a host-form library was refused without saying why: ${stderr}")
endif()
message(STATUS "device-package.sh: trees and MANIFEST as they should be")
