// The WebAssembly module under mutated images: every call of every command
// must return (a trap throws a WebAssembly.RuntimeError) with a well-formed
// answer; each mutant is compared with its seed too.
//
//   node web/test/wasm_fuzz.mjs WEB_DIR ROUNDS IMAGE...
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [webDir, rounds, ...images] = process.argv.slice(2);
const { loadVrxFile } = await import(pathToFileURL(resolve(webDir, "vrxfile.js")));
const vrx = await loadVrxFile(readFileSync(join(webDir, "vrxfile.wasm")));
const seeds = images.map((p) => new Uint8Array(readFileSync(p)));

// A fixed-seed generator: a failure is found again by running again.
let state = 0x2545f491;
function random(n) {
  state ^= state << 13; state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5; state >>>= 0;
  return state % n;
}

// The image's pointers and length byte are where parsers go wrong: most
// mutations hit the first 0x600 bytes.
function mutate(seed) {
  let bytes = seed.slice();
  const kind = random(4);
  if (kind === 0) bytes = bytes.slice(0, random(bytes.length + 1));
  const changes = 1 + random(8);
  for (let i = 0; i < changes && bytes.length > 0; i++) {
    const at = random(2) ? random(Math.min(bytes.length, 0x600)) : random(bytes.length);
    bytes[at] = kind === 1 ? 0xff : kind === 2 ? 0 : random(256);
  }
  return bytes;
}

const problems = [];
function wellFormed(what, r, statuses) {
  if (!statuses.includes(r.status)) problems.push(`${what}: status ${r.status}`);
  if (r.status === 0 && !r.text) problems.push(`${what}: success without a text`);
  if (r.status !== 0 && !r.error.trim()) problems.push(`${what}: failure without a text`);
  if (r.json) {
    try { JSON.parse(r.json); } catch (e) { problems.push(`${what}: JSON: ${e.message}`); }
  }
}

const edits = [[], ["--part-number", "113-7A100-202"], ["--header-word-28", "0x1234"],
               ["--tv-standard", "0x01", "--multimedia", "00 11 22 33 44 55 66 77 88 99 AA BB"],
               ["--apply-registers", "2", "--register", "reg-0x154=0x31601100"]];
const now = new Date(2026, 0, 5, 10, 30);
let calls = 0;
for (let round = 0; round < Number(rounds); round++) {
  const seed = seeds[round % seeds.length];
  const bytes = mutate(seed);
  const what = `round ${round}`;
  try {
    wellFormed(`${what} info`, vrx.info(bytes, "f.rom"), [0, 1]);
    wellFormed(`${what} tables`, vrx.tables(bytes, "f.rom"), [0, 1]);
    const map = vrx.map(bytes, "f.rom");
    wellFormed(`${what} map`, map, [0, 1]);
    const svg = new TextDecoder().decode(map.bytes);
    if (map.status === 0 && !(svg.startsWith("<?xml") && svg.endsWith("</svg>\n")))
      problems.push(`${what} map: the SVG is cut`);
    const edit = vrx.edit(bytes, "f.rom", "g.rom", edits[round % edits.length], now);
    wellFormed(`${what} edit`, edit, [0, 1]);
    if (edit.status === 0 && edit.bytes.length !== bytes[2] * 512)
      problems.push(`${what} edit: ${edit.bytes.length} bytes for an image of ${bytes[2] * 512}`);
    // A comparison of the mutant with its seed: 0 exactly when no byte
    // changed (a mutation may write a byte's own value), else 1.
    const diff = vrx.diff(seed, "a.rom", bytes, "f.rom");
    const same = bytes.length === seed.length && bytes.every((b, i) => b === seed[i]);
    if (diff.status !== (same ? 0 : 1)) problems.push(`${what} diff: status ${diff.status}, the bytes ${same ? "same" : "not"}`);
    if (!diff.text) problems.push(`${what} diff: no text`);
    try { JSON.parse(diff.json); } catch (e) { problems.push(`${what} diff: JSON: ${e.message}`); }
    calls += 5;
  } catch (e) {
    problems.push(`${what}: ${e.constructor.name}: ${e.message}`);
  }
  if (problems.length > 10) break;
}
for (const p of problems) console.log("FAIL " + p);
console.log(`${calls} calls on ${rounds} mutated images`);
console.log(`fuzz: ${problems.length === 0 ? 1 : 0} passed, ${problems.length === 0 ? 0 : 1} failed`);
process.exit(problems.length === 0 ? 0 : 1);
