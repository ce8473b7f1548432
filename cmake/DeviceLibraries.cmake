# The platform libraries of the device form, as two interface targets:
#   zelm_liblog       the Android log (<android/log.h>, liblog.so)
#   zelm_bionic_libc  what only bionic's libc.so has (the property reads)
# Under bionic (the NDK, where ANDROID is set) both are the platform's own.
# With a Debian toolchain the log header is the one Debian packages
# (android-liblog-dev, architecture-independent declarations), liblog is
# Debian's where it exists for the target, and otherwise, as for bionic's
# libc, the link goes against a stub of the same soname built from the same
# declarations, as the NDK links against its stubs. The stubs are never
# installed or loaded; they give the library the NEEDED names a device has.
add_library(zelm_liblog INTERFACE)
add_library(zelm_bionic_libc INTERFACE)
if(ANDROID)
  target_link_libraries(zelm_liblog INTERFACE log)
  return()
endif()

find_path(ZELM_LIBLOG_INCLUDE_DIR android/log.h PATHS /usr/include/android NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT ZELM_LIBLOG_INCLUDE_DIR)
  message(FATAL_ERROR "The device form off a device needs the Android log header: "
                      "install android-liblog-dev (or build with the NDK)")
endif()
target_include_directories(zelm_liblog SYSTEM INTERFACE ${ZELM_LIBLOG_INCLUDE_DIR})

set(ZELM_STUB_DIR ${CMAKE_BINARY_DIR}/stubs)
if(NOT CMAKE_CROSSCOMPILING)
  find_library(ZELM_LIBLOG_LIBRARY NAMES log PATH_SUFFIXES android NO_CMAKE_FIND_ROOT_PATH)
endif()
if(ZELM_LIBLOG_LIBRARY)
  target_link_libraries(zelm_liblog INTERFACE ${ZELM_LIBLOG_LIBRARY})
else()
  add_library(zelm_liblog_stub SHARED ${PROJECT_SOURCE_DIR}/platform/device/stubs/LiblogStub.cpp)
  target_include_directories(zelm_liblog_stub SYSTEM PRIVATE ${ZELM_LIBLOG_INCLUDE_DIR})
  set_target_properties(zelm_liblog_stub PROPERTIES OUTPUT_NAME log
                        LIBRARY_OUTPUT_DIRECTORY ${ZELM_STUB_DIR})
  target_link_libraries(zelm_liblog INTERFACE zelm_liblog_stub)
endif()

add_library(zelm_bionic_libc_stub SHARED
            ${PROJECT_SOURCE_DIR}/platform/device/stubs/BionicLibcStub.cpp)
target_include_directories(zelm_bionic_libc_stub PRIVATE ${PROJECT_SOURCE_DIR}/platform/device)
set_target_properties(zelm_bionic_libc_stub PROPERTIES OUTPUT_NAME c
                      LIBRARY_OUTPUT_DIRECTORY ${ZELM_STUB_DIR})
target_link_libraries(zelm_bionic_libc INTERFACE zelm_bionic_libc_stub)
