# shellcheck shell=bash disable=SC2154 # sourced by tests/windows/end-to-end.sh --installer
# The installer (dist/ZRV417KLV_UPDATE-win64-setup.exe, made again here from
# the build and signed with a certificate made for the run) in a fresh Wine
# prefix: a silent per-user install (files, Start-menu entry, .atc
# association with "%1", uninstall entry, signed uninstaller), a full update
# by the installed program started through the association with an archive
# from another folder, a second install that upgrades in place, an uninstall
# while the program runs (refused, nothing removed), a silent uninstall that
# leaves nothing, and an all-users install into Program Files and its
# uninstall. With $screenshot_dir set, a picture of the installed program as
# Wine's explorer shows it.

setup_exe=
install_dir=

# wine_reg ARGUMENTS... : `reg` in the prefix, its output through a file
# (Wine's helpers would hold a pipe open for as long as the wineserver lives).
wine_reg()
{
    local out=$work/reg.out
    wine_env "$pc" "$prefix" DISPLAY="$DISPLAY_NAME" wine reg "$@" >"$out" 2>/dev/null </dev/null || { rm -f "$out"; return 1; }
    tr -d '\r' <"$out"
    rm -f "$out"
}

# wine_cmd COMMAND... : cmd.exe in the prefix, its output through a file.
wine_cmd()
{
    local out=$work/cmd.out
    wine_env "$pc" "$prefix" DISPLAY="$DISPLAY_NAME" wine cmd /c "$@" >"$out" 2>/dev/null </dev/null || true
    tr -d '\r' <"$out"
    rm -f "$out"
}

