; Brevin's Windows installer, made by scripts/package-windows.sh from the tree that
; "cmake --install" stages (cmake/Install.cmake):
;   makensis -DVERSION=x.y.z -DSTAGE=<staged tree> -DOUTFILE=<setup.exe> installer.nsi
; For all users: the VST3 bundle in %CommonProgramFiles%\VST3, the programs, licence, manual and
; uninstaller in %ProgramFiles%\Marrowby Audio\Brevin, the factory presets in
; %ProgramData%\VST3 Presets\Marrowby Audio\Brevin and a Start-menu entry. /S installs silently.
;
; The installer is a 64-bit program itself, as Brevin is: 32-bit Windows will not start it ("not
; a valid Win32 application", or ERROR_BAD_EXE_FORMAT to a script), so it needs no check of its
; own, and it sees the 64-bit registry and Program Files without redirection.

Target amd64-unicode

!ifndef VERSION | STAGE | OUTFILE
    !error "define VERSION, STAGE and OUTFILE (scripts/package-windows.sh does)"
!endif

!define PRODUCT "Brevin"
!define COMPANY "Marrowby Audio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define BUNDLE_DIR "$COMMONFILES64\VST3\${PRODUCT}.vst3"
!define PRESET_DIR "$APPDATA\VST3 Presets\${COMPANY}\${PRODUCT}"
!define STAGED_PRESETS "${STAGE}/VST3 Presets/${COMPANY}/${PRODUCT}"

!include MUI2.nsh
!include LogicLib.nsh

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ManifestDPIAware true
SetCompressor /SOLID lzma
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${COMPANY}, GNU GPL version 3"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The factory presets, one "!insertmacro Preset <file name>" line each, for the installer to add
; and the uninstaller to remove by name: a preset the user saved beside them stays.
!tempfile PRESET_LIST
!system `cd "${STAGED_PRESETS}" && ls -1 -- *.vstpreset | sed 's/.*/!insertmacro Preset "&"/' > "${PRESET_LIST}"` = 0

Function .onInit
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetShellVarContext all
FunctionEnd

Section "${PRODUCT}" SecBrevin
    ; An earlier installation goes first, through its own uninstaller, so that no file it had
    ; and this version lacks is left behind where nothing would ever remove it.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\Uninstall.exe"
        ExecWait '"$0\Uninstall.exe" /S _?=$0'
        Delete "$0\Uninstall.exe"
        RMDir "$0"
    ${EndIf}

    SetOutPath "${BUNDLE_DIR}"
    File /r "${STAGE}/VST3/${PRODUCT}.vst3/*"
    ; Explorer shows the bundle's icon (desktop.ini names it) once the folder is a system folder;
    ; the build, made on Linux, cannot carry the attributes.
    ${If} ${FileExists} "${BUNDLE_DIR}\desktop.ini"
        SetFileAttributes "${BUNDLE_DIR}\desktop.ini" SYSTEM|HIDDEN
        SetFileAttributes "${BUNDLE_DIR}" SYSTEM
    ${EndIf}

    SetOutPath "${PRESET_DIR}"
    !macro Preset NAME
        File "${STAGED_PRESETS}/${NAME}"
    !macroend
    !include "${PRESET_LIST}"
    !macroundef Preset

    SetOutPath "$INSTDIR"
    File "${STAGE}/${PRODUCT}.exe"
    File "${STAGE}/brevin-render.exe"
    File "${STAGE}/LICENSE.txt"
    File "${STAGE}/manual.md"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    SectionGetSize ${SecBrevin} $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    ; The bundle folder is Brevin's alone; everywhere else only the files installed go, and a
    ; folder only once it is empty.
    RMDir /r "${BUNDLE_DIR}"

    !macro Preset NAME
        Delete "${PRESET_DIR}\${NAME}"
    !macroend
    !include "${PRESET_LIST}"
    !macroundef Preset
    RMDir "${PRESET_DIR}"
    RMDir "$APPDATA\VST3 Presets\${COMPANY}"

    Delete "$SMPROGRAMS\${PRODUCT}.lnk"

    Delete "$INSTDIR\${PRODUCT}.exe"
    Delete "$INSTDIR\brevin-render.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\manual.md"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${COMPANY}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

!delfile "${PRESET_LIST}"
