# tl_debian_source(PACKAGE DIR CHECK): Debian's source package PACKAGE,
# fetched with apt at configure time (the machine's deb-src entries, see
# scripts/deb-src-entries.sh) and unpacked into DIR/src, unless DIR/src/CHECK
# is there already. Libraries that Debian builds for Linux only are compiled
# from these sources for the Windows trees. Of the versions apt's index
# lists, the newest that can be downloaded is taken
# (scripts/fetch-debian-source.sh).
function(tl_debian_source package dir check)
  if(EXISTS ${dir}/src/${check})
    return()
  endif()
  execute_process(
    COMMAND bash ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/fetch-debian-source.sh ${package} ${dir} ${check}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(STRIP "${out}" out)
  string(STRIP "${err}" err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Debian's source package ${package} could not be fetched:\n${out}\n${err}")
  endif()
  # Said even where the configure output is hidden: which version was taken.
  message(NOTICE "${out}")
endfunction()
