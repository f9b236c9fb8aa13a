#!/usr/bin/env bash
# `stpack manifest` as a publisher's release pipeline uses it: a product with
# an English and a Chinese name (and a colon and a "#" in its description),
# made with the tool as a publisher gets it, with zlib and with zstd, its
# version passed with --set. For each installer:
#   - the three manifests (and the zh-CN locale) are valid against the Windows
#     package manager's published schemas 1.10.0 (python3-jsonschema and
#     python3-yaml from Debian; ../shared/winget-schemas is test data);
#   - every value matches the installer: the SHA-256 recomputed, the names,
#     publisher, home page and version it carries, the architecture of its PE
#     header, the exit codes the installer documents;
#   - a missing --license or --description stops the command, naming it.
# Under Wine, the switches as the manifest spells them (/S, /LOG="<path>",
# /D=<path>, paths with spaces) install there and log there, and the entry's
# key is the manifest's product code.
#
# Usage: tests/e2e/manifest.sh   (after test.sh or run.sh built the trees;
#        BUILD_DIR names the Windows build, RELEASE the native release tree)

set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

RELEASE=${RELEASE:-$E2E_ROOT/build/native-release}
BUILD=${BUILD_DIR:-$E2E_ROOT/build/win32}
E2E_WIZSPY=$BUILD/gui/wizspy.exe
e2e_require "$RELEASE/tools/stpack"

# The published schemas are test data beside the project (../shared), not
# in it: WINGET_SCHEMAS, else beside this checkout, else beside the
# repository it was cloned from. Without them the schema checks skip and
# every other check still runs.
schemas_folder() {
  local origin candidate
  origin=$(git -C "$E2E_ROOT" config --get remote.origin.url 2>/dev/null)
  for candidate in "${WINGET_SCHEMAS:-}" "$E2E_ROOT/../shared/winget-schemas" \
    ${origin:+"$origin/../shared/winget-schemas"}; do
    [ -n "$candidate" ] && [ -f "$candidate/manifest.installer.1.10.0.json" ] && { echo "$candidate"; return; }
  done
}
SCHEMAS=$(schemas_folder)
if [ -z "$SCHEMAS" ]; then
  echo "SKIP the schema checks: no winget-schemas folder beside the project (set WINGET_SCHEMAS)"
  e2e_skipped=$((e2e_skipped + 1))
fi

work=$(mktemp -d /tmp/corvenna-manifest.XXXXXX)
trap 'rm -rf "$work"' EXIT
cmake --install "$RELEASE" --prefix "$work/tool" >/dev/null 2>&1
stpack=$work/tool/bin/stpack
made_with=()
if e2e_build_is_x64; then
  made_with=(--stub "$BUILD/app/SetupStub.exe" --uninstaller "$BUILD/uninstall/Uninst.exe")
fi
quiet() { "$@" >/dev/null 2>&1; }

cd "$work" || exit 1
quiet "$stpack" init Abacus --publisher 'Abacus Works' --home-page 'https://abacus.example/'
sed -i 's/^ProductNameZh = .*/ProductNameZh = 算盘/; s/^WindowClass =.*/WindowClass = TAbacusMain/' Abacus/product.ini
printf 'MZ abacus\r\n' >Abacus/payload/Abacus.exe
printf 'read me\r\n' >Abacus/payload/ReadMe.txt

