#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Windows release archive of one cross build (made by
# tools/windows_release.sh) as a user gets it: unpacked into a folder
# whose path holds spaces and accented Latin, Greek and Cyrillic letters
# (no one ANSI code page has them all), it holds the files
# docs/windows.md lists; its DLL exports VRX_Diag alone, DLL and program
# import system DLLs only and carry their version resources; and the
# manual's examples, run under Wine from other working directories (with
# Greek and Cyrillic letters in their paths too), pass
# as the test suite checks them on Linux (exit status 0, the sample folder
# unchanged), with vrxflash finding VRXVBIOS.CFG, the sample board and
# VRXVBIOS.DLL next to itself and loading no other DLL of its own.
#   tools/windows_release_test.sh BUILD_DIR OBJDUMP
# For a 32-bit build WINEDLLPATH must point at Wine's 32-bit DLLs (.ci/run).
set -euo pipefail
cd "$(dirname "$0")/.."

build="$(realpath "$1")"
objdump="$2"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
if grep -q '^CMAKE_C_COMPILER_AR:[A-Z]*=.*x86_64' "$build/CMakeCache.txt"; then arch=win64; else arch=win32; fi
name="vrxvbios-$version-$arch"
zip="$build/$name.zip"
[ -f "$zip" ] || { echo "no $zip: run tools/windows_release.sh" >&2; exit 1; }

fail() { echo "$name: $*" >&2; exit 1; }

scratch="$build/release-test"
rm -rf "$scratch"
unpacked="$scratch/Programme für Tests/Dossier é ñ/Φάκελος Папка"
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip")
top="$unpacked/$name"
[ "$(ls "$unpacked")" = "$name" ] || fail "the archive's top folder is not $name alone"

for f in VRXVBIOS.DLL vrxflash.exe VRXVBIOS.CFG vrxflash.html windows.html README.txt LICENSE.txt \
         include/vrxvbios/vrx_diag.h data/boards/st-m25p10.board data/boards/velox.board \
         data/images/sample-7a10.rom data/images/sample-7a10-v2.rom; do
  [ -f "$top/$f" ] || fail "no $f in the archive"
done
grep -q '<h2>EXAMPLES</h2>' "$top/vrxflash.html" || fail "vrxflash.html is not the manual as HTML"
cmp -s LICENSE "$top/LICENSE.txt" || fail "LICENSE.txt is not the LICENSE"

# Exports and imports.
exports="$("$objdump" -p "$top/VRXVBIOS.DLL" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')"
echo "$name: VRXVBIOS.DLL exports: $exports"
[ "$exports" = "VRX_Diag" ] || fail "VRXVBIOS.DLL exports '$exports', not exactly VRX_Diag"
for f in VRXVBIOS.DLL vrxflash.exe; do
  imports="$("$objdump" -p "$top/$f" | awk '/DLL Name:/ {print $3}')"
  echo "$name: $f imports:" $imports
  others="$(grep -viE '^(kernel32|user32|gdi32|advapi32|msvcrt)\.dll$' <<<"$imports" || true)"
  if [ "$f" = vrxflash.exe ]; then others="$(grep -vix 'vrxvbios.dll' <<<"$others" || true)"; fi
  [ -z "$others" ] || fail "$f imports non-system DLLs: $others"
done

# The project's own code loads no DLL (the runtime's one LoadLibrary is
# described in docs/windows.md).
nm="${objdump%objdump}nm"
own="$build/libvrxcore.a
$build/fileapi/libvrxfile.a
$(find "$build/tools/vrxflash" -name '*.obj')"
if xargs -d '\n' "$nm" -u <<<"$own" 2>/dev/null | grep -E '__imp__?LoadLibrary'; then
  fail "the project's code calls LoadLibrary"
fi

# Version resources, read back from the unpacked files.
check_version() {  # file, description
  local info
  info="$(python3 tools/pe_version.py "$top/$1")" || fail "$1 carries no version resource"
  echo "$info" | sed "s/^/$name: $1: /"
  for line in "ProductName: VRXVBIOS" "ProductVersion: $version" "FileVersion: $version" \
              "FixedFileVersion: $version.0" "FileDescription: $2" "OriginalFilename: $1" \
              "LegalCopyright: Copyright (c) 2026 The VRXVBIOS authors" \
              "Comments: SPDX-License-Identifier: MIT"; do
    grep -qxF "$line" <<<"$info" || fail "$1: no '$line' in its version resource"
  done
}
check_version VRXVBIOS.DLL "VRXVBIOS library: reads, inspects and reprograms a VRX adapter's video BIOS"
check_version vrxflash.exe "vrxflash: reads, inspects and reprograms a VRX adapter's video BIOS"

