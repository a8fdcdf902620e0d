# Signing of the Windows programs the build ships (see TL_SIGN_* in
# BuildSettings.cmake). With signing off, nothing here adds a step.
#   TL_SIGNING            ON when the programs are signed
#   TL_SIGN_COMMAND       the command that signs files in place (list; file
#                         names follow), for build steps and cmake -P scripts
#   tl_sign_after_link(target)  signs the target's file after each link
set(TL_SIGNING OFF)
set(TL_SIGN_COMMAND "")
if(TL_SIGN_CERT OR TL_SIGN_KEY)
  if(NOT TL_SIGN_CERT OR NOT TL_SIGN_KEY)
    message(FATAL_ERROR "code signing needs both TL_SIGN_CERT and TL_SIGN_KEY")
  endif()
  foreach(file IN ITEMS TL_SIGN_CERT TL_SIGN_KEY TL_SIGN_PASSWORD_FILE)
    if(${file} AND NOT EXISTS "${${file}}")
      message(FATAL_ERROR "${file} (${${file}}) does not exist")
    endif()
  endforeach()
  find_program(TL_OSSLSIGNCODE osslsigncode)
  if(NOT TL_OSSLSIGNCODE)
    message(FATAL_ERROR "TL_SIGN_CERT is set but osslsigncode is not installed")
  endif()
  set(TL_SIGNING ON)
  set(TL_SIGN_COMMAND ${CMAKE_CURRENT_LIST_DIR}/sign-file.sh ${TL_OSSLSIGNCODE}
      ${TL_SIGN_CERT} ${TL_SIGN_KEY} ${TL_PROGRAM_NAME})
  if(TL_SIGN_PASSWORD_FILE)
    list(APPEND TL_SIGN_COMMAND --password-file ${TL_SIGN_PASSWORD_FILE})
  endif()
endif()

function(tl_sign_after_link target)
  if(TL_SIGNING)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${TL_SIGN_COMMAND} $<TARGET_FILE:${target}>
      COMMENT "Signing $<TARGET_FILE_NAME:${target}>"
      VERBATIM)
  endif()
endfunction()
