; The Windows installer of Marbete. It asks for two folders: where the program goes, and the
; working folder where the shared customer table CLIENTES.dbf lives (often on the office's file
; server), which the Start-menu entry "Marbete" starts the program in.
;
; makensis -DVERSION=x.y.z -DSTAGE=<folder with marbete.exe and its DLLs> -DICON=<marbete.ico>
;          -DOUTFILE=<installer.exe> marbete.nsi
; A silent install: Marbete-x.y.z-setup.exe /S /DATA=<working folder>, into the default program
; folder (NSIS's /D= does not mix with /DATA= on one command line).

Unicode true
; A 64-bit installer for a 64-bit program: it runs where the program runs (Wine's wine64 alone
; runs no 32-bit program) and sees the 64-bit Program Files and registry without redirection.
Target amd64-unicode
!include "FileFunc.nsh"
!include "LogicLib.nsh"

Name "Marbete"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\Marbete"
InstallDirRegKey HKLM "Software\Marbete" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

Var DataDir

PageEx directory
  DirText "Setup will install Marbete in the following folder." "Program folder"
PageExEnd
PageEx directory
  DirVar $DataDir
  DirText "Marbete works in the folder that holds the customer table CLIENTES.dbf. Choose that folder; the Start-menu entry starts Marbete there." "Working folder (CLIENTES.dbf)"
PageExEnd
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  StrCpy $DataDir "C:\Marbete"
  ReadRegStr $0 HKLM "Software\Marbete" "DataDir"
  ${If} $0 != ""
    StrCpy $DataDir $0
  ${EndIf}
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/DATA=" $2
  ${IfNot} ${Errors}
    StrCpy $DataDir $2
  ${EndIf}
FunctionEnd

Section "Marbete"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$DataDir"
  ; A shortcut starts its program in the output folder current when it is made.
  SetOutPath "$DataDir"
  CreateShortCut "$SMPROGRAMS\Marbete.lnk" "$INSTDIR\marbete.exe" "" "$INSTDIR\marbete.exe" 0
  WriteRegStr HKLM "Software\Marbete" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "Software\Marbete" "DataDir" "$DataDir"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Marbete" "DisplayName" "Marbete"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Marbete" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Marbete" "DisplayIcon" "$INSTDIR\marbete.exe"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Marbete" "UninstallString" '"$INSTDIR\uninstall.exe"'
SectionEnd

; The working folder and its tables are the office's data: the uninstaller leaves them.
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Marbete.lnk"
  RMDir /r "$INSTDIR\plugins"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\marbete.exe"
  Delete "$INSTDIR\qt.conf"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Marbete"
  DeleteRegKey HKLM "Software\Marbete"
SectionEnd
