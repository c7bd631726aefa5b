#!/usr/bin/env bash
# The web page: its packages (bsdextrautils for the test's hexdump), the
# WebAssembly module and the page in build-wasm/web, then the module under a
# few thousand mutated images in Node and the page side by side with
# vrxflash in a headless Chromium and a headless Firefox. Needs the native build (build/vrxflash) of
# tools/demo.sh; the package is made again from it, with the one-file page
# (build-wasm/web/vrxfile.html), and the test opens that page as the package
# installs it. Each browser's log and screenshots (every tab at 1280 and at
# 390 px wide) are left in build-wasm/web-test/chromium/ and
# build-wasm/web-test/firefox/.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends \
  clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32 \
  chromium firefox-esr python3 bsdextrautils
# Node and npm: Debian's, unless the machine has its own.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  $sudo apt-get install -y --no-install-recommends nodejs npm
fi

if [ ! -x build/vrxflash ]; then
  echo "build/vrxflash is missing: run tools/demo.sh first" >&2
  exit 1
fi

rm -rf build-wasm
cmake --preset wasm
cmake --build build-wasm
size="$(stat -c %s build-wasm/web/vrxfile.wasm)"
echo "vrxfile.wasm: $size bytes"

out=build-wasm/web-test
mkdir -p "$out/images" "$out/node"
# puppeteer-core drives the system's Chromium and Firefox; it downloads no
# browser.
npm install --prefix "$out/node" --no-audit --no-fund --loglevel=error puppeteer-core@24.9.0

# A cut copy of a sample and a file that is no image, beside the samples.
head -c 20000 data/images/sample-7a10.rom >"$out/images/cut-7a10.rom"
printf 'not a BIOS image\n' >"$out/images/notes.txt"
# A 244 KiB option ROM (a sample's image, then another image's header), larger
# than any flash part but shown, and a 17 MiB file, larger than any expansion
# ROM, that neither shows.
{ cat data/images/sample-7a10.rom; printf '\x55\xaa\x10'
  head -c $((244 * 1024 - $(stat -c %s data/images/sample-7a10.rom) - 3)) /dev/zero | tr '\0' '\377'
} >"$out/images/option-244k.rom"
head -c $((17 * 1024 * 1024)) /dev/zero >"$out/images/huge-17m.rom"
# A name a shell and a page must both quote: a leading -, &, <, " and spaces.
odd="$out/images/-new &<\"copy\" 7a10.rom"
cp data/images/sample-7a10.rom "$odd"
images=(data/images/sample-7a10.rom data/images/sample-7a10-v2.rom data/images/sample-7a20.rom
        "$out/images/cut-7a10.rom" "$out/images/notes.txt" "$out/images/option-244k.rom"
        "$out/images/huge-17m.rom" "$odd")

# The package, now with the one-file page in it, and that page as installed.
rm -f build/vrxvbios_*.deb
(cd build && cpack -G DEB >/dev/null)
deb="$(echo build/vrxvbios_*.deb)"
listing="$(dpkg-deb -c "$deb")"
if ! grep -q ' ./usr/share/vrxvbios/vrxfile.html$' <<<"$listing"; then
  echo "$deb holds no usr/share/vrxvbios/vrxfile.html" >&2
  exit 1
fi
rm -rf "$out/deb"
dpkg-deb -x "$deb" "$out/deb"
one_page="$out/deb/usr/share/vrxvbios/vrxfile.html"

node web/test/wasm_fuzz.mjs build-wasm/web 3000 data/images/*.rom
# The same test in each browser; its log keeps every check, the failures
# and the summary line are shown here.
status=0
for browser in chromium firefox; do
  mkdir -p "$out/$browser"
  node web/test/browser_test.mjs "$browser" build-wasm/web build/vrxflash "$out/node/node_modules" \
    "$out/$browser" "$one_page" "${images[@]}" >"$out/$browser/test.log" 2>&1 || status=1
  grep -v '^ok ' "$out/$browser/test.log" || true
done
exit "$status"
