#!/usr/bin/env bash
# An x64 product, as a publisher makes it and a user installs it on 64-bit
# Windows:
#   - the installed tool ships the x64 installer and uninstaller; make reads
#     the product program's machine and makes both from them (machine 0x8664
#     as python3-pefile reads it), the manifest says x64; an x86 program
#     gets the 32-bit ones; an Architecture setting the program contradicts
#     stops make, naming its place;
#   - under 64-bit Wine, in a 64-bit prefix: a silent install goes into the
#     native Program Files, registers in the 64-bit registry view only and
#     puts its $System$ member into system32, not syswow64; Uninst.exe /S
#     removes the folder and the entry;
#   - an x86 installation of the same product (Program Files (x86), the
#     32-bit view: laid out here by moving an installation there, since a
#     machine without 32-bit programs cannot run the x86 installer) is
#     replaced by the x64 one: its folder and its entry go;
#   - where the machine runs 32-bit programs, the x86 product's installer in
#     the same 64-bit prefix: Program Files (x86), the 32-bit view, syswow64.
# 64-bit Wine runs the x64 programs on machines with and without 32-bit
# programs alike.
#
# Usage: tests/e2e/x64.sh   (after test.sh or run.sh built the trees)

set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

RELEASE=$E2E_ROOT/build/native-release
BUILD=$E2E_ROOT/build/win64
X86_PROGRAM=$E2E_ROOT/build/win32/examples/Drawvane.exe
e2e_require "$RELEASE/tools/stpack" "$BUILD/app/SetupStub.exe" "$BUILD/uninstall/Uninst.exe" \
  "$BUILD/examples/Drawvane.exe" "$X86_PROGRAM"

work=$(mktemp -d /tmp/corvenna-x64.XXXXXX)
trap 'rm -rf "$work"' EXIT
cmake --install "$RELEASE" --prefix "$work/tool" >/dev/null 2>&1
stpack=$work/tool/bin/stpack
shared=$work/tool/share/corvenna-setup
check "tool: ships the x64 installer and uninstaller" test -f "$shared/x64/SetupStub.exe" -a -f "$shared/x64/Uninst.exe"

machine() {  # <program>: its COFF machine, as pefile reads it
  /usr/bin/python3 -c 'import pefile, sys; print(hex(pefile.PE(sys.argv[1], fast_load=True).FILE_HEADER.Machine))' \
    "$1" 2>/dev/null
}
check_eq "tool: the x64 stub is an x64 program" 0x8664 "$(machine "$shared/x64/SetupStub.exe")"

# --- making -----------------------------------------------------------------------

cd "$work" || exit 1
"$stpack" init Gauge --publisher "Gauge Works" >/dev/null 2>&1
cp "$BUILD/examples/Drawvane.exe" Gauge/payload/Gauge.exe
printf 'Gauge\r\n' >Gauge/payload/ReadMe.txt
mkdir -p 'Gauge/payload/$System$'
printf 'gauge helper' >'Gauge/payload/$System$/GaugeHelper64.dat'
make_out=$("$stpack" make Gauge 2>&1)
check_eq "make: an x64 product's installer is made" 0 "$?"
check "make: no warning of another architecture" not grep -q 'program, the product' <<<"$make_out"
check_eq "make: the installer is an x64 program" 0x8664 "$(machine GaugeSetup.exe)"
"$stpack" extract GaugeSetup.exe unpacked >/dev/null 2>&1
check_eq "make: so is the Uninst.exe inside" 0x8664 "$(machine unpacked/Uninst.exe)"
"$stpack" manifest GaugeSetup.exe --id Gauge.Gauge --url https://gauge.example/GaugeSetup.exe --license Proprietary \
  --description "Gauge" -o manifests >/dev/null 2>&1
check "manifest: the installer's architecture is x64" grep -rq 'Architecture: x64' manifests

cp -r Gauge Gauge86 && cp "$X86_PROGRAM" Gauge86/payload/Gauge.exe
"$stpack" make Gauge86 -o Gauge86Setup.exe >/dev/null 2>&1
check_eq "make: an x86 product's installer is 32-bit" 0x14c "$(machine Gauge86Setup.exe)"

out=$("$stpack" make Gauge -o Refused.exe --set Architecture=x86 2>&1)
check_eq "make: Architecture = x86 for an x64 program exits 1" 1 "$?"
check_match "make: the message names the setting and the program" \
  '--set Architecture=x86: Architecture is x86, but Gauge.exe is an x64 program' "$out"
printf 'Architecture = x64\n' >>Gauge86/product.ini
line=$(wc -l <Gauge86/product.ini)
out=$("$stpack" make Gauge86 -o Refused.exe 2>&1)
check_match "make: Architecture = x64 for an x86 program names the line" \
  "Gauge86/product.ini:$line: Architecture is x64, but Gauge.exe is an x86 program" "$out"
check "make: nothing left after a refusal" test ! -e Refused.exe -a ! -e Refused.exe.partial
cd "$E2E_ROOT" || exit 1

# --- under 64-bit Wine --------------------------------------------------------------

e2e_init x64 || { e2e_fail "Wine machine"; e2e_summary; exit 1; }
trap 'e2e_cleanup; rm -rf "$work"' EXIT

