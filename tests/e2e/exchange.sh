#!/usr/bin/env bash
# Folders exchanged for links *during* a run of the elevated installer, an
# upgrade and the uninstaller, under Wine. A watcher on the Linux side
# (inotify and renameat2(RENAME_EXCHANGE) through ctypes in python3) plays a
# second user who can write the install folder: the moment the installer
# touches a name, it swaps a folder with a symbolic link to a victim folder
# outside. What must hold in every run: nothing outside the install folder is
# written or deleted (the victim folder keeps exactly its files and bytes).
#
# One table of exchanges (which folder, at which moment), each run 3 times:
#   lang-after-first  C:\T\Lang, once its first file is closed: the later
#                     files of that folder must not follow the link
#   samples-created   C:\T\Samples, the moment it is created
#   list-read         an earlier installation in C:\X found through the
#                     uninstall entry: C:\X exchanged once the installer has
#                     read its Uninst.lst, before it removes what the list
#                     names
# and two cases without a race:
#   hkcu-entry        only HKCU names an earlier installation (a folder any
#                     user can make): the elevated installer removes nothing
#   file-link         an installed file replaced by a symbolic link to a
#                     victim file: Uninst.exe /S leaves the victim alone
#
# What Wine can and cannot show: Wine does not stop a Unix process from
# renaming a folder the installer holds open, so the exchange always happens
# here; what the test shows is that the installer's later steps go through
# the handles it opened and not through the names. On Windows the same
# exchange fails outright: the folders are held without delete sharing.
#
# Usage: tests/e2e/exchange.sh [build-dir]   (default $BUILD_DIR or build/win32)

set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

BUILD=${1:-${BUILD_DIR:-$E2E_ROOT/build/win32}}
E2E_WIZSPY=$BUILD/gui/wizspy.exe
E2E_SETUP=$BUILD/examples/DrawvaneSetup.exe
e2e_require "$E2E_WIZSPY" "$E2E_SETUP"
ROUNDS=${EXCHANGE_ROUNDS:-3}

e2e_init exchange || { echo "0 passed, 1 failed"; exit 1; }

drive=$WINEPREFIX/drive_c
victim=$drive/victim
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvenna Drawvane'
user_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvenna Drawvane'

# The watcher: waits for an event on a name in a folder, then exchanges two
# paths once and writes "exchanged" to its report.
cat >"$E2E_TMP/exchange.py" <<'PY'
import ctypes, os, struct, sys, time
watch_dir, event, name, first, second, report = sys.argv[1:7]
libc = ctypes.CDLL("libc.so.6", use_errno=True)
IN_CLOSE_WRITE, IN_CREATE, IN_OPEN, IN_ACCESS = 0x8, 0x100, 0x20, 0x1
masks = {"close": IN_CLOSE_WRITE, "create": IN_CREATE, "open": IN_OPEN | IN_ACCESS}
fd = libc.inotify_init1(0)
if libc.inotify_add_watch(fd, watch_dir.encode(), masks[event]) < 0:
    sys.exit("cannot watch " + watch_dir)
open(report + ".ready", "w").close()
deadline = time.time() + 60
while time.time() < deadline:
    data = os.read(fd, 65536)
    at = 0
    while at < len(data):
        _, mask, _, length = struct.unpack_from("iIII", data, at)
        seen = data[at + 16:at + 16 + length].rstrip(b"\0").decode()
        at += 16 + length
        if seen == name and mask & masks[event]:
            AT_FDCWD, RENAME_EXCHANGE = -100, 2
            rc = libc.renameat2(AT_FDCWD, first.encode(), AT_FDCWD, second.encode(), RENAME_EXCHANGE)
            with open(report, "w") as out:
                out.write("exchanged\n" if rc == 0 else "failed %d\n" % ctypes.get_errno())
            sys.exit(0)
PY

start_watcher() {
  rm -f "$E2E_TMP/watch.txt" "$E2E_TMP/watch.txt.ready"
  python3 "$E2E_TMP/exchange.py" "$@" "$E2E_TMP/watch.txt" &
  WATCHER=$!
  for _ in $(seq 50); do [ -f "$E2E_TMP/watch.txt.ready" ] && break; sleep 0.1; done
}
stop_watcher() { kill "$WATCHER" 2>/dev/null; wait "$WATCHER" 2>/dev/null; }
exchanged() { [ "$(cat "$E2E_TMP/watch.txt" 2>/dev/null)" = exchanged ]; }

