; The per-user installer of Vantrel for 64-bit Windows: no administrator prompt.
; Made by the build's "installer" target (cmake/WindowsProgram.cmake), which defines
; VERSION, VERSION_QUAD, STAGE (the staged program folder and its uninstall list),
; SOURCE (the checkout, for the demo panels and the icon) and OUTFILE.
;
; Silent use:  Vantrel-<version>-setup.exe /S [/LOGIN] [/D=<folder>]   and   Uninstall.exe /S
; (/LOGIN chooses "Start Vantrel when I log in", as the Components page does.)
; The data folder (%APPDATA%\Quorvane\Dexalune) belongs to the user: the uninstaller
; never touches it, and the demo panels never overwrite a file already there.

Unicode true
Target amd64-unicode
; One Qt beside all the programs leaves about 50 MB to pack: solid LZMA makes that about
; 11 MB in half a minute of processor time (zlib: 21 MB in a few seconds).
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrel"
!define SETTINGS_KEY "Software\Quorvane\Vantrel"

Name "Vantrel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Vantrel"
InstallDirRegKey HKCU "${SETTINGS_KEY}" "InstallDir"
BrandingText "Vantrel ${VERSION}"

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey "ProductName" "Vantrel"
VIAddVersionKey "FileDescription" "Vantrel setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "Quorvane"
VIAddVersionKey "LegalCopyright" "Vantrel contributors"

!define MUI_ICON "${SOURCE}/data/windows/vantrel.ico"
!define MUI_UNICON "${SOURCE}/data/windows/vantrel.ico"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Run Vantrel"
!define MUI_FINISHPAGE_RUN_FUNCTION RunVantrel
!define MUI_FINISHPAGE_RUN_NOTCHECKED

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Started in its program folder, as the Start-menu entry starts it: the demo panels' section
; leaves the data folder as the working folder, where its file dialogs would open.
Function RunVantrel
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\Vantrel.exe"'
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Vantrel program" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/files/*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateDirectory "$SMPROGRAMS\Vantrel"
  CreateShortcut "$SMPROGRAMS\Vantrel\Vantrel.lnk" "$INSTDIR\Vantrel.exe"
  CreateShortcut "$SMPROGRAMS\Vantrel\Uninstall Vantrel.lnk" "$INSTDIR\Uninstall.exe"

  WriteRegStr HKCU "${SETTINGS_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Vantrel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Quorvane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Vantrel.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  ; The size the list of installed programs shows, in KB.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The demo's panels and settings go into the data folder only where nothing is there yet.
Section "Demo panels" SecDemo
  SetOutPath "$APPDATA\Quorvane\Dexalune"
  SetOverwrite off
  File /r "${SOURCE}/demo/Quorvane/Dexalune/*.*"
  SetOverwrite on
SectionEnd

; The same entry as the program's "Start Vantrel when I log in": the user's Run key.
Section /o "Start Vantrel when I log in" SecLogin
  WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "Vantrel" '"$INSTDIR\Vantrel.exe"'
SectionEnd

; After the sections, whose numbers it uses.
Function .onInit
  SetShellVarContext current
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/LOGIN" $1
  ${IfNot} ${Errors}
    SectionGetFlags ${SecLogin} $2
    IntOp $2 $2 | ${SF_SELECTED}
    SectionSetFlags ${SecLogin} $2
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ; Exactly the files the installer put there; a folder the user chose keeps anything else.
  !include "${STAGE}/uninstall-files.nsh"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\Vantrel\Vantrel.lnk"
  Delete "$SMPROGRAMS\Vantrel\Uninstall Vantrel.lnk"
  RMDir "$SMPROGRAMS\Vantrel"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The start at login, when it starts this program.
  ReadRegStr $0 HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "Vantrel"
  StrCpy $1 $0 1
  ${If} $1 == '"'
    StrLen $2 "$INSTDIR\Vantrel.exe"
    StrCpy $1 $0 $2 1
    ${If} $1 == "$INSTDIR\Vantrel.exe"
      DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "Vantrel"
    ${EndIf}
  ${EndIf}
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  ; The data folder, %APPDATA%\Quorvane\Dexalune, stays: it holds the user's panels.
SectionEnd
