# libdeflate built from Debian's source package (as scripts/debian-sources.sh unpacks it) with
# one change of ours to its compressor, cmake/libdeflate-runs.patch: the bytes a match covers
# are entered in the hash chains a run of one byte at a time rather than byte by byte. The
# compressed bytes stay the library's own at every level (tests/core/picture/LibdeflateTest.cpp
# and the deflate fuzz target compare them with Debian's libdeflate.so.0); flat-coloured
# pictures compress at level 6 in 0.4x the time.
#
#   slabling_libdeflate_from_source(FOLDER FLAGS)
# makes the static library slabling_source_deflate of FOLDER/libdeflate-*, patched, with the C
# flags FLAGS on top of the build type's. The patched copy is made in the build tree at each
# configure; files that come out the same are left alone, so reconfiguring rebuilds nothing.
function(slabling_libdeflate_from_source folder flags)
  file(GLOB source LIST_DIRECTORIES true "${folder}/libdeflate-*")
  list(LENGTH source count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${folder} should hold one unpacked source of libdeflate "
                        "(scripts/debian-sources.sh); found: '${source}'")
  endif()
  # The patch is written for this version, and must apply as it stands (no fuzz): the
  # tests compare its bytes with those of Debian's library of the same version.
  file(STRINGS "${source}/libdeflate.h" version REGEX "define LIBDEFLATE_VERSION_STRING")
  string(REGEX REPLACE ".*\"(.*)\".*" "\\1" version "${version}")
  if(NOT version STREQUAL "1.14")
    message(FATAL_ERROR "cmake/libdeflate-runs.patch is written for libdeflate 1.14; ${source} "
                        "is libdeflate ${version}. Configure with -DSLABLING_DEFLATE_SOURCES= to "
                        "build with the system's libdeflate instead.")
  endif()
  set(patch "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/libdeflate-runs.patch")
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}")
  set(staging "${CMAKE_BINARY_DIR}/libdeflate-staging")
  set(copy "${CMAKE_BINARY_DIR}/libdeflate")
  file(REMOVE_RECURSE "${staging}")
  file(COPY "${source}/lib" "${source}/libdeflate.h" "${source}/common_defs.h"
       DESTINATION "${staging}")
  execute_process(COMMAND patch -p1 --forward --fuzz=0 --no-backup-if-mismatch -i "${patch}"
                  WORKING_DIRECTORY "${staging}" RESULT_VARIABLE failed
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "cmake/libdeflate-runs.patch does not apply to ${source}:\n${output}")
  endif()
  file(GLOB_RECURSE staged RELATIVE "${staging}" "${staging}/*")
  foreach(file ${staged})
    get_filename_component(parent "${copy}/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(COPY_FILE "${staging}/${file}" "${copy}/${file}" ONLY_IF_DIFFERENT)
  endforeach()
  file(REMOVE_RECURSE "${staging}")

  separate_arguments(flag_list UNIX_COMMAND "${flags}")
  file(GLOB deflate_sources "${copy}/lib/*.c" "${copy}/lib/x86/*.c" "${copy}/lib/arm/*.c")
  add_library(slabling_source_deflate STATIC ${deflate_sources})
  target_include_directories(slabling_source_deflate SYSTEM PUBLIC "${copy}")
  target_compile_options(slabling_source_deflate PRIVATE ${flag_list} -w)
  target_compile_definitions(slabling_source_deflate INTERFACE SLABLING_DEFLATE_FROM_SOURCE=1)
endfunction()