# A victim folder with a file under each member name the attacker aims at.
make_victim() {
  rm -rf "$victim"
  mkdir -p "$victim"
  local name
  for name in zh-CN.ini en.ini Sketch.dvn ReadMe.txt victimsys.dll; do printf 'victim %s\n' "$name" >"$victim/$name"; done
  (cd "$victim" && find . -type f -exec md5sum {} + | LC_ALL=C sort) >"$E2E_TMP/victim.sum"
}
victim_intact() {
  local now
  now=$(cd "$victim" && find . -type f -exec md5sum {} + | LC_ALL=C sort)
  [ "$now" = "$(cat "$E2E_TMP/victim.sum")" ] || { e2e_log "  victim folder changed: $now"; return 1; }
  [ -z "$(find "$victim" -mindepth 1 -type d)" ] || { e2e_log "  a folder was made in the victim folder"; return 1; }
}

clean_machine() {
  wine reg delete "$uninstall_key" /f /reg:32 >/dev/null 2>&1
  wine reg delete "$uninstall_key" /f /reg:64 >/dev/null 2>&1
  wine reg delete "$user_key" /f >/dev/null 2>&1
  rm -rf "$drive/T" "$drive/X" "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Corvenna Soft"
  find "$drive/users" -name '*Drawvane*.lnk' -delete 2>/dev/null
}

install_silently() { wine "$E2E_SETUP" /S "/D=$1" >/dev/null 2>&1; }

# The exchange rounds: name | folders made first | watched folder | event |
# name watched | the folder exchanged for the link
cases=(
  "lang-after-first|T/Lang|T/Lang|close|en.ini|T/Lang"
  "samples-created|T|T|create|Samples|T/Samples"
)
for row in "${cases[@]}"; do
  IFS='|' read -r label premade watched event name target <<<"$row"
  held=0 swapped=0
  for round in $(seq "$ROUNDS"); do
    clean_machine
    make_victim
    mkdir -p "$drive/$premade"
    ln -sfn "$victim" "$drive/T/.swap"
    start_watcher "$drive/$watched" "$event" "$name" "$drive/$target" "$drive/T/.swap"
    install_silently 'C:\T'
    code=$?
    stop_watcher
    exchanged && swapped=$((swapped + 1))
    if victim_intact; then held=$((held + 1)); else e2e_log "  $label round $round: exit $code"; fi
  done
  e2e_log "$label: exchanged in $swapped of $ROUNDS runs, victim untouched in $held"
  check "$label: nothing written outside the install folder in $ROUNDS runs" test "$held" = "$ROUNDS"
  check "$label: the exchange happened in at least one run" test "$swapped" -gt 0
done

# An earlier installation elsewhere, found through its HKLM entry: C:\X is
# exchanged for a link to the victim folder once the installer has read its
# list. Nothing outside may go.
held=0 swapped=0
for round in $(seq "$ROUNDS"); do
  clean_machine
  make_victim
  install_silently 'C:\X'
  start_watcher "$drive/X" open Uninst.lst "$drive/X" "$drive/.swapX"
  ln -sfn "$victim" "$drive/.swapX"
  install_silently 'C:\T'
  stop_watcher
  rm -rf "$drive/.swapX"
  exchanged && swapped=$((swapped + 1))
  victim_intact && held=$((held + 1))
done
e2e_log "list-read: exchanged in $swapped of $ROUNDS runs, victim untouched in $held"
check "list-read: nothing outside the earlier folder removed in $ROUNDS runs" test "$held" = "$ROUNDS"

# Only HKCU names an earlier installation, in a folder the user made with a
# list that names a file: the elevated installer removes nothing there.
clean_machine
make_victim
mkdir -p "$drive/X"
printf 'victim\n' >"$drive/X/victimsys.dll"
printf 'Format=1\nProductName.2=Corvenna Drawvane\nFile=victimsys.dll\nFile=Uninst.exe\nFile=Uninst.lst\n' >"$drive/X/Uninst.lst"
cp "$BUILD/uninstall/Uninst.exe" "$drive/X/Uninst.exe" 2>/dev/null || printf 'MZ' >"$drive/X/Uninst.exe"
wine reg add "$user_key" /v InstallLocation /d 'C:\X' /f >/dev/null 2>&1
wine reg add "$user_key" /v DisplayVersion /d 0.1 /f >/dev/null 2>&1
wine reg add "$user_key" /v UninstallString /d '"C:\X\Uninst.exe"' /f >/dev/null 2>&1
wine "$E2E_SETUP" /S '/LOG=C:\hkcu.log' '/D=C:\T' >/dev/null 2>&1
check "hkcu-entry: the folder an HKCU entry names keeps its files" test -f "$drive/X/victimsys.dll"
check "hkcu-entry: the log says why" grep -q "is one any user can write" "$drive/hkcu.log"

# An installed file replaced by a symbolic link to a victim file: the
# uninstaller leaves the victim alone.
clean_machine
make_victim
install_silently 'C:\T'
rm -f "$drive/T/ReadMe.txt"
ln -s "$victim/ReadMe.txt" "$drive/T/ReadMe.txt"
wine 'C:\T\Uninst.exe' /S >/dev/null 2>&1
sleep 2
wineserver -w
check "file-link: the file behind the link keeps its bytes" victim_intact

e2e_summary