# check_manifests <installer> <folder>: the schemas, and every value against
# the installer.
check_manifests() {
  /usr/bin/python3 - "$1" "$2" "$SCHEMAS" "$(uname -m)" <<'EOF'
import hashlib, json, sys
import jsonschema, pefile, yaml

installer, folder, schemas = sys.argv[1], sys.argv[2], sys.argv[3]
def load(name):
    with open(f"{folder}/Abacus.Tools.{name}", encoding="utf-8") as f:
        return yaml.safe_load(f)
def schema(kind):
    with open(f"{schemas}/manifest.{kind}.1.10.0.json", encoding="utf-8") as f:
        return json.load(f)
version, en, zh, inst = load("yaml"), load("locale.en-US.yaml"), load("locale.zh-CN.yaml"), load("installer.yaml")
if schemas:
    for doc, kind in ((version, "version"), (en, "defaultLocale"), (inst, "installer")):
        jsonschema.validate(doc, schema(kind))
        print("valid", kind)
    # The zh-CN locale has no schema of its own here: the default locale's,
    # with its type, checks every field.
    jsonschema.validate(dict(zh, ManifestType="defaultLocale"), schema("defaultLocale"))
    print("valid locale")

pe = pefile.PE(installer)
strings = {}
for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    if kind.id != pefile.RESOURCE_TYPE["RT_STRING"]:
        continue
    for block in kind.directory.entries:
        data = block.directory.entries[0].data.struct
        raw, at = pe.get_data(data.OffsetToData, data.Size), 0
        for index in range(16):
            length = int.from_bytes(raw[at:at + 2], "little")
            strings[(block.id - 1) * 16 + index] = raw[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            at += 2 + 2 * length
machine = {0x14C: "x86", 0x8664: "x64"}[pe.FILE_HEADER.Machine]
with open(installer, "rb") as f:
    sha = hashlib.sha256(f.read()).hexdigest().upper()
checks = {
    "sha256": (inst["Installers"][0]["InstallerSha256"], sha),
    "architecture": (inst["Installers"][0]["Architecture"], machine),
    "scope": ((inst["Scope"], inst.get("ElevationRequirement")),
              ("user", None) if strings.get(1019) == "user" else ("machine", "elevatesSelf")),
    "version": (version["PackageVersion"], strings[1011]),
    "name en": (en["PackageName"], strings[1004]),
    "name zh": (zh["PackageName"], strings[1005]),
    "publisher": (en["Publisher"], strings[1014]),
    "home page": (en["PublisherUrl"], strings[1016]),
    "product code": (inst["ProductCode"], strings[1004]),
    "entries": ([e["DisplayName"] for e in inst["Installers"][0]["AppsAndFeaturesEntries"]], [strings[1004], strings[1005]]),
    "description": (en["ShortDescription"], "Counts: beads #1 and #2"),
    "codes": ({c["InstallerReturnCode"]: c["ReturnResponse"] for c in inst["ExpectedReturnCodes"]},
              {1: "cancelledByUser", 2: "packageInUseByApplication", 3: "fileInUse", 4: "contactSupport",
               5: "invalidParameter", 6: "installInProgress", 7: "downgrade"}),
    "switches": (inst["InstallerSwitches"], {"Silent": "/S", "SilentWithProgress": "/S",
                                             "InstallLocation": "/D=<INSTALLPATH>", "Log": '/LOG="<LOGPATH>"'}),
}
for what, (got, expected) in checks.items():
    print(what, "ok" if got == expected else f"differs: {got!r} against {expected!r}")
EOF
}

# zlib and best for every user; best again for one user (Scope = user).
for codec in zlib best user; do
  tag="$codec"
  scope=(--set Scope=machine)
  [ "$codec" = user ] && scope=(--set Scope=user)
  check "$tag: make with the version from the command line" quiet "$stpack" make Abacus -o "Abacus-$codec.exe" \
    --compression "${codec/user/best}" --set Version=2.5.1 "${scope[@]}" "${made_with[@]}"
  out=$("$stpack" manifest "Abacus-$codec.exe" --id Abacus.Tools --url "https://abacus.example/dl/Abacus Setup.exe" \
    --license Proprietary --description 'Counts: beads #1 and #2' -o "m-$codec" 2>&1)
  check "$tag: manifest writes four files" test "$(ls "m-$codec" | wc -l)" = 4
  report=$(check_manifests "$work/Abacus-$codec.exe" "$work/m-$codec" 2>&1)
  e2e_log "$report"
  [ -z "$SCHEMAS" ] || check_eq "$tag: valid against the four schemas" 4 "$(grep -c '^valid' <<<"$report")"
  check_eq "$tag: every value matches the installer" 0 "$(grep -vc -e '^valid' -e ' ok$' <<<"$report")"
done
check_eq "the version came from --set" 'PackageVersion: "2.5.1"' "$(grep PackageVersion m-zlib/Abacus.Tools.yaml)"

for option in --license --description; do
  args=(--id Abacus.Tools --url https://abacus.example/a.exe)
  [ "$option" = --license ] || args+=(--license MIT)
  [ "$option" = --description ] || args+=(--description 'A tool')
  out=$("$stpack" manifest Abacus-zlib.exe "${args[@]}" -o m-none 2>&1)
  check "without $option: refused" test $? -ne 0
  check "without $option: the option is named" grep -qF -- "needs $option" <<<"$out"
done

# --- under Wine: the switches as the manifest spells them --------------------

cd "$E2E_ROOT" || exit 1
e2e_init manifest || { echo "0 passed, 1 failed"; exit 1; }
trap 'e2e_cleanup; rm -rf "$work"' EXIT
switches=$(/usr/bin/python3 -c '
import sys, yaml
s = yaml.safe_load(open(sys.argv[1], encoding="utf-8"))["InstallerSwitches"]
print(s["Silent"], s["Log"].replace("<LOGPATH>", r"C:\Log Files\abacus setup.log"),
      s["InstallLocation"].replace("<INSTALLPATH>", r"C:\Abacus Home"))' "$work/m-best/Abacus.Tools.installer.yaml")
mkdir -p "$WINEPREFIX/drive_c/Log Files"
printf '%s\n' "$switches" >"$E2E_TMP/switches.txt"
e2e_log "switches: $switches"
watch_run manifest "$work/Abacus-best.exe" "$switches"
check_eq "the switches: exit code" 0 "$(watched_exit manifest)"
check "the switches: installed there" test -f "$WINEPREFIX/drive_c/Abacus Home/Abacus.exe"
check "the switches: logged there" test -s "$WINEPREFIX/drive_c/Log Files/abacus setup.log"
product_code=$(/usr/bin/python3 -c '
import sys, yaml
print(yaml.safe_load(open(sys.argv[1], encoding="utf-8"))["ProductCode"])' "$work/m-best/Abacus.Tools.installer.yaml")
check "the product code is the entry's key" grep -q '^InstallLocation=C:\\Abacus Home' <<<"$(uninstall_values "$product_code")"

e2e_summary
