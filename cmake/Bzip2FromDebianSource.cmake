# There is no libbzip2 for mingw in Debian. The Windows build compiles it
# from Debian's bzip2 source package, fetched at configure time into the
# build tree.
include(DebianSource)
set(TL_BZIP2_DIR ${CMAKE_BINARY_DIR}/_deps/bzip2)
tl_debian_source(bzip2 ${TL_BZIP2_DIR} bzlib.h)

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
# Its few messages (%d, %s) go through the system's own fprintf: mingw's
# C99 printf would bring about 20 KB of formatting code into the installer.
target_compile_definitions(bz2_static PRIVATE __USE_MINGW_ANSI_STDIO=0)
add_library(BZip2::BZip2 ALIAS bz2_static)
