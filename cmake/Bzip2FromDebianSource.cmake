# There is no libbzip2 for mingw in Debian. The Windows build compiles it
# from Debian's bzip2 source package, fetched with apt-get source at
# configure time into the build tree.
set(TL_BZIP2_DIR ${CMAKE_BINARY_DIR}/_deps/bzip2)
if(NOT EXISTS ${TL_BZIP2_DIR}/src/bzlib.h)
  file(REMOVE_RECURSE ${TL_BZIP2_DIR})
  file(MAKE_DIRECTORY ${TL_BZIP2_DIR})
  # A mirror hiccup or another apt run at the same moment fails a fetch now
  # and then; try a few times.
  foreach(attempt RANGE 1 3)
    execute_process(
      COMMAND apt-get source --download-only bzip2
      WORKING_DIRECTORY ${TL_BZIP2_DIR}
      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(rc EQUAL 0)
      break()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 3)
  endforeach()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "apt-get source bzip2 failed (is there a deb-src entry?): ${err}")
  endif()
  file(GLOB dsc ${TL_BZIP2_DIR}/bzip2_*.dsc)
  execute_process(
    COMMAND dpkg-source --no-check -x ${dsc} ${TL_BZIP2_DIR}/src
    WORKING_DIRECTORY ${TL_BZIP2_DIR}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${TL_BZIP2_DIR}/src/bzlib.h)
    message(FATAL_ERROR "unpacking bzip2 sources failed: ${err}")
  endif()
endif()

add_library(bz2_static STATIC
  ${TL_BZIP2_DIR}/src/blocksort.c
  ${TL_BZIP2_DIR}/src/huffman.c
  ${TL_BZIP2_DIR}/src/crctable.c
  ${TL_BZIP2_DIR}/src/randtable.c
  ${TL_BZIP2_DIR}/src/compress.c
  ${TL_BZIP2_DIR}/src/decompress.c
  ${TL_BZIP2_DIR}/src/bzlib.c)
target_include_directories(bz2_static SYSTEM PUBLIC ${TL_BZIP2_DIR}/src)
target_compile_options(bz2_static PRIVATE -w)
add_library(BZip2::BZip2 ALIAS bz2_static)