reg_value() # KEY [VALUE] : the data of a value (the default one without VALUE)
{
    local listing
    if [ $# -ge 2 ]; then listing=$(wine_reg query "$1" /v "$2") || return 1
    else listing=$(wine_reg query "$1" /ve) || return 1; fi
    sed -n 's/^ *[^ ]* *REG_[A-Z_]* *//p' <<<"$listing" | head -n 1
}

key_exists() { wine_reg query "$1" >/dev/null; }

# make_signed_installer : the build's programs signed, and an installer made
# from them whose uninstaller is signed too, all with the run's certificate.
make_signed_installer()
{
    local signing=$work/signing password='run password'
    # shellcheck source=tests/windows/test-certificate.sh
    source "$root/tests/windows/test-certificate.sh"
    make_test_certificate "$signing" "$password" || return 1
    local stage=$work/installer-stage
    rm -rf "$stage" && mkdir -p "$stage"
    cp -r "$root/build-windows/package/installer/." "$stage/"
    "$root/scripts/sign-windows.sh" "$signing/signer.pfx" "$password" \
        "$stage/ZRV417KLV_UPDATE.exe" "$stage/mixer-update.exe" "$stage/atc-tool.exe" >/dev/null || return 1
    setup_exe=$work/ZRV417KLV_UPDATE-win64-setup.exe
    makensis -V2 -DSTAGE="$stage" -DOUTFILE="$setup_exe" \
        -DSIGN="$root/scripts/sign-windows.sh $signing/signer.pfx '$password' %1" \
        "$root/packaging/windows/installer.nsi" >"$work/makensis.log" 2>&1 || { cat "$work/makensis.log"; return 1; }
    ca_file=$signing/ca.pem
}

signed_by_run() { osslsigncode verify -CAfile "$ca_file" -in "$1" 2>/dev/null | grep -q '^Signature verification: ok'; }

# run_setup ARGUMENTS... : the installer or uninstaller, its exit status.
run_wine_program()
{
    local status=0
    wine_env "$pc" "$prefix" DISPLAY="$DISPLAY_NAME" "$runner" "$@" >"$work/setup.out" 2>&1 </dev/null || status=$?
    return $status
}

user_home() { echo "$prefix/drive_c/users/$(id -un)"; }
start_menu_entry() { echo "$(user_home)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/ZRV Firmware Downloader.lnk"; }
installed_files=(ZRV417KLV_UPDATE.exe mixer-update.exe atc-tool.exe README.txt LICENSE.txt OFL.txt Uninstall.exe)
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZRV417KLV_UPDATE'

all_installed() { local f; for f in "${installed_files[@]}"; do [ -f "$install_dir/$f" ] || return 1; done; }

run_silent_install()
{
    log "silent per-user install"
    case_failed=0
    install_dir=$(user_home)/AppData/Local/Programs/ZRV417KLV_UPDATE
    local status=0
    run_wine_program "$setup_exe" /S || status=$?
    check "the installer ended with 0 (was $status)" [ "$status" -eq 0 ]
    check "every file is in %LOCALAPPDATA%\\Programs\\ZRV417KLV_UPDATE" all_installed
    check "the installed program is the built one" cmp -s "$install_dir/OFL.txt" "$root/build-windows/package/installer/OFL.txt"
    check "the Start menu has \"ZRV Firmware Downloader\"" [ -f "$(start_menu_entry)" ]
    local command windows_dir
    windows_dir="C:\\users\\$(id -un)\\AppData\\Local\\Programs\\ZRV417KLV_UPDATE"
    command=$(reg_value 'HKCU\Software\Classes\ZRV417KLV_UPDATE.Archive\shell\open\command')
    check "the .atc open command is \"$command\"" [ "$command" = "\"$windows_dir\\ZRV417KLV_UPDATE.exe\" \"%1\"" ]
    check ".atc files are of the program's type" [ "$(reg_value 'HKCU\Software\Classes\.atc')" = ZRV417KLV_UPDATE.Archive ]
    check "the uninstall entry names the program" [ "$(reg_value "$uninstall_key" DisplayName)" = "ZRV Firmware Downloader" ]
    check "the uninstall entry starts the uninstaller" \
        [ "$(reg_value "$uninstall_key" UninstallString)" = "\"$windows_dir\\Uninstall.exe\"" ]
    check "the uninstall entry knows the folder" [ "$(reg_value "$uninstall_key" InstallLocation)" = "$windows_dir" ]
    check "the installed program is signed by the run's certificate" signed_by_run "$install_dir/ZRV417KLV_UPDATE.exe"
    check "mixer-update.exe and atc-tool.exe are signed" \
        eval 'signed_by_run "$install_dir/mixer-update.exe" && signed_by_run "$install_dir/atc-tool.exe"'
    check "the uninstaller the installer wrote is signed" signed_by_run "$install_dir/Uninstall.exe"
    check "the installer is signed" signed_by_run "$setup_exe"
    # Wine's shell exports each Start-menu shortcut it is told of as a desktop
    # entry (into the run's own XDG folders, see end-to-end.sh), with the
    # icon it found through the shortcut: its own reading of the entry.
    local exported=$XDG_DATA_HOME/applications/wine/Programs/ZRV\ Firmware\ Downloader.desktop
    check "Wine's shell reads the Start-menu entry: \"ZRV Firmware Downloader\"" \
        grep -qx 'Name=ZRV Firmware Downloader' "$exported"
    check "and finds the program's icon through it" \
        eval 'ls "$XDG_DATA_HOME"/icons/hicolor/32x32/apps/*ZRV417KLV_UPDATE.0.png >/dev/null 2>&1'
    [ $case_failed -eq 0 ] || { failed+=("silent install"); cat "$work/setup.out"; }
}

# The program as the shell starts it for a double-clicked archive: the
# association's command with the archive's path for "%1".
run_update_through_association()
{
    log "the installed program opens an archive through the association"
    local command folder archive
    command=$(reg_value 'HKCU\Software\Classes\ZRV417KLV_UPDATE.Archive\shell\open\command')
    folder=$(stage association none)
    mkdir -p "$folder/Downloads"
    archive="$folder/Downloads/firmware 2.atc"
    "$host/bin/make-test-archive" "$archive" ZRV417KLV_UPDATE.upd "$folder/image.bin" >/dev/null
    rm -f "$folder/ZRV417KLV_UPDATE.exe"
    local windows_archive="Z:${archive//\//\\}"
    command=${command//%1/$windows_archive}
    # "C:\...\ZRV417KLV_UPDATE.exe" "Z:\...\firmware 2.atc": two quoted words.
    local program argument
    program=$(sed -n 's/^"\([^"]*\)" ".*"$/\1/p' <<<"$command")
    argument=$(sed -n 's/^"[^"]*" "\(.*\)"$/\1/p' <<<"$command")
    program_exe=$program
    program_arguments=("$argument")
    run_update_with_private_file "update through the association" "$folder" "$folder/image.bin"
    check "the program said nothing of the firewall (Wine's answer is unknown)" \
        not trace_has "$trace" '^zrv-trace firewall='
    program_exe='' program_arguments=()
}

run_upgrade_in_place()
{
    log "a second install upgrades in place"
    case_failed=0
    echo "changed" >"$install_dir/README.txt"
    local status=0
    run_wine_program "$setup_exe" /S || status=$?
    check "the second install ended with 0 (was $status)" [ "$status" -eq 0 ]
    check "the guide is the installer's again" cmp -s "$install_dir/README.txt" "$root/build-windows/package/installer/README.txt"
    check "every file is in the same folder" all_installed
    check "one uninstall entry" [ "$(wine_reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' | grep -c 'ZRV417KLV_UPDATE')" -eq 1 ]
    [ $case_failed -eq 0 ] || { failed+=("upgrade in place"); cat "$work/setup.out"; }
}

run_uninstall_while_running()
{
    log "uninstall while the program runs"
    local folder
    folder=$(stage running none)
    program_exe=$install_dir/ZRV417KLV_UPDATE.exe
    start_program "$folder"
    case_failed=0
    wait_for_trace "$trace" '^zrv-trace phase=0 ' || case_failed=1
    local status=0
    # In place (_?=), so that the uninstaller's own end is waited for.
    run_wine_program "$install_dir/Uninstall.exe" /S "_?=C:\\users\\$(id -un)\\AppData\\Local\\Programs\\ZRV417KLV_UPDATE" \
        || status=$?
    check "the uninstaller refused (status $status)" [ "$status" -ne 0 ]
    check "every file is still there" all_installed
    check "the Start-menu entry is still there" [ -f "$(start_menu_entry)" ]
    check "the association is still there" key_exists 'HKCU\Software\Classes\ZRV417KLV_UPDATE.Archive\shell\open\command'
    check "the uninstall entry is still there" key_exists "$uninstall_key"
    end_leftovers
    program_exe=''
    [ $case_failed -eq 0 ] || { failed+=("uninstall while running"); cat "$work/setup.out"; }
}

# wait_until_gone PATH : the uninstaller copies itself away and returns at
# once; its copy removes the folder a moment later.
wait_until_gone()
{
    local waited=0
    while [ -e "$1" ] && [ $waited -lt $((step_timeout * 5)) ]; do sleep 0.2; waited=$((waited + 1)); done
    [ ! -e "$1" ]
}

run_silent_uninstall()
{
    log "silent uninstall"
    case_failed=0
    local status=0
    # A run ended from outside leaves its update file and the record of its
    # owner beside the program; the uninstall takes them too.
    printf 'image' >"$install_dir/ZRV417KLV_UPDATE.upd"
    printf 'another-pc\n1:1\n' >"$install_dir/ZRV417KLV_UPDATE.upd.owner"
    run_wine_program "$install_dir/Uninstall.exe" /S || status=$?
    check "the uninstaller started (status $status)" [ "$status" -eq 0 ]
    check "the program's folder is gone" wait_until_gone "$install_dir"
    check "the Start-menu entry is gone" [ ! -e "$(start_menu_entry)" ]
    check "the program's file type is gone" not key_exists 'HKCU\Software\Classes\ZRV417KLV_UPDATE.Archive'
    check ".atc is no longer registered" not key_exists 'HKCU\Software\Classes\.atc'
    check "the uninstall entry is gone" not key_exists "$uninstall_key"
    [ $case_failed -eq 0 ] || failed+=("silent uninstall")
}

run_all_users_install()
{
    log "all-users install and uninstall"
    case_failed=0
    local folder="$prefix/drive_c/Program Files/ZRV417KLV_UPDATE" status=0
    local key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZRV417KLV_UPDATE'
    run_wine_program "$setup_exe" /S /ALLUSERS || status=$?
    check "the installer ended with 0 (was $status)" [ "$status" -eq 0 ]
    check "the program is in Program Files" [ -f "$folder/ZRV417KLV_UPDATE.exe" ]
    check "the association is the machine's" \
        [ "$(reg_value 'HKLM\Software\Classes\ZRV417KLV_UPDATE.Archive\shell\open\command')" \
          = '"C:\Program Files\ZRV417KLV_UPDATE\ZRV417KLV_UPDATE.exe" "%1"' ]
    # The shell's own view (cmd's assoc reads HKCR). Checked on the machine's
    # association only: Wine's HKCR does not merge the user's
    # HKCU\Software\Classes as Windows does, so a per-user association is
    # invisible to assoc under Wine.
    check "the shell sees the association (assoc)" grep -qx '.atc=ZRV417KLV_UPDATE.Archive' <<<"$(wine_cmd assoc .atc)"
    check "the uninstall entry is the machine's and keeps /ALLUSERS" \
        [ "$(reg_value "$key" UninstallString)" = '"C:\Program Files\ZRV417KLV_UPDATE\Uninstall.exe" /ALLUSERS' ]
    check "nothing went to the user's own registry" not key_exists "$uninstall_key"
    [ -z "${screenshot_dir:-}" ] || installed_program_shot "$screenshot_dir/wine-installed.png" || true
    status=0
    run_wine_program "$folder/Uninstall.exe" /S /ALLUSERS || status=$?
    check "the uninstaller started (status $status)" [ "$status" -eq 0 ]
    check "the folder in Program Files is gone" wait_until_gone "$folder"
    check "the machine's association is gone" not key_exists 'HKLM\Software\Classes\ZRV417KLV_UPDATE.Archive'
    check "the shell no longer knows .atc" not grep -q 'ZRV417KLV_UPDATE' <<<"$(wine_cmd assoc .atc)"
    check "the machine's uninstall entry is gone" not key_exists "$key"
    [ $case_failed -eq 0 ] || { failed+=("all-users install"); cat "$work/setup.out"; }
}

# browser_shot WINDOWS_FOLDER TITLE FILE : Wine's explorer on the folder, its
# window saved to FILE, the explorer then ended.
browser_shot()
{
    wine_env "$pc" "$prefix" DISPLAY="$DISPLAY_NAME" wine explorer.exe "$1" >/dev/null 2>&1 </dev/null &
    local browser=$! window
    started_pids+=("$browser")
    window=$(x timeout 30 xdotool search --sync --onlyvisible --name "^$2\$" 2>/dev/null | head -1)
    sleep 2
    local status=0
    [ -n "$window" ] && x import -window "$window" "$3" || status=1
    kill "$browser" 2>/dev/null || true
    wait "$browser" 2>/dev/null || true
    return $status
}

# Not a test: the installed program as Wine's explorer shows it, saved to
# FILE: the shortcut "ZRV Firmware Downloader" in the Start menu's programs,
# and an archive in a download folder, of the program's type and with its
# icon (the machine's association: Wine's shell does not read the user's own).
installed_program_shot()
{
    local folder=$work/Downloads
    rm -rf "$folder" && mkdir -p "$folder"
    "$host/bin/make-test-archive" --image "$work/shot-image" 20000 >/dev/null
    "$host/bin/make-test-archive" "$folder/fw-1.1.atc" ZRV417KLV_UPDATE.upd "$work/shot-image" >/dev/null
    rm -f "$work/shot-image"
    browser_shot 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs' Programs "$work/shot-programs.png" \
        && browser_shot "Z:${folder//\//\\}" Downloads "$work/shot-downloads.png" \
        && convert "$work/shot-programs.png" "$work/shot-downloads.png" -crop 640x200+0+0 +repage +append \
            -strip -colors 64 "$1" \
        && log "saved ${1#"$root"/}"
}

run_installer_cases()
{
    mkdir -p "$work"
    case_failed=0
    check "a signed installer was made" make_signed_installer
    [ $case_failed -eq 0 ] || { failed+=("making the installer"); return; }
    run_silent_install
    run_update_through_association
    run_upgrade_in_place
    run_uninstall_while_running
    run_silent_uninstall
    run_all_users_install
}
