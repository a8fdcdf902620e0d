# zlib for the Windows build, compiled from Debian's zlib source package
# (fetched at configure time into the build tree) rather than taken from
# libz-mingw-w64-dev's ready-made libz.a: compiled with the program, a
# Release tree builds it for size and with link-time optimisation like the
# rest of the installer, which then carries only the parts of zlib it calls
# (inflate, the checksums, uncompress): about 19 KB less than with the
# package's library, built for speed, all of whose inflate functions stayed
# in. Inflating at -Os costs about 6 % of zlib's speed (some 300 MB/s
# remain), far less than writing the files out takes.
include(DebianSource)
set(TL_ZLIB_DIR ${CMAKE_BINARY_DIR}/_deps/zlib)
tl_debian_source(zlib ${TL_ZLIB_DIR} zlib.h)

add_library(zlib_static STATIC)
foreach(f adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate
          inftrees trees uncompr zutil)
  target_sources(zlib_static PRIVATE ${TL_ZLIB_DIR}/src/${f}.c)
endforeach()
target_include_directories(zlib_static SYSTEM PUBLIC ${TL_ZLIB_DIR}/src)
target_compile_options(zlib_static PRIVATE -w)
# Its gzprintf goes through the system's own vsnprintf, as in bzip2's case.
target_compile_definitions(zlib_static PRIVATE __USE_MINGW_ANSI_STDIO=0)
add_library(ZLIB::ZLIB ALIAS zlib_static)
