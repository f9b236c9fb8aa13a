#!/usr/bin/env bash
# A product for one user (Scope = user), made by the tool and installed
# silently under Wine:
#   - make stamps an "asInvoker" manifest into the installer and the
#     Uninst.exe it packs (read back with python3-pefile), and refuses a
#     $System$ member of such a product, naming it;
#   - the installer proposes %LOCALAPPDATA%\Programs\<company>\<program>,
#     registers under HKEY_CURRENT_USER only, puts the Start menu shortcut in
#     the user's own Programs folder and the desktop shortcut on the user's
#     desktop, and writes nothing under HKEY_LOCAL_MACHINE\Software (an
#     export before and after compared) nor into the system folder;
#   - a second version finds the first through the user's entry and updates
#     it in place;
#   - Uninst.exe /S removes the folder, the user's entry and the shortcuts.
#
# Usage: tests/e2e/peruser.sh [build-dir]   (default $BUILD_DIR or build/win32)

set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

BUILD=${1:-${BUILD_DIR:-$E2E_ROOT/build/win32}}
STPACK=$E2E_ROOT/build/native-release/tools/stpack
e2e_require "$STPACK" "$BUILD/app/SetupStub.exe" "$BUILD/uninstall/Uninst.exe" "$BUILD/examples/Drawvane.exe"

work=$(mktemp -d /tmp/corvenna-peruser.XXXXXX)
trap 'rm -rf "$work"' EXIT

# --- making -----------------------------------------------------------------------

mkdir -p "$work/Notes/payload/docs"
cp "$BUILD/examples/Drawvane.exe" "$work/Notes/payload/Notes.exe"
printf 'Notes\r\n' >"$work/Notes/payload/docs/ReadMe.txt"
product_ini() {  # <version>
  cat <<EOF
ExeName = Notes
Version = $1
ProductNameEn = Pocket Notes
ProductNameZh = 口袋笔记
Freeware = -1
WindowClass = TPocketNotes
WindowTitle = Pocket Notes
CompanyFolder = Pocket Works
PublisherEn = Pocket Works
HomePageEn = https://pocket.example/
Scope = user
EOF
}
product_ini 1.0 >"$work/Notes/product.ini"
made_with=(--stub "$BUILD/app/SetupStub.exe" --uninstaller "$BUILD/uninstall/Uninst.exe")
"$STPACK" make "$work/Notes" -o "$work/NotesSetup.exe" "${made_with[@]}" >/dev/null 2>"$work/make.err"
check "make: the installer of a product for one user" test -f "$work/NotesSetup.exe"
"$STPACK" extract "$work/NotesSetup.exe" "$work/unpacked" >/dev/null 2>&1
manifest_level() {  # <program>: the execution level its manifest asks for
  /usr/bin/python3 - "$1" <<'PY' 2>/dev/null
import re, sys
import pefile
pe = pefile.PE(sys.argv[1])
for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    if kind.id != 24:
        continue
    for name in kind.directory.entries:
        for language in name.directory.entries:
            data = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size).decode("utf-8", "replace")
            found = re.search(r'requestedExecutionLevel level="([^"]+)"', data)
            print(found.group(1) if found else "none")
PY
}
check_eq "make: the installer asks for no administrator rights" asInvoker "$(manifest_level "$work/NotesSetup.exe")"
check_eq "make: nor does its Uninst.exe" asInvoker "$(manifest_level "$work/unpacked/Uninst.exe")"
check "make: the list says the scope" grep -q '^Scope=user' "$work/unpacked/Uninst.lst"

cp -r "$work/Notes" "$work/System" && mkdir -p "$work/System/payload/\$System\$" &&
  printf 'x' >"$work/System/payload/\$System\$/notes.dll"
out=$("$STPACK" make "$work/System" -o "$work/SystemSetup.exe" "${made_with[@]}" 2>&1)
check_eq "make: a system-folder member of such a product exits 1" 1 "$?"
check_match "make: it is named" 'notes.dll: goes into the system folder, which a product for one user' "$out"
check "make: nothing written" test ! -e "$work/SystemSetup.exe"

