# How a Release tree builds the Windows programs: for size. The installer
# ships as one executable whose own part (everything but the payload) is
# kept small: -Os, every function and datum in a section of its own so that
# the linker drops what nothing calls (--gc-sections), and link-time
# optimisation across the engine, the skin and the wizard.
#
# GCC 12 fails (internal compiler error in binds_to_current_def_p) when it
# links with LTO constructors that -Os merged into one body
# (-fdeclone-ctor-dtor); they stay apart.
#
# LTO is on where no Windows test programs are built (the shipped i686 tree,
# the benchmark's tree): linking every test program that way would cost the
# test tree minutes for nothing it tests. TL_LTO overrides.
if(NOT WIN32 OR NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  return()
endif()

add_compile_options(-Os -ffunction-sections -fdata-sections
                    $<$<COMPILE_LANGUAGE:CXX>:-fno-declone-ctor-dtor>)
# The same again for the link: with LTO the code is generated there, with
# the link's options (CMAKE_<LANG>_FLAGS_RELEASE, also on the link line, say
# -O3; these come after them).
add_link_options(-Os -ffunction-sections -fdata-sections -fno-declone-ctor-dtor
                 -Wl,--gc-sections)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64" AND TL_TESTS AND (NOT DEFINED TL_WINDOWS_TESTS OR TL_WINDOWS_TESTS))
  set(lto_default OFF)
else()
  set(lto_default ON)
endif()
option(TL_LTO "Link-time optimisation of the Windows programs" ${lto_default})
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ${TL_LTO})
# The whole program as one unit at link time: about 1.5 KB smaller than
# GCC's default split into partitions (measured on the installer).
if(TL_LTO)
  add_link_options(-flto-partition=one)
endif()
