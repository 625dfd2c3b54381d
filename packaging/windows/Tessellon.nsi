; The Windows setup file: both builds of the saver in one installer, which
; puts the one that fits the system into the real system folder.
;
; makensis -INPUTCHARSET UTF8 -DVERSION=1.2.3.4 -DTEXTS=ProductTexts.nsh
;          -DSCR32=x86/Tessellon.scr -DSCR64=x64/Tessellon.scr -DICON=Tessellon.ico
;          -DNOTICES=THIRD-PARTY-NOTICES.txt [-DTESSELLON_SIGN=sign.sh]
;          -DLICENSE=LICENSE-and-notices.txt -DWELCOME_BITMAP=welcome.bmp
;          -DHEADER_BITMAP=header.bmp -DOUTFILE=Tessellon-1.2.3.4-setup.exe Tessellon.nsi
;
; The pages: welcome (with what is installed already), licence, the one
; choice, progress, finish (which can open the screen-saver settings). The
; uninstaller: a confirmation with the "Remove my settings" choice, progress,
; finish. Switches and exit statuses: see SwitchList below; the uninstaller
; takes /S, /REMOVESETTINGS and /?.

Unicode true
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include "${TEXTS}"
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include Sections.nsh
!include MUI2.nsh
!include nsDialogs.nsh
!include "${__FILEDIR__}/MsiInstall.nsh"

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
!define SETTINGS_COMMAND "desk.cpl,,@screensaver"
!define SPI_SETSCREENSAVEACTIVE 17
!define SPIF_SENDCHANGE 2
; Exit statuses besides 0 (done) and 1 (cancelled).
!define EXIT_BAD_SWITCH 2
!define EXIT_IN_USE 32          ; ERROR_SHARING_VIOLATION
!define EXIT_NOT_ADMIN 740      ; ERROR_ELEVATION_REQUIRED
!define EXIT_NEWER_INSTALLED 1638 ; ERROR_PRODUCT_VERSION
; How the uninstall record marks what the setup found before it made the
; saver current: "2", each earlier value stored when it was there and missing
; when it was not; "1" (setups before this one), ScreenSaveActive stored only
; when it was there and not "1".
!define RECORD_EXACT "2"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"

Var InstalledVersion  ; the DisplayVersion of the installed copy, or empty
Var InstallState      ; what the welcome page says about it
Var WelcomeTail       ; the same after a blank line, or nothing
Var RemoveSettingsBox

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WELCOME_BITMAP}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${WELCOME_BITMAP}"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${HEADER_BITMAP}"
!define MUI_HEADERIMAGE_UNBITMAP "${HEADER_BITMAP}"
!define MUI_ABORTWARNING
!define MUI_ABORTWARNING_TEXT "$(AbortWarning)"
!define MUI_UNABORTWARNING
!define MUI_UNABORTWARNING_TEXT "$(UnAbortWarning)"

!define MUI_WELCOMEPAGE_TITLE "$(WelcomeTitle)"
!define MUI_WELCOMEPAGE_TEXT "$(WelcomeText)$WelcomeTail"
!insertmacro MUI_PAGE_WELCOME

!define MUI_PAGE_HEADER_TEXT "$(LicenceTitle)"
!define MUI_PAGE_HEADER_SUBTEXT "$(LicenceSubtitle)"
!define MUI_LICENSEPAGE_TEXT_TOP "$(LicenceTop)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "$(LicenceBottom)"
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"

!define MUI_PAGE_HEADER_TEXT "$(ComponentsTitle)"
!define MUI_PAGE_HEADER_SUBTEXT "$(ComponentsSubtitle)"
!define MUI_COMPONENTSPAGE_TEXT_TOP "$(ComponentsTop)"
!define MUI_COMPONENTSPAGE_TEXT_COMPLIST "$(ComponentsList)"
!define MUI_COMPONENTSPAGE_TEXT_DESCRIPTION_TITLE "$(DescriptionTitle)"
!define MUI_COMPONENTSPAGE_TEXT_DESCRIPTION_INFO "$(DescriptionInfo)"
!insertmacro MUI_PAGE_COMPONENTS

