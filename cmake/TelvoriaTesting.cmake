# Test registration helpers.
#
# Native tests are GoogleTest programs discovered test by test.
# Windows tests are cross-built programs that ctest runs under Wine, each in
# a private disposable prefix and its own Xvfb display (tests/wine/run-in-wine.sh).

include(GoogleTest)

set(TL_WINE_RUN ${CMAKE_SOURCE_DIR}/tests/wine/run-in-wine.sh)
set(TL_WINE_TEMPLATE ${CMAKE_BINARY_DIR}/wine-template)
set(TL_SCREENS_DIR ${CMAKE_SOURCE_DIR}/build/screens CACHE PATH
    "Where Windows tests save their screenshots")

function(tl_add_native_gtest target)
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS native
    DISCOVERY_TIMEOUT 60)
endfunction()

# tl_add_wine_test(NAME <name> COMMAND <target> [args...]
#                  [WINVER winxp|win2k|win7|win8] [DPI n] [TIMEOUT s] [ENV VAR=value...])
function(tl_add_wine_test)
  cmake_parse_arguments(W "" "NAME;WINVER;DPI;TIMEOUT" "COMMAND;ENV" ${ARGN})
  list(POP_FRONT W_COMMAND target)
  set(opts)
  if(W_WINVER)
    list(APPEND opts --winver ${W_WINVER})
  endif()
  if(W_DPI)
    list(APPEND opts --dpi ${W_DPI})
  endif()
  add_test(NAME ${W_NAME}
    COMMAND ${TL_WINE_RUN} ${opts} $<TARGET_FILE:${target}> ${W_COMMAND})
  if(NOT W_TIMEOUT)
    set(W_TIMEOUT 300)
  endif()
  set_tests_properties(${W_NAME} PROPERTIES
    LABELS wine
    TIMEOUT ${W_TIMEOUT}
    SKIP_RETURN_CODE 77
    ENVIRONMENT "TL_WINE_TEMPLATE=${TL_WINE_TEMPLATE};TL_BUILD_DIR=${CMAKE_BINARY_DIR};TL_SOURCE_DIR=${CMAKE_SOURCE_DIR};TL_SCREENS_DIR=${TL_SCREENS_DIR};${W_ENV}")
endfunction()
