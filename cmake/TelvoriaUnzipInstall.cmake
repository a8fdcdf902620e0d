# `cmake --install` of the engine as a library: the public headers alone
# (archive.h, tl_unzip.h) under include/telvoria/unzip, a CMake package
# (find_package(TelvoriaUnzip), target TelvoriaUnzip::tl_unzip) and a
# pkg-config file (telvoria-unzip.pc), with either
#  - the static libraries of tl_unzip and of everything of ours it links
#    (the default), position-independent so that a shared library, a plugin
#    or a language extension can take them in; or
#  - with -DBUILD_SHARED_LIBS=ON, one shared library, libtelvoria-unzip.so
#    with the version in its SONAME, that holds the whole engine and exports
#    the public interface only (unzip/exports.map).
#
# What tl_unzip links is read from the targets themselves once they are all
# defined, so that a decoder library added later (or switched off by an
# option) is carried without a change here; each outside library becomes a
# find_dependency() line in the package and a module or -l flag in the .pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
set(TL_PUBLIC_HEADERS unzip/archive.h unzip/tl_unzip.h)
set(TL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/TelvoriaUnzip)

# How an outside library is found again by a consumer: the find_package()
# arguments and the pkg-config module (or linker flags when it has none).
function(tl_outside_library target out_package out_pc)
  if(target MATCHES "^OpenSSL::")
    set(pkg "OpenSSL COMPONENTS Crypto")
    set(pc "libcrypto")
  elseif(target STREQUAL "ZLIB::ZLIB")
    set(pkg ZLIB)
    set(pc zlib)
  elseif(target STREQUAL "BZip2::BZip2")
    set(pkg BZip2)
    set(pc "-lbz2")  # Debian's libbz2-dev has no .pc
  elseif(target STREQUAL "LibLZMA::LibLZMA")
    set(pkg LibLZMA)
    set(pc liblzma)
  elseif(target MATCHES "^zstd::")
    set(pkg "zstd CONFIG")
    set(pc libzstd)
  elseif(target STREQUAL "Threads::Threads")
    set(pkg Threads)
    set(pc "-pthread")
  else()
    string(REGEX REPLACE "::.*" "" pkg "${target}")
    string(TOLOWER "${pkg}" pc)
  endif()
  set(${out_package} "${pkg}" PARENT_SCOPE)
  set(${out_pc} "${pc}" PARENT_SCOPE)
endfunction()

# Depth first over the link interface: our targets in an order fit for a
# static link (each before what it uses), the outside ones, aliases.
function(tl_walk_links target)
  get_property(seen GLOBAL PROPERTY TL_WALK_SEEN)
  if(target IN_LIST seen)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY TL_WALK_SEEN ${target})
  get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  if(NOT links)
    set(links)
  endif()
  foreach(item IN LISTS links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item MATCHES "^\\$<" OR NOT TARGET ${item})
      if(NOT item MATCHES "^\\$<" AND NOT item STREQUAL "")
        set_property(GLOBAL APPEND PROPERTY TL_WALK_PLAIN ${item})
      endif()
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set_property(GLOBAL APPEND PROPERTY TL_WALK_ALIASES "${item}=${aliased}")
      set(item ${aliased})
    endif()
    get_target_property(imported ${item} IMPORTED)
    if(imported)
      set_property(GLOBAL APPEND PROPERTY TL_WALK_OUTSIDE ${item})
    else()
      tl_walk_links(${item})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TL_WALK_ORDER ${target})
endfunction()

tl_walk_links(tl_unzip)
get_property(tl_order GLOBAL PROPERTY TL_WALK_ORDER)
get_property(tl_outside GLOBAL PROPERTY TL_WALK_OUTSIDE)
get_property(tl_aliases GLOBAL PROPERTY TL_WALK_ALIASES)
get_property(tl_plain GLOBAL PROPERTY TL_WALK_PLAIN)
list(REMOVE_DUPLICATES tl_outside)
list(REVERSE tl_order)  # tl_unzip first, the libraries it uses after it

# Every library of ours is position-independent: a static one may end up
# inside a shared object.
set_target_properties(${tl_order} PROPERTIES POSITION_INDEPENDENT_CODE ON)

