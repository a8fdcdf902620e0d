# Third-party libraries. They are installed from Debian's packages and
# called, never copied into this repository.

# LZMA, XZ, Zstandard (liblzma, libzstd) and PPMd (our own decoder) entries.
# Off, the engine reports them as unsupported methods and needs neither
# library. The installer never
# decodes them, whatever this says (its payload is deflated).
option(TL_EXTRA_METHODS "The engine decodes LZMA, XZ, Zstandard and PPMd entries" ON)

# Threads: the facade's entry reader runs the engine on a thread of its own.
# Found here, at the top, so that the installed package names it too.
find_package(Threads REQUIRED)

if(WIN32)
  include(ZlibFromDebianSource)
  include(Bzip2FromDebianSource)
  if(TL_EXTRA_METHODS)
    include(LzmaZstdFromDebianSource)
  endif()

  if(TL_TESTS)
    # GoogleTest, built with this toolchain from the sources of Debian's
    # googletest package.
    set(TL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(${TL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  endif()

  # Windows test programs are built where they can run: by default in the
  # 64-bit tree (see tests/wine/run-in-wine.sh for why).
  if(TL_TESTS AND CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    option(TL_WINDOWS_TESTS "Build the Windows test programs" ON)
  else()
    option(TL_WINDOWS_TESTS "Build the Windows test programs" OFF)
  endif()

  # Built for Windows XP, the oldest system the installer starts on: a newer
  # function is not declared, so it cannot be imported by mistake; code that
  # wants one looks it up at run time (platform/windows/system_api.h).
  set(TL_WINDOWS_FLOOR 0x0501)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                          _WIN32_WINNT=${TL_WINDOWS_FLOOR} WINVER=${TL_WINDOWS_FLOOR})
else()
  find_package(ZLIB REQUIRED)
  find_package(BZip2 REQUIRED)
  if(TL_EXTRA_METHODS)
    find_package(LibLZMA REQUIRED)
    find_package(zstd REQUIRED CONFIG)
    add_library(Zstd::Zstd ALIAS zstd::libzstd_shared)
  endif()
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  if(TL_TESTS)
    find_package(GTest REQUIRED)
  endif()

  # The native tree is the test tree: it builds with AddressSanitizer and
  # UndefinedBehaviorSanitizer unless asked not to (benchmarks) or built for
  # use (Release, MinSizeRel: what `cmake --install` is meant for).
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
    option(TL_SANITIZE "Build with ASan and UBSan" OFF)
  else()
    option(TL_SANITIZE "Build with ASan and UBSan" ON)
  endif()
  if(TL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

# Raw Deflate (ZIP method 8): ISA-L's inflater (libisal-dev), several times
# zlib's speed, or zlib's. ISA-L is built for x86_64 and AArch64 only and
# Debian has no mingw build of it, so the Windows trees (the 32-bit
# installer among them) take zlib's. The engine has both behind one
# interface (unzip/inflate.h); in an isal build the tests run the Deflate
# cases on zlib's as well.
if(NOT WIN32 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|aarch64|arm64)$")
  set(TL_INFLATE_DEFAULT isal)
else()
  set(TL_INFLATE_DEFAULT zlib)
endif()
set(TL_INFLATE ${TL_INFLATE_DEFAULT} CACHE STRING "Raw Deflate decoder: isal (ISA-L) or zlib")
set_property(CACHE TL_INFLATE PROPERTY STRINGS isal zlib)
if(TL_INFLATE STREQUAL "isal")
  find_path(TL_ISAL_INCLUDE isa-l/igzip_lib.h)
  find_library(TL_ISAL_LIBRARY isal)
  if(NOT TL_ISAL_INCLUDE OR NOT TL_ISAL_LIBRARY)
    message(FATAL_ERROR "TL_INFLATE=isal: ISA-L is missing (Debian: libisal-dev); "
                        "-DTL_INFLATE=zlib builds with zlib's inflater instead")
  endif()
elseif(NOT TL_INFLATE STREQUAL "zlib")
  message(FATAL_ERROR "TL_INFLATE is isal or zlib, not '${TL_INFLATE}'")
endif()
message(STATUS "Raw Deflate decoder: ${TL_INFLATE}")

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
endif()
