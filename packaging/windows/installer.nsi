; The Windows installer: the program, its tools and guide, a Start-menu
; entry, the .atc association, an uninstall entry and an uninstaller.
;
; makensis -DSTAGE=FOLDER -DOUTFILE=SETUP.exe [-DSIGN=COMMAND] installer.nsi
;   STAGE holds ZRV417KLV_UPDATE.exe, mixer-update.exe, atc-tool.exe,
;   README.txt, LICENSE.txt and OFL.txt. SIGN, when given, is run on the
;   uninstaller and on the installer ("%1" is the file).
;
; Per user by default (no administrator: %LOCALAPPDATA%\Programs); with
; /ALLUSERS, run as administrator, into Program Files for every user, with
; an inbound firewall rule for TCP port 54000. /S installs silently; a
; second run upgrades in place.

Unicode true
Target amd64-unicode
ManifestSupportedOS all
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT "ZRV417KLV_UPDATE"
!define DISPLAY_NAME "ZRV Firmware Downloader"
!define VERSION "1.0"
!define PROGID "ZRV417KLV_UPDATE.Archive"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define FIREWALL_RULE "${DISPLAY_NAME} (TCP 54000)"
!define FIREWALL_RULE_TOOL "${DISPLAY_NAME}, mixer-update (TCP 54000)"
; The single-instance lock that the running program holds.
!define RUNNING_LOCK "juceAppLock_${PRODUCT}"

!ifndef STAGE
  !error "STAGE (the folder with the files to install) is not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "${PRODUCT}-win64-setup.exe"
!endif

!ifdef SIGN
  !uninstfinalize `${SIGN}`
  !finalize `${SIGN}`
!endif

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

Name "${DISPLAY_NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${DISPLAY_NAME} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "${DISPLAY_NAME}"
VIAddVersionKey "FileDescription" "${DISPLAY_NAME} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "GNU General Public License, version 3 or later"

!define MUI_ICON "${STAGE}\setup.ico"
!define MUI_UNICON "${STAGE}\setup.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PRODUCT}.exe"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var AllUsers

; --- shared by the installer and the uninstaller ------------------------------

; Sets $R9 to 1 when the window runs (it holds its single-instance lock) or
; a program of INSTDIR cannot be opened for writing (Windows keeps a running
; program's file so), else to 0.
!macro DEFINE_IS_RUNNING un
Function ${un}IsRunning
  StrCpy $R9 0
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Global\${RUNNING_LOCK}") p .r0'
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
    StrCpy $R9 1
  ${EndIf}
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Local\${RUNNING_LOCK}") p .r0'
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
    StrCpy $R9 1
  ${EndIf}
  !insertmacro IS_IN_USE "$INSTDIR\${PRODUCT}.exe"
  !insertmacro IS_IN_USE "$INSTDIR\mixer-update.exe"
  !insertmacro IS_IN_USE "$INSTDIR\atc-tool.exe"
FunctionEnd
!macroend

!macro IS_IN_USE file
  ${If} ${FileExists} "${file}"
    ClearErrors
    FileOpen $1 "${file}" a
    ${If} ${Errors}
      StrCpy $R9 1
    ${Else}
      FileClose $1
    ${EndIf}
  ${EndIf}
!macroend

!insertmacro DEFINE_IS_RUNNING ""
!insertmacro DEFINE_IS_RUNNING "un."

; The registry and folders of the chosen install: all users or this user.
!macro USE_CONTEXT
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
!macroend

; --- installer ----------------------------------------------------------------

Function .onInit
  StrCpy $AllUsers 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}

  ${If} $AllUsers == 1
    UserInfo::GetAccountType
    Pop $R1
    ${If} $R1 != "Admin"
      MessageBox MB_ICONSTOP "An install for all users needs an administrator: start the setup with $\"Run as administrator$\"." /SD IDOK
      SetErrorLevel 740
      Quit
    ${EndIf}
    StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
  ${EndIf}
  !insertmacro USE_CONTEXT

  ; A second run upgrades the install in place, wherever it went (unless /D
  ; names another folder).
  ReadRegStr $R1 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R1 != ""
  ${AndIf} ${FileExists} "$R1\${PRODUCT}.exe"
    StrCpy $INSTDIR $R1
  ${EndIf}
FunctionEnd