run_silently() {  # <installer or uninstaller> [arguments...]: its exit code
  wine "$@" >/dev/null 2>&1
  local rc=$?
  wineserver -w
  echo "$rc"
}
native_dir='C:\Program Files\Gauge Works\Gauge'
x86_dir='C:\Program Files (x86)\Gauge Works\Gauge'
KEY_64="$UNINSTALL_KEY\\Gauge"
KEY_32='HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Gauge'
key_exists() { wine reg query "$1" >/dev/null 2>&1; }

check_eq "install: exit code 0" 0 "$(run_silently "$work/GaugeSetup.exe" /S)"
check "install: into the native Program Files" test -f "$(unix_path "$native_dir")/Gauge.exe"
check "install: nothing in Program Files (x86)" test ! -e "$(unix_path "$x86_dir")"
check "install: registered in the 64-bit view" key_exists "$KEY_64"
check "install: not in the 32-bit view" not key_exists "$KEY_32"
check "install: the \$System\$ member in system32" test -f "$WINEPREFIX/drive_c/windows/system32/GaugeHelper64.dat"
check "install: not in syswow64" test ! -e "$WINEPREFIX/drive_c/windows/syswow64/GaugeHelper64.dat"
check_eq "uninstall: exit code 0" 0 "$(run_silently "$(unix_path "$native_dir")/Uninst.exe" /S)"
check "uninstall: the folder is gone" test ! -e "$(unix_path "$native_dir")"
check "uninstall: the entry is gone" not key_exists "$KEY_64"

# An x86 installation: the product in Program Files (x86), its entry in the
# 32-bit view.
lay_out_x86_installation() {  # <tag>
  check_eq "$1: installed there" 0 "$(run_silently "$work/GaugeSetup.exe" /S "/D=$x86_dir")"
  wine regedit /E "$(win_path "$work")\\entry.reg" "$KEY_64" >/dev/null 2>&1
  iconv -f UTF-16 -t UTF-8 "$work/entry.reg" |
    sed 's/\\SOFTWARE\\Microsoft\\Windows/\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows/' |
    iconv -f UTF-8 -t UTF-16 >"$work/entry32.reg"
  wine regedit /S "$(win_path "$work")\\entry32.reg" >/dev/null 2>&1
  wine reg delete "$KEY_64" /f >/dev/null 2>&1
  wineserver -w
  check "$1: the entry is in the 32-bit view only" only_in_32bit_view
}
only_in_32bit_view() { key_exists "$KEY_32" && ! key_exists "$KEY_64"; }

# Installed over it into its own folder, the x64 version takes it over: one
# entry, in the 64-bit view.
lay_out_x86_installation "x86 layout"
rc=$(run_silently "$work/GaugeSetup.exe" /S '/LOG=C:\in-place.log' "/D=$x86_dir")
check_eq "x64 into the x86 folder: exit code 0" 0 "$rc"
[ "$rc" = 0 ] || e2e_log "$(tr -d '\r' <"$WINEPREFIX/drive_c/in-place.log" 2>/dev/null)"
check "x64 into the x86 folder: the 32-bit entry is gone" not key_exists "$KEY_32"
check "x64 into the x86 folder: the 64-bit entry is there" key_exists "$KEY_64"
check_eq "x64 into the x86 folder: uninstall exit code 0" 0 "$(run_silently "$(unix_path "$x86_dir")/Uninst.exe" /S)"

# Installed with the folder it proposes, it moves the product.
lay_out_x86_installation "x86 layout again"
check_eq "x64 over x86: exit code 0" 0 "$(run_silently "$work/GaugeSetup.exe" /S)"
check "x64 over x86: installed into the native Program Files" test -f "$(unix_path "$native_dir")/Gauge.exe"
check "x64 over x86: the x86 folder is gone" test ! -e "$(unix_path "$x86_dir")"
check "x64 over x86: the 32-bit entry is gone" not key_exists "$KEY_32"
check "x64 over x86: the 64-bit entry is there" key_exists "$KEY_64"
check_match "x64 over x86: it names the new folder" 'InstallLocation=C:\\Program Files\\Gauge Works\\Gauge' \
  "$(uninstall_values Gauge)"

# The x86 product's installer in this 64-bit prefix, where the machine runs
# 32-bit programs: Program Files (x86), the 32-bit view, syswow64.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  check_eq "x86 product: the x64 one removed first" 0 "$(run_silently "$(unix_path "$native_dir")/Uninst.exe" /S)"
  check_eq "x86 product: exit code 0" 0 "$(run_silently "$work/Gauge86Setup.exe" /S)"
  check "x86 product: into Program Files (x86)" test -f "$(unix_path "$x86_dir")/Gauge.exe"
  check "x86 product: registered in the 32-bit view only" only_in_32bit_view
  check "x86 product: the \$System\$ member in syswow64" \
    test -f "$WINEPREFIX/drive_c/windows/syswow64/GaugeHelper64.dat"
  check_eq "x86 product: uninstall exit code 0" 0 "$(run_silently "$(unix_path "$x86_dir")/Uninst.exe" /S)"
  check "x86 product: its entry is gone" not key_exists "$KEY_32"
else
  echo "SKIP the x86 product in a 64-bit prefix: this machine runs no 32-bit programs (/usr/lib/wine/wine --version fails)"
  e2e_skipped=$((e2e_skipped + 1))
fi

e2e_summary
