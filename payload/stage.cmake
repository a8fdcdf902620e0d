# Stages the payload tree (cmake -P).
#   -DSTAGE=dir -DSTAMP=file -DTOP=name and either
#   -DSOURCE_DIR=dir                   a vendor's folder, copied as it is, or
#   -DCONTENT=file -DFILE_LIST=file -DEXTRA=name
#       the sample: CONTENT lists "source|destination" per line (destination
#       relative to STAGE); FILE_LIST receives the product's files and folders
#       relative to the top folder, '\' separated, folders ending in '\',
#       with EXTRA (a file added to the top folder later) among them.
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")

if(SOURCE_DIR)
  file(COPY "${SOURCE_DIR}/" DESTINATION "${STAGE}")
else()
  file(STRINGS "${CONTENT}" lines)
  foreach(line IN LISTS lines)
    string(FIND "${line}" "|" bar)
    string(SUBSTRING "${line}" 0 ${bar} source)
    math(EXPR bar "${bar} + 1")
    string(SUBSTRING "${line}" ${bar} -1 destination)
    get_filename_component(folder "${STAGE}/${destination}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${source}" "${STAGE}/${destination}")
  endforeach()

  set(top "${STAGE}/${TOP}")
  file(GLOB_RECURSE entries RELATIVE "${top}" LIST_DIRECTORIES true "${top}/*")
  list(APPEND entries "${EXTRA}")
  set(listed "")
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${top}/${entry}")
      string(APPEND entry "/")
    endif()
    list(APPEND listed "${entry}")
  endforeach()
  list(SORT listed)
  list(JOIN listed "\n" text)
  # Only now: a '\' at the end of a list item would escape the separator.
  string(REPLACE "/" "\\" text "${text}")
  file(WRITE "${FILE_LIST}" "# Installed below the installation folder; folders end in '\\'.\n${text}\n")
endif()
file(TOUCH "${STAMP}")
