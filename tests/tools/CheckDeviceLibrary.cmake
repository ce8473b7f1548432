# Fails unless a device-form library would load on a device of the given
# architecture and API level:
# - NEEDED only the C library, libm, libdl, liblog, the C++ runtime and the
#   engine libraries (ENGINE_LIBS, whose exports may also satisfy imports);
# - no RUNPATH or RPATH;
# - nothing exported but AELI and OrvexFX::OrvexLogConf (CheckExports.cmake);
# - every C-library symbol it imports exists in bionic at API level API for
#   ARCH (arm or arm64), by bionic-symbols.tsv (bionic/, with its
#   provenance), public to apps and vendor code. A glibc header artefact with
#   a bionic equivalent (__isoc99_*, fortify's __*_chk, the renames of
#   bionic/glibc-vs-bionic.txt, part 1) is looked up under the name a build
#   against bionic's headers imports. The C++ runtime's and the compiler
#   runtime's own symbols (versions GLIBCXX_, CXXABI_, GCC_) are out of scope:
#   the device's C++ runtime is libc++ (the tsan test stage builds on it).
#
# Usage: cmake -DREADELF=<readelf> -DNM=<nm> -DLIB=<library> -DARCH=arm|arm64
#              -DAPI=26 [-DENGINE_LIBS=<lib>;...] -P CheckDeviceLibrary.cmake
# With -DIMPORTS=<file> ("name[@version]" a line) only the import check
# runs, on that list.
cmake_minimum_required(VERSION 3.22)
foreach(var ARCH API)
  if(NOT ${var})
    message(FATAL_ERROR "CheckDeviceLibrary.cmake: ${var} is required")
  endif()
endforeach()
if(NOT ARCH MATCHES "^(arm|arm64)$")
  message(FATAL_ERROR "CheckDeviceLibrary.cmake: ARCH is arm or arm64, not ${ARCH}")
endif()
set(TABLE ${CMAKE_CURRENT_LIST_DIR}/bionic/bionic-symbols.tsv)
set(faults "")

function(run_readelf out)
  execute_process(COMMAND ${READELF} ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE err
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${READELF} ${ARGN} failed: ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The dynamic symbols of FILE: with WHICH "undefined", "name@version" of each
# import (weak ones with a trailing " weak"); with "defined", the names it
# exports.
function(dynamic_symbols file which out)
  run_readelf(text --dyn-syms -W ${file})
  string(REGEX MATCHALL "[^\n]+" lines "${text}")
  set(result "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^ *[0-9]+: +[0-9a-fA-F]+ +[0-9]+ +[A-Z_]+ +([A-Z]+) +[A-Z]+ +([A-Z0-9]+) +([^ ]+)")
      continue()
    endif()
    set(bind ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_3})
    if(which STREQUAL "undefined" AND CMAKE_MATCH_2 STREQUAL "UND")
      if(bind STREQUAL "WEAK")
        string(APPEND name " weak")
      endif()
      list(APPEND result "${name}")
    elseif(which STREQUAL "defined" AND CMAKE_MATCH_2 MATCHES "^[0-9]+$")
      string(REGEX REPLACE "@.*" "" name "${name}")
      list(APPEND result "${name}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

if(NOT IMPORTS)
  foreach(var READELF NM LIB)
    if(NOT ${var})
      message(FATAL_ERROR "CheckDeviceLibrary.cmake: ${var} is required")
    endif()
  endforeach()
  run_readelf(dynamic -d ${LIB})
  set(engine_names "")
  foreach(engine IN LISTS ENGINE_LIBS)
    get_filename_component(name ${engine} NAME)
    list(APPEND engine_names ${name})
  endforeach()
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]]+\\]" needed_lines "${dynamic}")
  set(needed "")
  foreach(line IN LISTS needed_lines)
    string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" name "${line}")
    list(APPEND needed ${name})
    # A Debian build names glibc's sonames (libc.so.6), a device build
    # bionic's (libc.so): the family is what counts. glibc's dynamic linker
    # (ld-linux-*) or libpthread/librt are not on a device.
    if(name MATCHES "^(libc|libm|libdl|liblog)\\.so(\\.[0-9]+)*$")
    elseif(name MATCHES "^(libstdc\\+\\+|libc\\+\\+|libc\\+\\+_shared|libgcc_s)\\.so(\\.[0-9]+)*$")
    elseif(name IN_LIST engine_names)
    else()
      list(APPEND faults "NEEDED ${name}: not a library a device gives a vendor library")
    endif()
  endforeach()
  if(dynamic MATCHES "\\((RUNPATH|RPATH)\\)[^\n]*\\[([^]]*)\\]")
    list(APPEND faults "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}: a device library has none")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DNM=${NM} -DLIB=${LIB}
                          -P ${CMAKE_CURRENT_LIST_DIR}/CheckExports.cmake
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(STRIP "${err}" err)
    list(APPEND faults "exports: ${err}")
  endif()
  dynamic_symbols(${LIB} undefined imports)
  set(engine_symbols "")
  foreach(engine IN LISTS ENGINE_LIBS)
    dynamic_symbols(${engine} defined symbols)
    list(APPEND engine_symbols ${symbols})
  endforeach()
  message(STATUS "${LIB}: NEEDED ${needed}")
else()
  file(STRINGS ${IMPORTS} imports)
  set(engine_symbols "")
endif()

# bionic: symbol -> first level on ARCH, for the rows an app or vendor
# library may import (ndk_public yes, or llndk).
if(ARCH STREQUAL "arm")
  set(column 2)
else()
  set(column 3)
