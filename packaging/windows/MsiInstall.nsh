; The saver installed from one of its Windows Installer packages (either
; kind): the setup program then says so and stops, rather than make a second
; install and a second entry in Add/Remove Programs. Silent, it ends with
; exit status 183 (ERROR_ALREADY_EXISTS), apart from the setup's own 1638 for
; a newer version of itself.
;
;   !include "${__FILEDIR__}/MsiInstall.nsh"
;   Function .onInit
;     !insertmacro RefuseOverMsiInstall
;
; Needs ${TESSELLON_PRODUCT_NAME} (ProductTexts.nsh).

!ifndef TESSELLON_MSI_INSTALL_NSH
!define TESSELLON_MSI_INSTALL_NSH

; The packages' UpgradeCodes, as in make_msi.py.
!define TESSELLON_MSI_UPGRADE_X64 "{12631B0E-8E79-4ED3-AA32-8FA11881CF6D}"
!define TESSELLON_MSI_UPGRADE_X86 "{5E0D7A42-3C1B-4F86-9A7E-2D4B8C6F1A93}"
!define TESSELLON_MSI_INSTALLED_EXIT 183

; $R9 gets the ProductCode of an installed package of that UpgradeCode, or "".
!macro _TessellonFindMsi UPGRADE_CODE
  ; 0: a product found (its code in the buffer); anything else: none.
  System::Call 'msi::MsiEnumRelatedProductsW(w "${UPGRADE_CODE}", i 0, i 0, w .R9) i .R8'
  ${If} $R8 != 0
    StrCpy $R9 ""
  ${EndIf}
!macroend

!macro RefuseOverMsiInstall
  Push $R8
  Push $R9
  !insertmacro _TessellonFindMsi "${TESSELLON_MSI_UPGRADE_X64}"
  ${If} $R9 == ""
    !insertmacro _TessellonFindMsi "${TESSELLON_MSI_UPGRADE_X86}"
  ${EndIf}
  ${If} $R9 != ""
    MessageBox MB_OK|MB_ICONSTOP "${TESSELLON_PRODUCT_NAME} is installed on this computer from its Windows Installer package (MSI).$\r$\n$\r$\nUpdate it with a newer package, or remove it in Settings > Apps before you run this setup program." /SD IDOK
    SetErrorLevel ${TESSELLON_MSI_INSTALLED_EXIT}
    Quit
  ${EndIf}
  Pop $R9
  Pop $R8
!macroend

!endif