mkdir -p "$work/v2" && cp -r "$work/Notes" "$work/v2/" && product_ini 1.1 >"$work/v2/Notes/product.ini"
printf 'Notes 1.1\r\n' >"$work/v2/Notes/payload/docs/ReadMe.txt"
"$STPACK" make "$work/v2/Notes" -o "$work/NotesSetup11.exe" "${made_with[@]}" >/dev/null 2>&1

# --- under Wine ---------------------------------------------------------------------

e2e_init peruser || { e2e_fail "Wine machine"; e2e_summary; exit 1; }
trap 'e2e_cleanup; rm -rf "$work"' EXIT

run_silently() {  # <program> [arguments...]: its exit code
  wine "$@" >/dev/null 2>&1
  local rc=$?
  wineserver -w
  echo "$rc"
}
machine_software() {  # what HKEY_LOCAL_MACHINE\Software holds, as regedit exports it
  rm -f "$work/hklm.reg"
  wine regedit /E "$(win_path "$work")\\hklm.reg" 'HKEY_LOCAL_MACHINE\Software' >/dev/null 2>&1
  wineserver -w
  iconv -f UTF-16 -t UTF-8 "$work/hklm.reg" 2>/dev/null | tr -d '\r'
}
system_files() { find "$WINEPREFIX/drive_c/windows" -newer "$work/before" -type f 2>/dev/null | sort; }
user_entry='HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pocket Notes'
machine_entry="$UNINSTALL_KEY\\Pocket Notes"
key_exists() { wine reg query "$1" >/dev/null 2>&1; }
folder=$(user_folder 'AppData/Local/Programs/Pocket Works/Notes')
start_menu_link=$(user_folder 'AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Pocket Works')/'Pocket Notes.lnk'
common_start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Pocket Works"

machine_software >"$work/hklm-before.txt"
check "regedit exports HKEY_LOCAL_MACHINE\\Software" grep -q '^\[HKEY_LOCAL_MACHINE\\Software\\Microsoft' "$work/hklm-before.txt"
touch "$work/before"
sleep 1
check_eq "install: exit code 0" 0 "$(run_silently "$work/NotesSetup.exe" /S)"
check "install: into the user's programs folder" test -f "$folder/Notes.exe" -a -f "$folder/docs/ReadMe.txt"
check "install: the entry under HKEY_CURRENT_USER" key_exists "$user_entry"
check "install: none under HKEY_LOCAL_MACHINE" not key_exists "$machine_entry"
check "install: the Start menu shortcut in the user's Programs" test -f "$start_menu_link"
check "install: none in the all-users Start menu" test ! -e "$common_start_menu"
check "install: the desktop shortcut on the user's desktop" test -f "$(desktop_link 'Pocket Notes')"
machine_software >"$work/hklm-after.txt"
check "install: HKEY_LOCAL_MACHINE\\Software as it was" cmp -s "$work/hklm-before.txt" "$work/hklm-after.txt"
check_eq "install: nothing new in the Windows folder" "" "$(system_files)"

check_eq "update: exit code 0" 0 "$(run_silently "$work/NotesSetup11.exe" /S '/LOG=C:\notes11.log')"
check_eq "update: the new version in the same folder" "Notes 1.1" "$(tr -d '\r' <"$folder/docs/ReadMe.txt")"
check_match "update: found through the user's entry" 'Installed there: version 1\.0 \(HKEY_CURRENT_USER' \
  "$(tr -d '\r' <"$WINEPREFIX/drive_c/notes11.log")"
check_eq "update: the entry names the new version" 1.1 \
  "$(wine reg query "$user_entry" /v DisplayVersion 2>/dev/null | tr -d '\r' | awk '/DisplayVersion/ { print $3 }')"

check_eq "uninstall: exit code 0" 0 "$(run_silently "$folder/Uninst.exe" /S)"
check "uninstall: the folder is gone" test ! -e "$folder"
check "uninstall: the user's entry is gone" not key_exists "$user_entry"
check "uninstall: the Start menu shortcut is gone" test ! -e "$start_menu_link"
check "uninstall: the desktop shortcut is gone" test ! -e "$(desktop_link 'Pocket Notes')"
machine_software >"$work/hklm-after.txt"
check "uninstall: HKEY_LOCAL_MACHINE\\Software as it was" cmp -s "$work/hklm-before.txt" "$work/hklm-after.txt"

e2e_summary