!define MUI_PAGE_HEADER_TEXT "$(InstallingTitle)"
!define MUI_PAGE_HEADER_SUBTEXT "$(InstallingSubtitle)"
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "$(InstalledTitle)"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "$(InstalledSubtitle)"
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "$(StoppedTitle)"
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "$(StoppedSubtitle)"
!insertmacro MUI_PAGE_INSTFILES
!undef MUI_INSTFILESPAGE_ABORTHEADER_TEXT ; (the page leaves these two defined)
!undef MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT

!define MUI_FINISHPAGE_TITLE "$(FinishTitle)"
!define MUI_FINISHPAGE_TEXT "$(FinishText)"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(OpenSettingsText)"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenScreenSaverSettings
!insertmacro MUI_PAGE_FINISH

UninstPage custom un.ConfirmShow un.ConfirmLeave
!define MUI_PAGE_HEADER_TEXT "$(RemovingTitle)"
!define MUI_PAGE_HEADER_SUBTEXT "$(RemovingSubtitle)"
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "$(RemovedTitle)"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "$(RemovedSubtitle)"
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "$(UnStoppedTitle)"
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "$(UnStoppedSubtitle)"
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "$(UnFinishTitle)"
!define MUI_FINISHPAGE_TEXT "$(UnFinishText)"
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "English"

VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${TESSELLON_VI_COMPANY_NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${TESSELLON_VI_LEGAL_COPYRIGHT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"

!define L "LangString"
${L} WelcomeTitle ${LANG_ENGLISH} "${PRODUCT} ${VERSION}"
${L} WelcomeText ${LANG_ENGLISH} "${PRODUCT} is a screen saver: it covers every monitor with a snapshot of your own desktop and lays a grid of coloured cubes over it, one at a time.$\r$\n$\r$\nThis setup puts it into the system folder, where the screen-saver settings find it, and lists it in Settings > Apps with its uninstaller."
${L} Repairing ${LANG_ENGLISH} "${PRODUCT} $InstalledVersion is installed; it will be repaired."
${L} Upgrading ${LANG_ENGLISH} "${PRODUCT} $InstalledVersion is installed; it will be upgraded to ${VERSION}."
${L} Downgrading ${LANG_ENGLISH} "${PRODUCT} $InstalledVersion is installed; it will be replaced by the older ${VERSION}."
${L} AskDowngrade ${LANG_ENGLISH} "${PRODUCT} $InstalledVersion is installed, a newer version than this setup's ${VERSION}.$\r$\n$\r$\nReplace it with the older ${VERSION}?"
${L} LicenceTitle ${LANG_ENGLISH} "Licence"
${L} LicenceSubtitle ${LANG_ENGLISH} "The terms of ${PRODUCT} and of the libraries built into it."
${L} LicenceTop ${LANG_ENGLISH} "${PRODUCT}'s licence, then the notices of the libraries it contains:"
${L} LicenceBottom ${LANG_ENGLISH} "You may use ${PRODUCT} freely; these terms apply when you copy it or pass it on. Choose Next to go on."
${L} ComponentsTitle ${LANG_ENGLISH} "Choices"
${L} ComponentsSubtitle ${LANG_ENGLISH} "What the setup does besides installing ${PRODUCT}."
${L} ComponentsTop ${LANG_ENGLISH} "${PRODUCT} is installed in any case. Tick the box to make it the screen saver that starts when the computer is idle; choose Install to go on."
${L} ComponentsList ${LANG_ENGLISH} "Choose:"
${L} DescriptionTitle ${LANG_ENGLISH} "What it does"
${L} DescriptionInfo ${LANG_ENGLISH} "Point at a choice to read what it does."
${L} DescSaver ${LANG_ENGLISH} "${SAVER} in the system folder and its uninstaller; always installed."
${L} DescCurrent ${LANG_ENGLISH} "Starts ${PRODUCT} when the computer is idle; the uninstaller puts back the screen saver it replaces."
${L} InstallingTitle ${LANG_ENGLISH} "Installing"
${L} InstallingSubtitle ${LANG_ENGLISH} "${PRODUCT} ${VERSION} is being put into place."
${L} InstalledTitle ${LANG_ENGLISH} "Installed"
${L} InstalledSubtitle ${LANG_ENGLISH} "${PRODUCT} ${VERSION} is in place."
${L} StoppedTitle ${LANG_ENGLISH} "Stopped"
${L} StoppedSubtitle ${LANG_ENGLISH} "${PRODUCT} was not installed."
${L} FinishTitle ${LANG_ENGLISH} "${PRODUCT} is installed"
${L} FinishText ${LANG_ENGLISH} "Choose ${PRODUCT} in the screen-saver settings; Settings... there sets its speed and cube size.$\r$\n$\r$\nTo remove it, use Settings > Apps."
${L} OpenSettingsText ${LANG_ENGLISH} "Open the screen saver settings"
${L} AbortWarning ${LANG_ENGLISH} "Stop the setup? Nothing has been changed."
${L} UnConfirmTitle ${LANG_ENGLISH} "Remove ${PRODUCT}"
${L} UnConfirmSubtitle ${LANG_ENGLISH} "${PRODUCT} ${VERSION} will be taken off this computer."
${L} UnConfirmText ${LANG_ENGLISH} "This removes ${SAVER} from the system folder and the uninstaller from $INSTDIR. If ${PRODUCT} is still the current screen saver and the setup made it so, the screen saver that was current before comes back.$\r$\n$\r$\nChoose Uninstall to go on."
${L} RemoveSettingsText ${LANG_ENGLISH} "Remove my settings"
${L} RemoveSettingsNote ${LANG_ENGLISH} "Your speed and cube size (HKEY_CURRENT_USER\${SETTINGS_KEY}); kept unless ticked."
${L} RemovingTitle ${LANG_ENGLISH} "Removing"
${L} RemovingSubtitle ${LANG_ENGLISH} "${PRODUCT} is being taken off this computer."
${L} RemovedTitle ${LANG_ENGLISH} "Removed"
${L} RemovedSubtitle ${LANG_ENGLISH} "${PRODUCT} is off this computer."
${L} UnStoppedTitle ${LANG_ENGLISH} "Stopped"
${L} UnStoppedSubtitle ${LANG_ENGLISH} "${PRODUCT} was not removed."
${L} UnFinishTitle ${LANG_ENGLISH} "${PRODUCT} is removed"
${L} UnFinishText ${LANG_ENGLISH} "${SAVER} and its uninstaller are gone."
${L} UnAbortWarning ${LANG_ENGLISH} "Stop? ${PRODUCT} stays installed."
${L} NeedsAdmin ${LANG_ENGLISH} "${PRODUCT} goes into the system folder: run this as an administrator."
${L} CopyFailed ${LANG_ENGLISH} "${SAVER} cannot be written to $SYSDIR. It may be in use by a running screen saver.$\r$\n$\r$\nEnd the screen saver and choose Retry, or choose Cancel to stop."
${L} DeleteFailed ${LANG_ENGLISH} "${SAVER} cannot be removed from $SYSDIR. It may be in use by a running screen saver.$\r$\n$\r$\nEnd the screen saver and choose Retry, or choose Cancel to stop."
${L} BadSwitch ${LANG_ENGLISH} "$R1 is not a switch of this setup.$\r$\n$\r$\n"
${L} SwitchList ${LANG_ENGLISH} "${PRODUCT} setup switches:$\r$\n$\r$\n/S  install without asking$\r$\n/CURRENT  make ${PRODUCT} the current screen saver$\r$\n/DOWNGRADE  let a silent install replace a newer version$\r$\n/D=folder  the uninstaller's folder (last, no quotes)$\r$\n/?  show this list$\r$\n$\r$\nExit status: 0 done, 1 cancelled, 2 a wrong switch, 32 ${SAVER} in use, 740 not run as an administrator, 1638 a newer version is installed."
${L} UnSwitchList ${LANG_ENGLISH} "${PRODUCT} uninstaller switches:$\r$\n$\r$\n/S  remove without asking$\r$\n/REMOVESETTINGS  remove your settings too$\r$\n/?  show this list$\r$\n_?=folder  run in place and wait (last)$\r$\n$\r$\nExit status: 0 done, 1 cancelled, 2 a wrong switch, 32 ${SAVER} in use, 740 not run as an administrator."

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
    SetErrorLevel ${EXIT_NOT_ADMIN}
    Quit
  ${EndIf}
!macroend

; Every word of the command line must be one of the switches (a word for
; itself, compared as the function IsKnownSwitch tells): an unknown one shows
; the list and ends with status 2 before anything is changed; /? shows it and
; ends with 0. NSIS has taken away /D= and _?= already.
!macro CheckSwitches UN LIST
  ${GetParameters} $R0
  ${Do}
    ; The next word, quoted or not.
    ${Do}
      StrCpy $R1 $R0 1
      ${If} $R1 != " "
      ${AndIf} $R1 != "$\t"
        ${Break}
      ${EndIf}
      StrCpy $R0 $R0 "" 1
    ${Loop}
    ${If} $R0 == ""
      ${Break}
    ${EndIf}
    StrCpy $R3 " "
    ${If} $R1 == '"'
      StrCpy $R3 '"'
      StrCpy $R0 $R0 "" 1
    ${EndIf}
    StrCpy $R2 0
    ${Do}
      StrCpy $R1 $R0 1 $R2
      ${If} $R1 == ""
      ${OrIf} $R1 == $R3
        ${Break}
      ${EndIf}
      IntOp $R2 $R2 + 1
    ${Loop}
    StrCpy $R1 $R0 $R2
    IntOp $R2 $R2 + 1
    StrCpy $R0 $R0 "" $R2
    ${If} $R1 == "/?"
      MessageBox MB_OK|MB_ICONINFORMATION "$(${LIST})" /SD IDOK
      SetErrorLevel 0
      Quit
    ${EndIf}
    Call ${UN}IsKnownSwitch
    ${If} $R2 != 1
      MessageBox MB_OK|MB_ICONEXCLAMATION "$(BadSwitch)$(${LIST})" /SD IDOK
      SetErrorLevel ${EXIT_BAD_SWITCH}
      Quit
    ${EndIf}
  ${Loop}
!macroend

; Sets $R0 to 1 when the current screen saver is the installed file, named
; by its short or its long path (the settings store either), else to 0.
!macro IsCurrentSaver
  !insertmacro RealSystemFolder
  GetFullPathName /SHORT $R1 "$SYSDIR\${SAVER}"
  !insertmacro RedirectedSystemFolder
  ReadRegStr $R2 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  StrCpy $R0 0
  ${If} $R2 != ""
    ${If} $R2 == $R1
    ${OrIf} $R2 == "$SYSDIR\${SAVER}"
      StrCpy $R0 1
    ${EndIf}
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
    SetErrorLevel ${EXIT_IN_USE}
    Abort "$(CopyFailed)"
  retry:
  ${Loop}
  !insertmacro RedirectedSystemFolder
!macroend

; One build per section, so that the space shown is that of the build that
; .onInit leaves selected.
Section "-64-bit build" SecBuild64
  ${If} $InstallState != ""
    DetailPrint "$InstallState"
  ${EndIf}
  !insertmacro CopySaver "${SCR64}"
SectionEnd

Section "-32-bit build" SecBuild32
  ${If} $InstallState != ""
    DetailPrint "$InstallState"
  ${EndIf}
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

  ; The record of the screen saver found before (MadeCurrent and the two
  ; Previous values) stays from an earlier install: it is what the
  ; uninstaller puts back.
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

; Records one value of the desktop key as it is now, present or not.
!macro RecordDesktopValue NAME RECORD
  ClearErrors
  ReadRegStr $1 HKCU "${DESKTOP_KEY}" "${NAME}"
  ${If} ${Errors}
  ${AndIf} $1 == ""
    DeleteRegValue HKLM "${UNINSTALL_KEY}" "${RECORD}"
  ${Else}
    ; (a value of another type is read as its text, and comes back as that)
    WriteRegStr HKLM "${UNINSTALL_KEY}" "${RECORD}" $1
  ${EndIf}
!macroend

Section /o "Make it the current screen saver" SecCurrent
  ; What was current before, for the uninstaller to put back; an install
  ; that finds the saver current already keeps the earlier record.
  !insertmacro IsCurrentSaver
  ${If} $R0 != 1
    !insertmacro RecordDesktopValue "SCRNSAVE.EXE" "PreviousScreenSaver"
    !insertmacro RecordDesktopValue "ScreenSaveActive" "PreviousScreenSaveActive"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "MadeCurrent" "${RECORD_EXACT}"
  ${EndIf}
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" $R1
  WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
  System::Call 'user32::SystemParametersInfo(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, i ${SPIF_SENDCHANGE})'
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecSaver} "$(DescSaver)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecCurrent} "$(DescCurrent)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function IsKnownSwitch
  StrCpy $R2 0
  ; NSIS itself reads only a capital /S.
  StrCmpS $R1 "/S" known
  StrCmpS $R1 "/NCRC" known
  ${If} $R1 == "/CURRENT"
  ${OrIf} $R1 == "/DOWNGRADE"
    Goto known
  ${EndIf}
  Return
known:
  StrCpy $R2 1
FunctionEnd

Function .onInit
  !insertmacro CheckSwitches "" SwitchList
  !insertmacro RequireAdmin
  !insertmacro RefuseOverMsiInstall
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

  ; Another kind of install of the product is looked for here.

  ; The copy installed already: repaired, upgraded, or (asked, or told by
  ; /DOWNGRADE when silent) replaced by an older one.
  ${GetParameters} $0
  ReadRegStr $InstalledVersion HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  StrCpy $InstallState ""
  ${If} $InstalledVersion != ""
    ${VersionCompare} $InstalledVersion "${VERSION}" $1
    ${If} $1 == 0
      StrCpy $InstallState "$(Repairing)"
    ${ElseIf} $1 == 2
      StrCpy $InstallState "$(Upgrading)"
    ${Else}
      ClearErrors
      ${GetOptions} $0 "/DOWNGRADE" $2
      ${If} ${Errors}
        ${If} ${Silent}
          SetErrorLevel ${EXIT_NEWER_INSTALLED}
          Quit
        ${EndIf}
        MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(AskDowngrade)" IDYES downgrade
        SetErrorLevel ${EXIT_NEWER_INSTALLED}
        Quit
      ${EndIf}
    downgrade:
      StrCpy $InstallState "$(Downgrading)"
    ${EndIf}
    StrCpy $WelcomeTail "$\r$\n$\r$\n$InstallState"
  ${EndIf}

  ; The choice starts ticked when asked for, or when the saver is current already.
  !insertmacro IsCurrentSaver
  ClearErrors
  ${GetOptions} $0 "/CURRENT" $1
  ${IfNot} ${Errors}
  ${OrIf} $R0 == 1
    !insertmacro SelectSection ${SecCurrent}
  ${EndIf}
FunctionEnd

; The settings are the user's: the setup runs as an administrator, so the
; command is handed to the desktop's shell, which starts it as the user who
; is logged in (the shell's own ShellExecute, reached from its window list:
; ShellWindows, the desktop's browser, its view, the view's Application).
; Where no shell answers, it is started from here.
Function OpenScreenSaverSettings
  System::Call 'ole32::CoInitialize(p 0)'
  StrCpy $9 ""                                                   ; the result
  System::Call 'ole32::CoCreateInstance(g "{9BA05972-F6A8-11CF-A442-00A0C90A8F39}", p 0, i 23, \
      g "{85CB6900-4D95-11CF-960C-0080C7F4EE85}", *p .r1) i .r0'  ; IShellWindows
  ${If} $0 == 0
    System::Call '*(i 3, i 0, i 0, i 0) p .r2'                   ; VT_I4 CSIDL_DESKTOP
    System::Call '*(i 0, i 0, i 0, i 0) p .r3'                   ; VT_EMPTY
    ; FindWindowSW(SWC_DESKTOP, SWFO_NEEDDISPATCH)
    System::Call '$1->15(p r2, p r3, i 8, *i .r4, i 1, *p .r5) i .r0'
    System::Free $2
    System::Free $3
    System::Call '$1->2()'
    ${If} $0 == 0
      ; IServiceProvider, then QueryService(SID_STopLevelBrowser, IID_IShellBrowser)
      System::Call '$5->0(g "{6D5140C1-7436-11CE-8034-00AA006009FA}", *p .r6) i .r0'
      System::Call '$5->2()'
      ${If} $0 == 0
        System::Call '$6->3(g "{4C96BE40-915C-11CF-99D3-00AA004AE837}", \
            g "{000214E2-0000-0000-C000-000000000046}", *p .r7) i .r0'
        System::Call '$6->2()'
        ${If} $0 == 0
          System::Call '$7->15(*p .r8) i .r0'                    ; QueryActiveShellView
          System::Call '$7->2()'
          ${If} $0 == 0
            ; GetItemObject(SVGIO_BACKGROUND, IID_IDispatch), its IShellFolderViewDual
            System::Call '$8->15(i 0, g "{00020400-0000-0000-C000-000000000046}", *p .r2) i .r0'
            System::Call '$8->2()'
            ${If} $0 == 0
              System::Call '$2->0(g "{E7A1AF80-4D96-11CF-960C-0080C7F4EE85}", *p .r3) i .r0'
              System::Call '$2->2()'
              ${If} $0 == 0
                System::Call '$3->7(*p .r4) i .r0'               ; get_Application
                System::Call '$3->2()'
                ${If} $0 == 0
                  System::Call '$4->0(g "{A4C6892C-3BA9-11D2-9DEA-00C04FB16162}", *p .r5) i .r0'
                  System::Call '$4->2()'
                  ${If} $0 == 0
                    ; IShellDispatch2::ShellExecute(file, args, dir, verb, show):
                    ; each VARIANT by value, as four words on the stack.
                    System::Call 'oleaut32::SysAllocString(w "$SYSDIR\control.exe") p .r6'
                    System::Call 'oleaut32::SysAllocString(w "${SETTINGS_COMMAND}") p .r7'
                    System::Call '$5->31(p r6, i 8, i 0, p r7, i 0, i 0, i 0, i 0, i 0, \
                        i 0, i 0, i 0, i 0, i 3, i 0, i 1, i 0) i .r0'
                    System::Call 'oleaut32::SysFreeString(p r6)'
                    System::Call 'oleaut32::SysFreeString(p r7)'
                    System::Call '$5->2()'
                    ${If} $0 == 0
                      StrCpy $9 "shell"
                    ${EndIf}
                  ${EndIf}
                ${EndIf}
              ${EndIf}
            ${EndIf}
          ${EndIf}
        ${EndIf}
      ${EndIf}
    ${EndIf}
  ${EndIf}
  System::Call 'ole32::CoUninitialize()'
  ${If} $9 == ""
    Exec '"$SYSDIR\control.exe" ${SETTINGS_COMMAND}'
  ${EndIf}
FunctionEnd

Section "un.${PRODUCT} screen saver" UnSecSaver
  SectionIn RO
  ; Whether this saver is current, while the file is there to ask.
  !insertmacro IsCurrentSaver
  StrCpy $R9 $R0
  !insertmacro RealSystemFolder
  ${Do}
    Delete "$SYSDIR\${SAVER}"
    ${IfNot} ${FileExists} "$SYSDIR\${SAVER}"
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(DeleteFailed)" /SD IDCANCEL IDRETRY retry
    !insertmacro RedirectedSystemFolder
    SetErrorLevel ${EXIT_IN_USE}
    Abort "$(DeleteFailed)"
  retry:
  ${Loop}
  !insertmacro RedirectedSystemFolder
  ${If} $R9 == 1
    Call un.RestoreScreenSaver
  ${EndIf}
  Delete "$INSTDIR\${NOTICES_FILE}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.Remove my settings" UnSecSettings
  DeleteRegKey HKCU "${SETTINGS_KEY}"
SectionEnd

; Puts one desktop value back as the record has it: the value, or none.
!macro RestoreDesktopValue NAME RECORD
  ClearErrors
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "${RECORD}"
  ${If} ${Errors}
    DeleteRegValue HKCU "${DESKTOP_KEY}" "${NAME}"
  ${Else}
    WriteRegStr HKCU "${DESKTOP_KEY}" "${NAME}" $1
  ${EndIf}
!macroend

; Puts back the screen-saver values that the setup found before it made this
; saver current (called while this one still is).
Function un.RestoreScreenSaver
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "MadeCurrent"
  ${If} $0 == "${RECORD_EXACT}"
    !insertmacro RestoreDesktopValue "SCRNSAVE.EXE" "PreviousScreenSaver"
    !insertmacro RestoreDesktopValue "ScreenSaveActive" "PreviousScreenSaveActive"
  ${ElseIf} $0 == "1"
    !insertmacro RestoreDesktopValue "SCRNSAVE.EXE" "PreviousScreenSaver"
    ClearErrors
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "PreviousScreenSaveActive"
    ${IfNot} ${Errors}
      WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" $1
    ${EndIf}
  ${Else}
    Return
  ${EndIf}
  ReadRegStr $1 HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
  ${If} $1 == "1"
    System::Call 'user32::SystemParametersInfo(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, i ${SPIF_SENDCHANGE})'
  ${Else}
    System::Call 'user32::SystemParametersInfo(i ${SPI_SETSCREENSAVEACTIVE}, i 0, p 0, i ${SPIF_SENDCHANGE})'
  ${EndIf}
FunctionEnd

Function un.IsKnownSwitch
  StrCpy $R2 0
  StrCmpS $R1 "/S" known
  ${If} $R1 == "/REMOVESETTINGS"
    Goto known
  ${EndIf}
  Return
known:
  StrCpy $R2 1
FunctionEnd

Function un.onInit
  !insertmacro CheckSwitches "un." UnSwitchList
  !insertmacro RequireAdmin
  !insertmacro NativeView
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecSettings}
  ${EndIf}
FunctionEnd

; The confirmation: what goes, what comes back, and the settings' choice.
Function un.ConfirmShow
  !insertmacro MUI_HEADER_TEXT "$(UnConfirmTitle)" "$(UnConfirmSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 48u "$(UnConfirmText)"
  Pop $0
  ${NSD_CreateCheckbox} 0 56u 100% 12u "$(RemoveSettingsText)"
  Pop $RemoveSettingsBox
  ${If} ${SectionIsSelected} ${UnSecSettings}
    ${NSD_Check} $RemoveSettingsBox
  ${EndIf}
  ${NSD_CreateLabel} 12u 70u -12u 20u "$(RemoveSettingsNote)"
  Pop $0
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^UninstallBtn)"
  nsDialogs::Show
FunctionEnd

Function un.ConfirmLeave
  ${NSD_GetState} $RemoveSettingsBox $0
  ${If} $0 == ${BST_CHECKED}
    !insertmacro SelectSection ${UnSecSettings}
  ${Else}
    !insertmacro UnselectSection ${UnSecSettings}
  ${EndIf}
FunctionEnd
