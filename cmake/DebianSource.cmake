# tl_debian_source(PACKAGE DIR CHECK): Debian's source package PACKAGE,
# fetched with apt-get source at configure time (the machine's deb-src
# entries, see scripts/deb-src-entries.sh) and unpacked into DIR/src, unless
# DIR/src/CHECK is there already. Libraries that Debian builds for Linux
# only are compiled from these sources for the Windows trees.
function(tl_debian_source package dir check)
  if(EXISTS ${dir}/src/${check})
    return()
  endif()
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  # A mirror hiccup or another apt run at the same moment fails a fetch now
  # and then; try a few times.
  foreach(attempt RANGE 1 3)
    execute_process(
      COMMAND apt-get source --download-only ${package}
      WORKING_DIRECTORY ${dir}
      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(rc EQUAL 0)
      break()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 3)
  endforeach()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "apt-get source ${package} failed (is there a deb-src entry?): ${err}")
  endif()
  file(GLOB dsc ${dir}/${package}_*.dsc)
  execute_process(
    COMMAND dpkg-source --no-check -x ${dsc} ${dir}/src
    WORKING_DIRECTORY ${dir}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${dir}/src/${check})
    message(FATAL_ERROR "unpacking ${package} sources failed: ${err}")
  endif()
endfunction()