install(FILES ${TL_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/telvoria/unzip)

if(BUILD_SHARED_LIBS)
  # The whole static engine inside one shared object; the version script
  # keeps everything but the public interface local.
  add_library(tl_unzip_shared SHARED unzip/exports.map)
  target_link_libraries(tl_unzip_shared PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tl_unzip>")
  target_link_options(tl_unzip_shared PRIVATE
    "LINKER:--version-script=${PROJECT_SOURCE_DIR}/unzip/exports.map" "LINKER:--no-undefined")
  set_target_properties(tl_unzip_shared PROPERTIES
    LINKER_LANGUAGE CXX OUTPUT_NAME telvoria-unzip EXPORT_NAME tl_unzip
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/unzip/exports.map)
  target_include_directories(tl_unzip_shared INTERFACE $<INSTALL_INTERFACE:${TL_INSTALL_INCLUDEDIR}>)
  install(TARGETS tl_unzip_shared EXPORT TelvoriaUnzipTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(EXPORT TelvoriaUnzipTargets NAMESPACE TelvoriaUnzip:: DESTINATION ${TL_INSTALL_CMAKEDIR})
  # A consumer needs nothing but the shared object.
  set(tl_outside "")
  set(tl_aliases "")
  set(tl_plain "")
  set(TL_PC_OURS " -ltelvoria-unzip")
  set(TL_PC_KIND "shared")
else()
  # Our targets: the public headers found under include/ once installed.
  foreach(t IN LISTS tl_order)
    get_target_property(dirs ${t} INTERFACE_INCLUDE_DIRECTORIES)
    if(dirs)
      list(TRANSFORM dirs REPLACE "^${PROJECT_SOURCE_DIR}$" "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>")
      list(APPEND dirs "$<INSTALL_INTERFACE:${TL_INSTALL_INCLUDEDIR}>")
      list(REMOVE_DUPLICATES dirs)
      set_target_properties(${t} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${dirs}")
    endif()
  endforeach()
  install(TARGETS ${tl_order} EXPORT TelvoriaUnzipTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    OBJECTS DESTINATION ${CMAKE_INSTALL_LIBDIR}/telvoria-objects)
  install(EXPORT TelvoriaUnzipTargets NAMESPACE TelvoriaUnzip:: DESTINATION ${TL_INSTALL_CMAKEDIR})
  set(TL_PC_OURS "")
  foreach(t IN LISTS tl_order)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      string(APPEND TL_PC_OURS " -l${t}")
    endif()
  endforeach()
  set(TL_PC_KIND "static")
endif()


# The package: outside libraries first, then our targets.
set(TL_FIND_DEPENDENCIES "")
set(TL_PC_REQUIRES "")
set(TL_PC_LIBS "")
foreach(t IN LISTS tl_outside)
  tl_outside_library(${t} pkg pc)
  string(APPEND TL_FIND_DEPENDENCIES "find_dependency(${pkg})\n")
  if(pc MATCHES "^-")
    string(APPEND TL_PC_LIBS " ${pc}")
  else()
    string(APPEND TL_PC_REQUIRES " ${pc}")
  endif()
endforeach()
foreach(pair IN LISTS tl_aliases)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 alias)
  list(GET pair 1 real)
  string(APPEND TL_FIND_DEPENDENCIES
    "if(NOT TARGET ${alias})\n  add_library(${alias} INTERFACE IMPORTED)\n"
    "  set_target_properties(${alias} PROPERTIES INTERFACE_LINK_LIBRARIES ${real})\nendif()\n")
endforeach()
list(REMOVE_DUPLICATES tl_plain)
foreach(lib IN LISTS tl_plain)
  if(lib MATCHES "^-")
    string(APPEND TL_PC_LIBS " ${lib}")
  else()
    string(APPEND TL_PC_LIBS " -l${lib}")
  endif()
endforeach()
# The static engine is C++: a C program links its runtime too.
if(NOT BUILD_SHARED_LIBS)
  string(APPEND TL_PC_LIBS " -lstdc++ -lm")
endif()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TelvoriaUnzipConfig.cmake.in
  ${CMAKE_BINARY_DIR}/TelvoriaUnzipConfig.cmake INSTALL_DESTINATION ${TL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TelvoriaUnzipConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TelvoriaUnzipConfig.cmake ${CMAKE_BINARY_DIR}/TelvoriaUnzipConfigVersion.cmake
  DESTINATION ${TL_INSTALL_CMAKEDIR})

# A tree built with the sanitizers gives libraries that need them at link.
if(TL_SANITIZE AND NOT BUILD_SHARED_LIBS)
  set_property(TARGET tl_unzip APPEND PROPERTY INTERFACE_LINK_OPTIONS -fsanitize=address,undefined)
  string(APPEND TL_PC_LIBS " -fsanitize=address,undefined")
endif()

# The .pc finds the prefix from where it lies: an installation may move.
file(RELATIVE_PATH TL_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" TL_PC_TO_PREFIX "${TL_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/telvoria-unzip.pc.in ${CMAKE_BINARY_DIR}/telvoria-unzip.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/telvoria-unzip.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