endif()
file(STRINGS ${TABLE} rows)
foreach(row IN LISTS rows)
  string(REPLACE ";" "," row "${row}")
  string(REPLACE "\t" ";" fields "${row}")
  list(LENGTH fields n)
  if(NOT n EQUAL 6)
    continue()
  endif()
  list(GET fields 0 library)
  list(GET fields 1 symbol)
  list(GET fields ${column} level)
  list(GET fields 4 notes)
  list(GET fields 5 public)
  if(library STREQUAL "library" OR NOT level MATCHES "^[0-9]+$")
    continue()
  endif()
  if(NOT public STREQUAL "yes" AND NOT notes MATCHES "llndk")
    continue()
  endif()
  if(NOT DEFINED "bionic_${symbol}" OR level LESS "${bionic_${symbol}}")
    set("bionic_${symbol}" ${level})
  endif()
endforeach()

# glibc's names for what bionic has under another (glibc-vs-bionic.txt, 1).
set(rename___errno_location __errno)
set(rename___assert_fail __assert2)
set(rename___xpg_basename basename)
set(rename___xpg_strerror_r strerror_r)
set(rename___h_errno_location __get_h_errno)
set(rename___environ environ)
set(rename__environ environ)
set(rename___sigsetjmp sigsetjmp)
set(rename_fcntl64 fcntl)
set(rename___open64_2 __open_2)
set(rename___openat64_2 __openat_2)
set(rename___xstat stat)
set(rename___fxstat fstat)
set(rename___lxstat lstat)
set(rename___xstat64 stat64)
set(rename___fxstatat fstatat)
set(rename___getdelim getdelim)
set(rename___mempcpy mempcpy)
set(rename___stpcpy stpcpy)
set(rename___getpagesize getpagesize)
set(rename___sysconf sysconf)
set(rename___strtok_r strtok_r)
# GCC's aarch64 outline atomics (libgcc, linked in) find the CPU's atomic
# instructions through glibc's internal alias of getauxval; the device's
# compiler runtime calls getauxval itself.
set(rename___getauxval getauxval)
# glibc's TLS access (__tls_get_addr) is not renamed: bionic has it from 29
# on arm and 30 on arm64, so its import (from thread_local in the library)
# is a fault at a lower level.

# C-library symbols that only libstdc++'s own inline code imports (its
# headers' templates, whatever the library calls): the C++ runtime's, out of
# scope with it. The device's libc++ below API 30 waits on a condition with
# pthread_cond_timedwait and has no single-threaded shortcut.
set(libstdcxx_inline __libc_single_threaded pthread_cond_clockwait)

set(missing "")
set(mapped "")
set(out_of_scope "")
foreach(entry IN LISTS imports)
  string(STRIP "${entry}" entry)
  if(entry STREQUAL "")
    continue()
  endif()
  set(weak OFF)
  if(entry MATCHES " weak$")
    set(weak ON)
    string(REGEX REPLACE " weak$" "" entry "${entry}")
  endif()
  string(REGEX REPLACE " \\([0-9]+\\)$" "" entry "${entry}")
  set(version "")
  set(name "${entry}")
  if(entry MATCHES "^([^@]+)@+(.*)$")
    set(name "${CMAKE_MATCH_1}")
    set(version "${CMAKE_MATCH_2}")
  endif()
  # The start files' weak hooks (profiling, transactional memory): resolved
  # to nothing when absent, on any C library.
  if(weak AND name MATCHES "^(__gmon_start__|_ITM_registerTMCloneTable|_ITM_deregisterTMCloneTable)$")
    continue()
  endif()
  if(version MATCHES "^(GLIBCXX|CXXABI)_" OR version MATCHES "^GCC_")
    list(APPEND out_of_scope "${name}")
    continue()
  endif()
  if(version MATCHES "^GLIBC_" AND name IN_LIST libstdcxx_inline)
    list(APPEND out_of_scope "${name}")
    continue()
  endif()
  if(version STREQUAL "" AND name IN_LIST engine_symbols)
    continue()
  endif()
  set(lookup "${name}")
  if(name MATCHES "^__isoc(99|23)_(.+)$")
    set(lookup "${CMAKE_MATCH_2}")
  elseif(name MATCHES "^__(.+)_chk$")
    # Fortify's checked form of a call: bionic's headers emit their own
    # checked forms (some of the same name take their arguments in another
    # order) or the plain call, so the plain function is what must exist.
    set(lookup "${CMAKE_MATCH_1}")
  elseif(DEFINED "rename_${name}")
    set(lookup "${rename_${name}}")
  endif()
  if(NOT lookup STREQUAL name)
    list(APPEND mapped "${name}->${lookup}")
  endif()
  if(NOT DEFINED "bionic_${lookup}" OR "${bionic_${lookup}}" GREATER "${API}")
    if(DEFINED "bionic_${lookup}")
      list(APPEND missing "${name} (from API ${bionic_${lookup}})")
    else()
      list(APPEND missing "${name}")
    endif()
  endif()
endforeach()

list(LENGTH imports n_imports)
list(LENGTH out_of_scope n_out)
message(STATUS "${n_imports} imports; C++ and compiler runtime (out of scope): ${n_out}")
if(mapped)
  list(JOIN mapped " " text)
  message(STATUS "glibc names looked up as bionic's: ${text}")
endif()
if(missing)
  list(JOIN missing ", " text)
  list(APPEND faults "imports bionic lacks at API ${API} on ${ARCH}: ${text}")
endif()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${LIB}${IMPORTS} would not load on a device:\n  ${text}")
endif()
message(STATUS "${LIB}${IMPORTS}: loads on ${ARCH} from API ${API}")
