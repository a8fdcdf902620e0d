# Cross toolchain for the 64-bit Windows build of the same sources. Its only
# use is running the Windows tests under 64-bit Wine on machines whose kernel
# cannot run 32-bit code (ia32 emulation off), where wine32 does not start.
set(TL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
