#!/usr/bin/env bash
# The installer and Uninst.exe never load a DLL from their own folder or the
# current folder, where anyone can leave one (a Downloads folder, %TEMP%):
#   - their static imports are all DLLs that Windows keeps in its known-DLL
#     list, and their load configuration asks Windows to resolve static
#     imports from the system folder only (read with Debian's python3-pefile);
#   - under Wine, with copies of a marker DLL (tests/dllsearch/planted.dll)
#     under the names of DLLs they or the system's DLLs might load, placed
#     beside the installer, in the current folder, beside Uninst.exe and in the
#     temporary folder its self-removing copy runs from, and native DLLs
#     preferred for those names: no marker after opening and cancelling the
#     wizard, after an installation (Browse opened and cancelled on the way),
#     and after "Uninst.exe /S";
#   - the same copies do load into a naive program that calls LoadLibraryW
#     with bare names, so the markers would show a planted DLL.
# version.dll and shcore.dll are not planted: Wine's own user32 and shell32
# import them and load them from the program's folder while any program that
# imports those two starts, before its first instruction (the script records
# it with naiveload.exe). Windows takes version.dll from the system folder for
# its own DLLs and keeps shcore.dll among its known DLLs from Windows 8.1 on.
# uxtheme.dll is planted: Wine's user32 loads it only with the first window,
# after the programs have restricted their search.
#
# Usage: tests/e2e/dllsearch.sh [build-dir]   (default $BUILD_DIR or build/win32)

set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

BUILD=${1:-${BUILD_DIR:-$E2E_ROOT/build/win32}}
E2E_WIZSPY=$BUILD/gui/wizspy.exe
SETUP=$BUILD/examples/DrawvaneSetup.exe
UNINST=$BUILD/uninstall/Uninst.exe
PLANTED=$BUILD/dllsearch/planted.dll
NAIVE=$BUILD/dllsearch/naiveload.exe
PYTHON=/usr/bin/python3
e2e_require "$E2E_WIZSPY" "$SETUP" "$UNINST" "$PLANTED" "$NAIVE"

# DLLs that Windows 7 and 10 alike load only from the system folder (their
# known-DLL lists; ntdll is mapped into every process first).
KNOWN_DLLS="advapi32 clbcatq comdlg32 difxapi gdi32 imagehlp imm32 kernel32 msctf msvcrt normaliz nsi ntdll
ole32 oleaut32 psapi rpcrt4 sechost setupapi shell32 shlwapi user32 wldap32 ws2_32"

# Names a planted DLL takes: what the programs, the common controls, the theme
# engine, the folder picker and the shell link object load on Windows or
# under Wine, and DLLs that are often planted against installers.
PLANTED_NAMES="uxtheme msimg32 dwmapi cryptbase riched20 msftedit comctl32 actxprxy propsys profapi userenv
ntmarta secur32 sspicli cryptsp bcrypt rsaenh crypt32 wintrust msasn1 apphelp netapi32 wtsapi32 winmm
oleacc textshaping windowscodecs dwrite explorerframe linkinfo ntshrui mpr cfgmgr32 devobj powrprof
uiautomationcore duser dui70 edputil urlmon iertutil dbghelp winsta usp10 cscapi srvcli"

# --- the import tables and the load configuration -----------------------------

# pe_report <exe>: "imports a b c" and "loadflags <n>" lines, read with
# Debian's python3-pefile independently of the build's own tools.
pe_report() {
  "$PYTHON" - "$1" <<'EOF'
import sys
import pefile

pe = pefile.PE(sys.argv[1])
names = sorted(entry.dll.decode().lower().removesuffix(".dll") for entry in pe.DIRECTORY_ENTRY_IMPORT)
print("imports", " ".join(names))
delay = getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])
print("delayed", " ".join(sorted(entry.dll.decode().lower() for entry in delay)))
config = getattr(pe, "DIRECTORY_ENTRY_LOAD_CONFIG", None)
# pefile names the 32-bit structure's DependentLoadFlags field Reserved1.
print("loadflags", hex(config.struct.Reserved1) if config else "none")
print("configsize", config.struct.Size if config else 0,
      pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG"]].Size)
print("checksum", "valid" if pe.verify_checksum() else "wrong")
EOF
}

# The words of $2 that are not in the list $1.
outside() {
  local word
  for word in $2; do [[ " $(echo $1) " == *" $word "* ]] || printf '%s ' "$word"; done
}

# check_image <name> <exe> [DLLs it must load only when first needed]
check_image() {
  local name=$1 report
  report=$(pe_report "$2")
  echo "$report" | sed "s/^/  $name: /"
  local imports
  imports=$(sed -n 's/^imports //p' <<<"$report")
  check_eq "$name: static imports are all known DLLs" "" "$(outside "$KNOWN_DLLS" "$imports")"
  [ -z "${3:-}" ] ||
    check_eq "$name: $3 loaded when first needed, not imported" "$3" "$(echo $(outside "$imports" "$3"))"
  check_eq "$name: no delay-loaded imports" "" "$(sed -n 's/^delayed *//p' <<<"$report")"
  check_eq "$name: dependent loads from the system folder only" "0x800" "$(sed -n 's/^loadflags //p' <<<"$report")"
  check_eq "$name: load configuration of 64 bytes, so sized in its directory" "64 64" \
    "$(sed -n 's/^configsize //p' <<<"$report")"
  check_eq "$name: checksum still right" valid "$(sed -n 's/^checksum //p' <<<"$report")"
}

