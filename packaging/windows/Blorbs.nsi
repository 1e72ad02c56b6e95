; The Windows installer: the stand-alone and the renderer in Program Files\Blorbs with a Start-menu
; entry, the VST3 where Windows hosts scan (Common Files\VST3), the factory presets where they look for
; every user (ProgramData\VST3 Presets), the licence; and an uninstaller that removes exactly those.
; scripts/package-windows passes STAGE (the files, laid out as below), OUTFILE and VERSION, and
; writes presets.nsh, the preset files by name.
; A 64-bit installer, as what it installs is: Wine and Windows both run it natively.
Target amd64-unicode
!include "MUI2.nsh"
!include "x64.nsh"

Name "Blorbs ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Blorbs"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
BrandingText "Blorbs ${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Blorbs"
!define PRESETS "$APPDATA\VST3 Presets\vivozuzarodo\Blorbs"
!define VST3 "$COMMONFILES64\VST3\Blorbs.vst3"

!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Blorbs"
    SetOutPath "$INSTDIR"
    File "${STAGE}\Blorbs.exe"
    File "${STAGE}\blorbs-render.exe"
    File "${STAGE}\LICENSE.txt"
    SetOutPath "${VST3}\Contents\x86_64-win"
    File "${STAGE}\Blorbs.vst3\Contents\x86_64-win\Blorbs.vst3"
    SetOutPath "${PRESETS}"
    !include "${STAGE}\presets-install.nsh"
    SetOutPath "$INSTDIR"
    CreateShortcut "$SMPROGRAMS\Blorbs.lnk" "$INSTDIR\Blorbs.exe"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Blorbs"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "vivozuzarodo"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Each file by name and each folder only when it is empty: what else lives beside them stays.
Section "Uninstall"
    Delete "$INSTDIR\Blorbs.exe"
    Delete "$INSTDIR\blorbs-render.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    Delete "${VST3}\Contents\x86_64-win\Blorbs.vst3"
    RMDir "${VST3}\Contents\x86_64-win"
    RMDir "${VST3}\Contents"
    RMDir "${VST3}"
    RMDir "$COMMONFILES64\VST3"
    !include "${STAGE}\presets-uninstall.nsh"
    RMDir "${PRESETS}"
    RMDir "$APPDATA\VST3 Presets\vivozuzarodo"
    RMDir "$APPDATA\VST3 Presets"
    Delete "$SMPROGRAMS\Blorbs.lnk"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
