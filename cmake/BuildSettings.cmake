# What a vendor sets to build the installer for a product: the payload and
# the product's identity. Defaults build the Telvoria PDF Viewer 4.0 sample.
# Every value ends up in one generated header, BuildSettings.h.
set(TL_PAYLOAD_DIR "" CACHE PATH
    "Folder holding the product's top folder to pack; empty: the sample product built from payload/")
set(TL_PAYLOAD_PASSWORD "QX_ARC_r7.3_BundleKeys" CACHE STRING
    "Password of the embedded payload archive (traditional ZIP encryption)")
set(TL_PROGRAM_NAME "Telvoria PDF Viewer" CACHE STRING
    "Product name: top folder of the payload, Start-menu group, link and uninstall-key names")
set(TL_PROGRAM_NAME_WITH_TL "TL PDF Viewer" CACHE STRING "Short product name shown by the wizard")
set(TL_PROGRAM_EXE_NAME "TL_PDFViewer.exe" CACHE STRING "The product's program file")
set(TL_PROGRAM_VERSION "4.0" CACHE STRING "Product version shown in the list of installed programs")
set(TL_PUBLISHER "Telvoria" CACHE STRING "Publisher shown in the list of installed programs")
set(TL_URL_INFO_ABOUT "https://www.telvoria.example/pdf-viewer/" CACHE STRING
    "Web page of the product, linked from the list of installed programs (URLInfoAbout)")
set(TL_FOLDER_ICON "PDFIcons.dll" CACHE STRING "File holding the installation folder's icon")
set(TL_FOLDER_ICON_INDEX "1" CACHE STRING "Index of the folder icon in that file")

# Code signing, optional: with a certificate and its private key named here,
# the build signs TelvoriaSetup.exe and the payload's programs (before they
# are packed) with osslsigncode: Authenticode, SHA-256, no timestamp. The
# key's password, if it has one, is read at build time from the file
# TL_SIGN_PASSWORD_FILE or, without it, from the environment variable
# TL_SIGN_PASSWORD; the cache holds no password.
set(TL_SIGN_CERT "" CACHE FILEPATH
    "Code-signing certificate (PEM or DER, may hold the chain); empty: nothing is signed")
set(TL_SIGN_KEY "" CACHE FILEPATH "Private key of TL_SIGN_CERT (PEM or DER)")
set(TL_SIGN_PASSWORD_FILE "" CACHE FILEPATH
    "File holding the key's password; empty: environment variable TL_SIGN_PASSWORD at build time")
include(CodeSigning)

function(tl_c_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

foreach(setting PAYLOAD_PASSWORD PROGRAM_NAME PROGRAM_NAME_WITH_TL PROGRAM_EXE_NAME
                PROGRAM_VERSION PUBLISHER URL_INFO_ABOUT FOLDER_ICON)
  tl_c_string(TL_C_${setting} "${TL_${setting}}")
endforeach()
if(NOT TL_FOLDER_ICON_INDEX MATCHES "^[0-9]+$" OR TL_FOLDER_ICON_INDEX GREATER 255)
  message(FATAL_ERROR "TL_FOLDER_ICON_INDEX must be a number from 0 to 255")
endif()

set(TL_BUILD_SETTINGS_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in
               ${TL_BUILD_SETTINGS_DIR}/BuildSettings.h @ONLY)
