# The picture libraries (zlib, libdeflate, libspng, TurboJPEG, libwebp's decoder) built from
# Debian's source packages, as scripts/debian-sources.sh unpacks them, instead of the system's:
# the fuzz tree builds them with the fuzzer's instrumentation, so that fuzzing reaches inside
# the decoders; the web edition builds them for WebAssembly. libdeflate carries our change to
# its compressor (Libdeflate.cmake), as in every build.
#
#   slabling_source_picture_libraries(FOLDER FLAGS)
# builds the five static libraries from FOLDER with the C flags FLAGS (on top of the build
# type's) and sets SLABLING_PICTURE_LIBRARIES in the caller's scope.
include(ExternalProject)
include(${CMAKE_CURRENT_LIST_DIR}/Libdeflate.cmake)

function(slabling_source_picture_libraries folder flags)
  file(GLOB zlib_dir LIST_DIRECTORIES true "${folder}/zlib-*")
  file(GLOB deflate_dir LIST_DIRECTORIES true "${folder}/libdeflate-*")
  file(GLOB spng_dir LIST_DIRECTORIES true "${folder}/libspng-*")
  file(GLOB jpeg_dir LIST_DIRECTORIES true "${folder}/libjpeg-turbo-*")
  file(GLOB webp_dir LIST_DIRECTORIES true "${folder}/libwebp-*")
  foreach(dir zlib_dir deflate_dir spng_dir jpeg_dir webp_dir)
    list(LENGTH ${dir} count)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "${folder} should hold one unpacked source of each picture library "
                          "(scripts/debian-sources.sh); ${dir}: '${${dir}}'")
    endif()
  endforeach()
  separate_arguments(flag_list UNIX_COMMAND "${flags}")

  # zlib: the compression and decompression, not the gz file functions.
  set(zlib_sources adler32.c compress.c crc32.c deflate.c infback.c inffast.c inflate.c
                   inftrees.c trees.c uncompr.c zutil.c)
  list(TRANSFORM zlib_sources PREPEND "${zlib_dir}/")
  add_library(slabling_source_zlib STATIC ${zlib_sources})
  target_include_directories(slabling_source_zlib SYSTEM PUBLIC "${zlib_dir}")
  target_compile_options(slabling_source_zlib PRIVATE ${flag_list} -w)

  slabling_libdeflate_from_source("${folder}" "${flags}")

  add_library(slabling_source_spng STATIC "${spng_dir}/spng/spng.c")
  target_include_directories(slabling_source_spng SYSTEM PUBLIC "${spng_dir}/spng")
  target_compile_definitions(slabling_source_spng PUBLIC SPNG_STATIC)
  target_compile_options(slabling_source_spng PRIVATE ${flag_list} -w)
  target_link_libraries(slabling_source_spng PUBLIC slabling_source_zlib)
  if(NOT EMSCRIPTEN)
    target_link_libraries(slabling_source_spng PUBLIC m)
  endif()

  # libjpeg-turbo builds with its own CMake (it generates its configuration headers); only its
  # static TurboJPEG library is made, without the SIMD code (which needs an assembler).
  set(jpeg_build "${CMAKE_BINARY_DIR}/libjpeg-turbo")
  set(jpeg_library "${jpeg_build}/libturbojpeg.a")
  set(jpeg_args -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=ON
                -DWITH_JAVA=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON
                "-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}" "-DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}"
                "-DCMAKE_C_FLAGS=${flags} -w")
  if(CMAKE_TOOLCHAIN_FILE)
    list(APPEND jpeg_args "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}")
  endif()
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    # The emulator may be a command with arguments: a list, passed through with "|" between.
    string(REPLACE ";" "|" emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
    list(APPEND jpeg_args "-DCMAKE_CROSSCOMPILING_EMULATOR=${emulator}")
  endif()
  ExternalProject_Add(slabling_source_jpeg_build
    SOURCE_DIR "${jpeg_dir}"
    BINARY_DIR "${jpeg_build}"
    LIST_SEPARATOR "|"
    CMAKE_ARGS ${jpeg_args}
    BUILD_COMMAND ${CMAKE_COMMAND} --build "${jpeg_build}" --target turbojpeg-static
    BUILD_BYPRODUCTS "${jpeg_library}"
    INSTALL_COMMAND ""
    LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
  add_library(slabling_source_turbojpeg STATIC IMPORTED GLOBAL)
  set_target_properties(slabling_source_turbojpeg PROPERTIES IMPORTED_LOCATION "${jpeg_library}")
  target_include_directories(slabling_source_turbojpeg INTERFACE "${jpeg_dir}")
  add_dependencies(slabling_source_turbojpeg slabling_source_jpeg_build)

  # libwebp: its decoder, its DSP code and its utilities (the encoder's parts of the last two
  # are left unused). Without a configuration header it takes the SIMD code the compiler's
  # flags allow (SSE2 on x86-64, none for WebAssembly) and no threads.
  file(GLOB webp_sources "${webp_dir}/src/dec/*.c" "${webp_dir}/src/dsp/*.c"
                         "${webp_dir}/src/utils/*.c")
  add_library(slabling_source_webp STATIC ${webp_sources})
  target_include_directories(slabling_source_webp PRIVATE "${webp_dir}")
  target_include_directories(slabling_source_webp SYSTEM PUBLIC "${webp_dir}/src")
  target_compile_options(slabling_source_webp PRIVATE ${flag_list} -w)

  set(SLABLING_PICTURE_LIBRARIES slabling_source_spng slabling_source_deflate
                                 slabling_source_turbojpeg slabling_source_webp
                                 slabling_source_zlib PARENT_SCOPE)
endfunction()