# The manual's examples, read as the test suite reads them, under Wine.
# Wine reads the program's arguments in the locale's encoding.
export LANG=C.UTF-8 WINEDEBUG=-all WINEPREFIX="$scratch/wineprefix"
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
/usr/lib/wine/wineserver -w
bin="$scratch/bin"
mkdir -p "$bin"
printf '#!/bin/sh\nexec /usr/lib/wine/wine64 "%s/vrxflash.exe" "$@"\n' "$top" >"$bin/vrxflash"
chmod +x "$bin/vrxflash"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
samples="$(windows_path "$top/data")"
before="$(cd "$top/data" && find . -type f -exec sha256sum {} + | sort)"

n=0
while IFS= read -r example; do
  n=$((n + 1))
  dir="$scratch/εργασία работа $n"
  mkdir -p "$dir"
  # S holds spaces here: the examples' $S is quoted for the shell.
  quoted="${example//\$S/\"\$S\"}"
  if ! (cd "$dir" && env -u VRXVBIOS_BACKEND -u VRXVBIOS_SIM -u VRXVBIOS_HOME PATH="$bin:$PATH" \
          S="$samples" sh -c "$quoted" </dev/null >out.txt 2>err.txt); then
    cat "$dir/err.txt" >&2
    fail "example failed: $example"
  fi
  # Exit status 0 with nothing printed and nothing written is a program
  # Wine did not start.
  if [ ! -s "$dir/out.txt" ] && [ "$(ls "$dir" | wc -l)" -le 2 ]; then
    fail "example printed and wrote nothing: $example"
  fi
  echo "$name: passed: $example"
done < <(awk '/^## /{ex = ($0 == "## EXAMPLES")} ex && /^    vrxflash /{sub(/^    /, ""); print}' docs/vrxflash.md)
[ "$n" -ge 8 ] || fail "only $n examples found in docs/vrxflash.md"
after="$(cd "$top/data" && find . -type f -exec sha256sum {} + | sort)"
[ "$before" = "$after" ] || fail "the examples changed the sample folder"

# Wine's trace doubles a backslash and writes other letters outside ASCII as
# a backslash and four hex digits.
unescape_wine_text() {
  python3 -c 'import re, sys
for line in sys.stdin:
    print(re.sub(r"\\(\\|[0-9a-fA-F]{4})",
                 lambda m: "\\" if m.group(1) == "\\" else chr(int(m.group(1), 16)), line), end="")'
}

# The configuration, the sample board and the DLL come from beside the
# program, whatever the working directory: list names the file it read,
# and detect with no adapter names the sample board to try. Wine's loader
# trace shows no DLL loaded but Wine's own system DLLs and, from the
# unpacked folder, the program and VRXVBIOS.DLL.
dir="$scratch/ailleurs εκεί там"
mkdir -p "$dir"
cd "$dir"
plain=(env -u VRXVBIOS_BACKEND -u VRXVBIOS_SIM -u VRXVBIOS_HOME "$bin/vrxflash")
folder="$(windows_path "$top")"
out="$("${plain[@]}" list | tr -d '\r')"
grep -qxF "configuration $folder\\VRXVBIOS.CFG" <<<"$out" ||
  fail "list does not read the VRXVBIOS.CFG beside the program: $(head -1 <<<"$out")"
grep -q '^  asic_sf  0x7A10 0xFFF0 VRX-A10-SF$' <<<"$out" || fail "list shows no table of VRXVBIOS.CFG"
if "${plain[@]}" detect >/dev/null 2>err.txt; then fail "detect found an adapter under Wine"; fi
grep -qF "run with --sim $folder\\data\\boards\\st-m25p10.board" <(tr -d '\r' <err.txt) ||
  fail "detect does not name the sample board beside the program: $(cat err.txt)"
WINEDEBUG=+loaddll "${plain[@]}" detect --sim "$samples\\boards\\st-m25p10.board" >out.txt 2>trace.txt ||
  fail "detect on the sample board failed"
grep -q 'ST M25P10' out.txt || fail "detect on the sample board found no ST M25P10"
loaded="$(sed -n 's/.*Loaded L"\(.*\)" at [0-9A-Fa-f]*: native$/\1/p' trace.txt | unescape_wine_text | sort -fu)"
expected="$(printf '%s\n' "$folder\\VRXVBIOS.dll" "$folder\\vrxflash.exe" | sort -f)"
[ "${loaded,,}" = "${expected,,}" ] || fail "vrxflash loaded other DLLs of its own: $loaded"
/usr/lib/wine/wineserver -k || true
echo "$name: $n examples passed from $(windows_path "$unpacked")"