Section "Install"
  !insertmacro USE_CONTEXT
  Call IsRunning
  ${If} $R9 == 1
    MessageBox MB_ICONSTOP "${DISPLAY_NAME} is running. Close it, then start the setup again." /SD IDOK
    SetErrorLevel 3
    Abort
  ${EndIf}

  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "${STAGE}\${PRODUCT}.exe"
  File "${STAGE}\mixer-update.exe"
  File "${STAGE}\atc-tool.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\OFL.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${DISPLAY_NAME}.lnk" "$INSTDIR\${PRODUCT}.exe" "" "$INSTDIR\${PRODUCT}.exe" 0

  ; .atc files open with the program ("Open with" offers it too).
  WriteRegStr SHCTX "Software\Classes\.atc" "" "${PROGID}"
  WriteRegStr SHCTX "Software\Classes\.atc\OpenWithProgids" "${PROGID}" ""
  WriteRegStr SHCTX "Software\Classes\${PROGID}" "" "ZRV-417KLV firmware archive"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\${PRODUCT}.exe,0"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\${PRODUCT}.exe" "%1"'
  WriteRegStr SHCTX "Software\Classes\Applications\${PRODUCT}.exe\shell\open\command" "" '"$INSTDIR\${PRODUCT}.exe" "%1"'
  WriteRegStr SHCTX "Software\Classes\Applications\${PRODUCT}.exe\SupportedTypes" ".atc" ""
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  ; Settings > Apps.
  ${If} $AllUsers == 1
    StrCpy $R2 '"$INSTDIR\Uninstall.exe" /ALLUSERS'
  ${Else}
    StrCpy $R2 '"$INSTDIR\Uninstall.exe"'
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${DISPLAY_NAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PRODUCT} developers"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" "$R2"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" "$R2 /S"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $R3 $R4 $R5
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $R3

  ; For every user, the mixer's connection is allowed in, for the window and
  ; for mixer-update. An upgrade replaces the rules rather than adding more.
  ${If} $AllUsers == 1
    nsExec::Exec 'netsh advfirewall firewall delete rule name="${FIREWALL_RULE}"'
    Pop $0
    nsExec::Exec 'netsh advfirewall firewall delete rule name="${FIREWALL_RULE_TOOL}"'
    Pop $0
    nsExec::Exec 'netsh advfirewall firewall add rule name="${FIREWALL_RULE}" dir=in action=allow program="$INSTDIR\${PRODUCT}.exe" protocol=TCP localport=54000 enable=yes'
    Pop $0
    nsExec::Exec 'netsh advfirewall firewall add rule name="${FIREWALL_RULE_TOOL}" dir=in action=allow program="$INSTDIR\mixer-update.exe" protocol=TCP localport=54000 enable=yes'
    Pop $0
  ${EndIf}
SectionEnd

; --- uninstaller --------------------------------------------------------------

Function un.onInit
  StrCpy $AllUsers 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  !insertmacro USE_CONTEXT
FunctionEnd

Section "Uninstall"
  !insertmacro USE_CONTEXT
  ; Nothing is removed while the program runs: it stays whole, and a later
  ; uninstall removes all of it.
  Call un.IsRunning
  ${If} $R9 == 1
    MessageBox MB_ICONSTOP "${DISPLAY_NAME} is running. Close it, then uninstall again. Nothing was removed." /SD IDOK
    SetErrorLevel 3
    Abort
  ${EndIf}

  ${If} $AllUsers == 1
    nsExec::Exec 'netsh advfirewall firewall delete rule name="${FIREWALL_RULE}"'
    Pop $0
    nsExec::Exec 'netsh advfirewall firewall delete rule name="${FIREWALL_RULE_TOOL}"'
    Pop $0
  ${EndIf}

  Delete "$SMPROGRAMS\${DISPLAY_NAME}.lnk"

  ; The extension keeps what other programs wrote there.
  ReadRegStr $R1 SHCTX "Software\Classes\.atc" ""
  ${If} $R1 == "${PROGID}"
    DeleteRegValue SHCTX "Software\Classes\.atc" ""
  ${EndIf}
  DeleteRegValue SHCTX "Software\Classes\.atc\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty SHCTX "Software\Classes\.atc\OpenWithProgids"
  DeleteRegKey /ifempty SHCTX "Software\Classes\.atc"
  DeleteRegKey SHCTX "Software\Classes\${PROGID}"
  DeleteRegKey SHCTX "Software\Classes\Applications\${PRODUCT}.exe"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  Delete "$INSTDIR\${PRODUCT}.exe"
  Delete "$INSTDIR\mixer-update.exe"
  Delete "$INSTDIR\atc-tool.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\OFL.txt"
  Delete "$INSTDIR\Uninstall.exe"
  ; What a run that was ended from outside left beside the program; none
  ; runs now, so none of it is in use.
  Delete "$INSTDIR\${PRODUCT}.upd"
  Delete "$INSTDIR\${PRODUCT}.upd.owner"
  RMDir "$INSTDIR"

  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
