# There is no liblzma or libzstd for mingw in Debian. The Windows build
# compiles their decoders (nothing else: no encoders, tools or threads) from
# Debian's xz-utils and libzstd source packages, fetched at configure time
# into the build tree, as static libraries.
include(DebianSource)

# liblzma: the .xz stream decoder (LZMA2 with the BCJ and delta filters, the
# CRC32, CRC64 and SHA-256 checks) and the raw LZMA1 decoder.
set(TL_XZ_DIR ${CMAKE_BINARY_DIR}/_deps/xz-utils)
tl_debian_source(xz-utils ${TL_XZ_DIR} src/liblzma/api/lzma.h)
set(TL_LZMA_SRC ${TL_XZ_DIR}/src/src/liblzma)
add_library(lzma_static STATIC)
foreach(f
    check/check.c check/crc32_fast.c check/crc32_table.c check/crc64_fast.c check/crc64_table.c check/sha256.c
    common/common.c common/block_decoder.c common/block_header_decoder.c common/block_util.c
    common/filter_common.c common/filter_decoder.c common/filter_flags_decoder.c common/index.c
    common/index_hash.c common/stream_decoder.c common/stream_flags_common.c common/stream_flags_decoder.c
    common/vli_decoder.c common/vli_size.c
    delta/delta_common.c delta/delta_decoder.c
    lz/lz_decoder.c
    lzma/lzma_decoder.c lzma/lzma2_decoder.c
    simple/simple_coder.c simple/simple_decoder.c simple/x86.c simple/arm.c simple/armthumb.c simple/arm64.c
    simple/ia64.c simple/powerpc.c simple/sparc.c)
  target_sources(lzma_static PRIVATE ${TL_LZMA_SRC}/${f})
endforeach()
target_include_directories(lzma_static SYSTEM PUBLIC ${TL_LZMA_SRC}/api)
target_include_directories(lzma_static PRIVATE ${TL_XZ_DIR}/src/src/common ${TL_LZMA_SRC}/common
                           ${TL_LZMA_SRC}/check ${TL_LZMA_SRC}/lz ${TL_LZMA_SRC}/rangecoder ${TL_LZMA_SRC}/lzma
                           ${TL_LZMA_SRC}/delta ${TL_LZMA_SRC}/simple)
target_compile_definitions(lzma_static PUBLIC LZMA_API_STATIC)
target_compile_definitions(lzma_static PRIVATE
  HAVE_STDBOOL_H HAVE__BOOL HAVE_STDINT_H HAVE_INTTYPES_H HAVE_VISIBILITY=0 TUKLIB_SYMBOL_PREFIX=lzma_
  TUKLIB_FAST_UNALIGNED_ACCESS
  HAVE_CHECK_CRC32 HAVE_CHECK_CRC64 HAVE_CHECK_SHA256 HAVE_DECODERS
  HAVE_DECODER_LZMA1 HAVE_DECODER_LZMA2 HAVE_DECODER_DELTA HAVE_DECODER_X86 HAVE_DECODER_ARM
  HAVE_DECODER_ARMTHUMB HAVE_DECODER_ARM64 HAVE_DECODER_IA64 HAVE_DECODER_POWERPC HAVE_DECODER_SPARC)
target_compile_options(lzma_static PRIVATE -w)
add_library(LibLZMA::LibLZMA ALIAS lzma_static)

# libzstd: the decoder only, in C (no assembly, no legacy formats).
set(TL_ZSTD_DIR ${CMAKE_BINARY_DIR}/_deps/libzstd)
tl_debian_source(libzstd ${TL_ZSTD_DIR} lib/zstd.h)
set(TL_ZSTD_SRC ${TL_ZSTD_DIR}/src/lib)
add_library(zstd_static STATIC
  ${TL_ZSTD_SRC}/common/debug.c
  ${TL_ZSTD_SRC}/common/entropy_common.c
  ${TL_ZSTD_SRC}/common/error_private.c
  ${TL_ZSTD_SRC}/common/fse_decompress.c
  ${TL_ZSTD_SRC}/common/xxhash.c
  ${TL_ZSTD_SRC}/common/zstd_common.c
  ${TL_ZSTD_SRC}/decompress/huf_decompress.c
  ${TL_ZSTD_SRC}/decompress/zstd_ddict.c
  ${TL_ZSTD_SRC}/decompress/zstd_decompress.c
  ${TL_ZSTD_SRC}/decompress/zstd_decompress_block.c)
target_include_directories(zstd_static SYSTEM PUBLIC ${TL_ZSTD_SRC})
target_include_directories(zstd_static PRIVATE ${TL_ZSTD_SRC}/common)
target_compile_definitions(zstd_static PRIVATE ZSTD_DISABLE_ASM ZSTD_LEGACY_SUPPORT=0 ZSTD_MULTITHREAD=0)
target_compile_options(zstd_static PRIVATE -w)
add_library(Zstd::Zstd ALIAS zstd_static)
