; The Windows setup file: both builds of the saver in one installer, which
; puts the one that fits the system into the real system folder.
;
; makensis -INPUTCHARSET UTF8 -DVERSION=1.2.3.4 -DTEXTS=ProductTexts.nsh
;          -DSCR32=x86/Tessellon.scr -DSCR64=x64/Tessellon.scr -DICON=Tessellon.ico
;          -DNOTICES=THIRD-PARTY-NOTICES.txt [-DTESSELLON_SIGN=sign.sh]
;          -DOUTFILE=Tessellon-1.2.3.4-setup.exe Tessellon.nsi
;
; Switches: /S silent; /CURRENT makes the saver the current screen saver
; (the choice on the components page). The uninstaller takes /S, and
; /REMOVESETTINGS to remove the user's settings too.

Unicode true
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include "${TEXTS}"
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include Sections.nsh
!include MUI2.nsh

; Signing hooks: the package build defines TESSELLON_SIGN (packaging/sign.sh)
; only when a certificate is given; makensis then signs the uninstaller before
; it goes into the setup, and the setup once it is written.
!ifdef TESSELLON_SIGN
  !uninstfinalize '"${TESSELLON_SIGN}" "%1"' = 0
  !finalize '"${TESSELLON_SIGN}" "%1"' = 0
!endif

