; The same payload packed by NSIS, for the installer benchmark's comparison
; (bench/install.sh): a plain installer that puts the payload's files into
; the chosen folder; silent with /S, folder with /D=.
;
;   makensis -DPAYLOAD=<folder> -DOUTFILE=<file> -DCOMPRESSOR=zlib|lzma
;            [-DSOLID] [-DTARGET=x86-unicode|amd64-unicode] nsis-payload.nsi
;
; PAYLOAD is the folder that holds the product's top folder, as our build
; packs it (the payload's stage).
Unicode true
!ifdef TARGET
  Target ${TARGET}
!endif
!ifdef SOLID
  SetCompressor /SOLID /FINAL ${COMPRESSOR}
!else
  SetCompressor /FINAL ${COMPRESSOR}
!endif

Name "Telvoria PDF Viewer"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Telvoria"
RequestExecutionLevel admin
ShowInstDetails nevershow

Page directory
Page instfiles

Section
  SetOutPath "$INSTDIR"
  File /r "${PAYLOAD}/*"
SectionEnd