# The shipped 32-bit programs, also where BUILD is the x64 build.
echo "== import tables"
if e2e_build_is_x64; then
  check_image DrawvaneSetup.exe "$E2E_ROOT/build/win32/examples/DrawvaneSetup.exe" shell32
  check_image Uninst.exe "$E2E_ROOT/build/win32/uninstall/Uninst.exe"
  # What runs under Wine below depends on that load configuration, which
  # the x64 build does not carry.
  echo "SKIP planted DLLs under Wine: the x64 build has no load configuration; run on a machine with 32-bit Wine"
  e2e_skipped=$((e2e_skipped + 1))
  e2e_summary
  exit
fi
check_image DrawvaneSetup.exe "$SETUP" shell32
check_image Uninst.exe "$UNINST"

# --- under Wine ----------------------------------------------------------------

e2e_init dllsearch || { echo "0 passed, 1 failed"; exit 1; }
wine_set_version win7
MARKERS=$E2E_TMP/markers
mkdir -p "$MARKERS"
export PLANTED_DLL_MARKERS
PLANTED_DLL_MARKERS=$(win_path "$MARKERS")
# A program that loads a planted copy by mistake may crash on a missing
# export; it then ends instead of waiting in Wine's debugger.
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winedbg.exe=d;$(echo $PLANTED_NAMES | tr ' ' ',')=n,b"
export WINEDLLOVERRIDES

# plant <folder>: a copy of the marker DLL under every name.
plant() {
  local name
  mkdir -p "$1"
  for name in $PLANTED_NAMES; do cp "$PLANTED" "$1/$name.dll"; done
}

# Which DLLs wrote markers since the last call, as "dll<-program" words
# (nothing when none did); the markers are cleared.
loaded_markers() {
  local marker dll program
  for marker in "$MARKERS"/*.txt; do
    [ -f "$marker" ] || continue
    dll=$(sed -n 1p "$marker" | tr -d '\r')
    program=$(sed -n 2p "$marker" | tr -d '\r')
    printf '%s<-%s ' "${dll##*\\}" "${program##*\\}"
    rm -f "$marker"
  done
}

downloads=$E2E_TMP/Downloads
workdir=$E2E_TMP/workdir
plant "$downloads"
plant "$workdir"
cp "$SETUP" "$NAIVE" "$downloads/"
E2E_SETUP=$downloads/DrawvaneSetup.exe

echo "== a naive program finds every planted copy"
e2e_restart_wine
naive_out=$(cd "$downloads" && wine ./naiveload.exe $PLANTED_NAMES 2>/dev/null | tr -d '\r')
not_loaded=$(grep -v ' loaded$' <<<"$naive_out" | tr '\n' ' ')
check_eq "naive program: every name loads" "" "$not_loaded"
markers=$(loaded_markers)
missing=""
for name in $PLANTED_NAMES; do [[ " $markers" == *" $name.dll<-naiveload.exe "* ]] || missing="$missing$name "; done
check_eq "naive program: a marker for every name" "" "$missing"

# Not a check, a record of the Wine behaviour that leaves two names out.
wine_startup=$E2E_TMP/wine-startup
mkdir -p "$wine_startup"
cp "$NAIVE" "$wine_startup/"
for name in version shcore; do cp "$PLANTED" "$wine_startup/$name.dll"; done
(cd "$wine_startup" && WINEDLLOVERRIDES="$WINEDLLOVERRIDES;version,shcore=n,b" wine ./naiveload.exe >/dev/null 2>&1)
e2e_log "  (Wine, starting a program that imports user32 and shell32 and loads nothing: $(loaded_markers))"

echo "== the wizard, opened and cancelled"
e2e_restart_wine
cd "$workdir" || exit 1
start_setup en
check "wizard: window appears" spy 20000
click_control btnClose
check_eq "wizard: exit code after Cancel" 0 "$(wait_exit)"
wineserver -w
check_eq "wizard: no planted DLL loaded" "" "$(loaded_markers)"

echo "== an installation"
e2e_restart_wine
start_setup en
check "install: window appears" spy 20000
press_next
check "install: licence page" wait_for pnlStep2 shown 1
press_next
check "install: destination page" wait_for pnlStep3 shown 1
click_control btnBrowse
check "install: folder picker opens" spy_box
key Escape
sleep 1
install_to "" install
finish_setup 0 install
wineserver -w
check_eq "install: no planted DLL loaded" "" "$(loaded_markers)"

echo "== Uninst.exe /S, from the install folder and as its copy in %TEMP%"
install_dir=$(unix_path 'C:\Program Files\Corvenna Soft\Drawvane')
temp_dir=$(user_folder Temp)
check "uninstall: installed" test -f "$install_dir/Uninst.exe"
plant "$install_dir"
plant "$temp_dir"
e2e_restart_wine
cd "$install_dir" || exit 1
out=$(wine 'C:\Program Files\Corvenna Soft\Drawvane\Uninst.exe' /S 2>/dev/null)
rc=$?
cd "$E2E_ROOT" || exit 1
for _ in $(seq 100); do [ -e "$install_dir/Uninst.exe" ] || break; sleep 0.1; done
wineserver -w
echo "$out" | sed 's/^/  | /'
check_eq "uninstall: exit code" 0 "$rc"
check "uninstall: the planted copies stay, as files of the user" grep -qF 'C:\Program Files\Corvenna Soft\Drawvane' <<<"$out"
check "uninstall: Uninst.exe and its copy are gone" test ! -e "$install_dir/Uninst.exe"
check_eq "uninstall: no planted DLL loaded" "" "$(loaded_markers)"

e2e_summary