!define PRODUCT "${TESSELLON_PRODUCT_NAME}"
!define SAVER "${PRODUCT}.scr"
!define UNINSTALLER "Uninstall.exe"
!define NOTICES_FILE "THIRD-PARTY-NOTICES.txt"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define DESKTOP_KEY "Control Panel\Desktop"
!define SETTINGS_KEY "Software\${PRODUCT}"
!define SPI_SETSCREENSAVEACTIVE 17
!define SPIF_SENDCHANGE 2

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${TESSELLON_VI_COMPANY_NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${TESSELLON_VI_LEGAL_COPYRIGHT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"

LangString NeedsAdmin ${LANG_ENGLISH} "${PRODUCT} goes into the system folder: run this as an administrator."
LangString CopyFailed ${LANG_ENGLISH} "${SAVER} cannot be written to $SYSDIR. It may be in use by a running screen saver.$\r$\n$\r$\nEnd the screen saver and choose Retry, or choose Cancel to stop."
LangString DeleteFailed ${LANG_ENGLISH} "${SAVER} cannot be removed from $SYSDIR. It may be in use by a running screen saver.$\r$\n$\r$\nEnd the screen saver and choose Retry, or choose Cancel to stop."

; The system folder of the system's own kind: on 64-bit Windows this 32-bit
; program sees SysWOW64 under that name unless redirection is off.
!macro RealSystemFolder
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
  ${EndIf}
!macroend
!macro RedirectedSystemFolder
  ${If} ${RunningX64}
    ${EnableX64FSRedirection}
  ${EndIf}
!macroend

; The registry view of the system's own kind.
!macro NativeView
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
!macroend

; Where the system asks for no elevation (its account control off), a user
; without administrator rights is told so before anything is tried.
!macro RequireAdmin
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_OK|MB_ICONSTOP "$(NeedsAdmin)" /SD IDOK
    SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
!macroend

; Copies one build into the system folder; a file that cannot be replaced
; (a running saver holds it) asks to retry or cancel, and a cancel stops the
; installation before anything else is written.
!macro CopySaver SOURCE
  !insertmacro RealSystemFolder
  SetOverwrite try
  ${Do}
    ClearErrors
    File "/oname=$SYSDIR\${SAVER}" "${SOURCE}"
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(CopyFailed)" /SD IDCANCEL IDRETRY retry
    !insertmacro RedirectedSystemFolder
    Abort "$(CopyFailed)"
  retry:
  ${Loop}
  !insertmacro RedirectedSystemFolder
!macroend

; One build per section, so that the space shown is that of the build that
; .onInit leaves selected.
Section "-64-bit build" SecBuild64
  !insertmacro CopySaver "${SCR64}"
SectionEnd

Section "-32-bit build" SecBuild32
  !insertmacro CopySaver "${SCR32}"
SectionEnd

Section "${PRODUCT} screen saver" SecSaver
  SectionIn RO
  !insertmacro RealSystemFolder
  ${GetSize} "$SYSDIR" "/M=${SAVER} /S=0K /G=0" $0 $1 $2
  !insertmacro RedirectedSystemFolder

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  File "/oname=${NOTICES_FILE}" "${NOTICES}"
  ${GetSize} "$INSTDIR" "/S=0K /G=0" $1 $2 $3
  IntOp $0 $0 + $1

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${TESSELLON_COMPANY_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${TESSELLON_LINK_URL}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$SYSDIR\${SAVER},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "Make it the current screen saver" SecCurrent
  !insertmacro RealSystemFolder
  GetFullPathName /SHORT $0 "$SYSDIR\${SAVER}"
  !insertmacro RedirectedSystemFolder
  ; What was current before, for the uninstaller to put back; a second
  ; install that finds the saver current already keeps the first record.
  ClearErrors
  ReadRegStr $1 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} ${Errors}
    DeleteRegValue HKLM "${UNINSTALL_KEY}" "PreviousScreenSaver"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "MadeCurrent" "1"
  ${ElseIf} $1 != $0
    WriteRegStr HKLM "${UNINSTALL_KEY}" "PreviousScreenSaver" $1
    WriteRegStr HKLM "${UNINSTALL_KEY}" "MadeCurrent" "1"
  ${EndIf}
  ClearErrors
  ReadRegStr $1 HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
  ${IfNot} ${Errors}
  ${AndIfNot} $1 == "1"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "PreviousScreenSaveActive" $1
  ${EndIf}
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" $0
  WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
  System::Call 'user32::SystemParametersInfo(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, i ${SPIF_SENDCHANGE})'
SectionEnd

Function .onInit
  !insertmacro RequireAdmin
  !insertmacro NativeView
  ; The 64-bit Program Files on 64-bit Windows, unless /D= named a folder.
  ${If} ${RunningX64}
    !insertmacro UnselectSection ${SecBuild32}
  ${Else}
    !insertmacro UnselectSection ${SecBuild64}
  ${EndIf}
  ${If} ${RunningX64}
  ${AndIf} $INSTDIR == "$PROGRAMFILES\${PRODUCT}"
    StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/CURRENT" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecCurrent}
  ${EndIf}
FunctionEnd

Section "un.${PRODUCT} screen saver" UnSecSaver
  SectionIn RO
  !insertmacro RealSystemFolder
  ; The name the screen-saver setting may hold, while the file is there to ask.
  GetFullPathName /SHORT $R0 "$SYSDIR\${SAVER}"
  ${Do}
    Delete "$SYSDIR\${SAVER}"
    ${IfNot} ${FileExists} "$SYSDIR\${SAVER}"
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(DeleteFailed)" /SD IDCANCEL IDRETRY retry
    !insertmacro RedirectedSystemFolder
    Abort "$(DeleteFailed)"
  retry:
  ${Loop}
  !insertmacro RedirectedSystemFolder
  Call un.RestoreScreenSaver
  Delete "$INSTDIR\${NOTICES_FILE}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.Remove my settings" UnSecSettings
  DeleteRegKey HKCU "${SETTINGS_KEY}"
SectionEnd

; Puts back the screen saver that was current before the installer made this
; one current, as long as this one (short name in $R0) still is.
Function un.RestoreScreenSaver
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "MadeCurrent"
  ${If} $0 != "1"
    Return
  ${EndIf}
  ReadRegStr $2 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $2 != $R0
  ${AndIf} $2 != "$SYSDIR\${SAVER}"
    Return
  ${EndIf}
  ClearErrors
  ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "PreviousScreenSaver"
  ${If} ${Errors}
    DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${Else}
    WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" $2
  ${EndIf}
  ClearErrors
  ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "PreviousScreenSaveActive"
  ${IfNot} ${Errors}
    WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" $2
    IntOp $2 $2 + 0
    System::Call 'user32::SystemParametersInfo(i ${SPI_SETSCREENSAVEACTIVE}, i $2, p 0, i ${SPIF_SENDCHANGE})'
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro RequireAdmin
  !insertmacro NativeView
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecSettings}
  ${EndIf}
FunctionEnd
