// The page: open a BIOS file, show what vrxflash shows for it, its map and
// bytes, compare it with another file, edit it and hand back the edited
// copy. Every answer comes from the library's code in vrxfile.wasm; this
// script only moves bytes and texts.
import { loadVrxFile } from "./vrxfile.js";
import { hexDump, hexDumpPieces, hex5, withoutHardwareColumn, damageWarnings, refusal, commandLine, editedName, baseName }
  from "./page-text.js";

const $ = (id) => document.getElementById(id);
const hex4 = (n) => "0x" + n.toString(16).toUpperCase().padStart(4, "0");

let vrx = null;       // the loaded module
let opened = null;    // { name, bytes, initial: { flag: value } | null }
let edited = null;    // { name, bytes }: the last edited copy of `opened`
const urls = {};      // object URLs in use, by their user's id

// A message box beside what it is about; an empty text hides it.
function say(box, text) {
  $(box).textContent = text;
  $(box).hidden = !text;
}

function setStatus(text) { $("status").textContent = text; }

// Each action starts with a clean slate: no message of an earlier one stays.
function newAction() {
  setStatus("");
  for (const box of ["error", "edit-error", "compare-error"]) say(box, "");
}

// In place of replaceChildren(...nodes), which a long list would overflow.
function fill(parent, nodes) {
  const all = document.createDocumentFragment();
  for (const node of nodes) all.append(node);
  parent.replaceChildren(all);
}

function blobUrl(user, bytes, type) {
  if (urls[user]) URL.revokeObjectURL(urls[user]);
  urls[user] = URL.createObjectURL(new Blob([bytes], { type }));
  return urls[user];
}

function offerDownload(link, bytes, type, name) {
  link.href = blobUrl(link.id, bytes, type);
  link.download = name;
}

// ---- the tab list --------------------------------------------------------------

const tabs = () => [...document.querySelectorAll("[role=tab]")];

function showView(name) {
  for (const tab of tabs()) {
    const chosen = tab.dataset.view === name;
    tab.setAttribute("aria-selected", String(chosen));
    tab.tabIndex = chosen ? 0 : -1;
  }
  for (const view of document.querySelectorAll(".view"))
    view.hidden = view.id !== "view-" + name;
}

// Arrow keys, Home and End move between the tabs and show the one reached.
function moveTab(event) {
  const all = tabs();
  const at = all.indexOf(event.target);
  const to = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: all.length - 1 }[event.key];
  if (to === undefined) return;
  event.preventDefault();
  const tab = all[(to + all.length) % all.length];
  showView(tab.dataset.view);
  tab.focus();
}

// ---- opening a file --------------------------------------------------------

// A File's bytes, or null when the file API refuses its size (said in
// `box`, after `what`).
async function readChecked(file, box, what) {
  // The same bound as vrxflash's, asked before a byte is held in memory.
  const refused = vrx.sizeCheck(file.size, file.name);
  if (refused.status !== 0) {
    say(box, `${what}: ${refusal(refused.error)}`);
    return null;
  }
  return new Uint8Array(await file.arrayBuffer());
}

async function openFile(file) {
  if (!vrx) return;
  newAction();
  setStatus(`Reading ${file.name}…`);
  const bytes = await readChecked(file, "error", `${file.name} cannot be shown`);
  if (!bytes) return refuse();
  show(file.name, bytes);
}

// Nothing of a file that cannot be shown; the reason is in the error box.
function refuse() {
  $("views").hidden = true;
  $("warnings").hidden = true;
  opened = null;
  edited = null;
  setStatus("");
}

function show(name, bytes) {
  $("file-name").textContent = name;
  const info = vrx.info(bytes, name);
  const map = vrx.map(bytes, name);
  // A file the map cannot lay out either is no image: nothing to show.
  if (info.status !== 0 && map.status !== 0) {
    say("error", `${name} cannot be shown: ${refusal(info.error)}`);
    return refuse();
  }
  showWarnings(damageWarnings(info.error));
  $("info-text").textContent = info.status === 0 ? info.text
    : `The information cannot be shown: ${refusal(info.error)}`;

  $("info-text").classList.toggle("refused", info.status !== 0);

  const tables = vrx.tables(bytes, name);
  $("tables-text").classList.toggle("refused", tables.status !== 0);
  $("tables-text").textContent = tables.status === 0 ? withoutHardwareColumn(tables.text)
    : `The start-up tables cannot be shown: ${refusal(tables.error)}`;

  opened = { name, bytes, initial: null };
  edited = null;
  showMap(map, name);
  if (info.status === 0)
    opened.initial = initialValues(JSON.parse(info.json), tables.status === 0 ? JSON.parse(tables.json) : null);
  fillForm(opened.initial, tables.status === 0);
  $("edit-result").hidden = true;
  $("compare-result").hidden = true;
  $("compare-edited").disabled = true;
  $("views").hidden = false;
  setStatus(`${name}: ${bytes.length} bytes, read on this machine.`);
}

function showWarnings(lines) {
  const list = $("warnings-list");
  fill(list, lines.map((line) => {
    const item = document.createElement("li");
    item.textContent = line;
    return item;
  }));
  $("warnings").hidden = lines.length === 0;
}

// ---- the map and the bytes behind it ---------------------------------------------

function showMap(map, name) {
  const picture = $("map-picture");
  const rows = $("map-table").tBodies[0];
  $("map-bytes").hidden = true;
  if (map.status !== 0) {
    picture.replaceChildren();
    rows.replaceChildren();
    $("map-text").textContent = "";
    $("map-download").hidden = true;
    say("map-error", `The map cannot be drawn: ${refusal(map.error)}`);
    return;
  }
  say("map-error", "");
  $("map-text").textContent = map.text;
  $("map-download").hidden = false;
  offerDownload($("map-download"), map.bytes, "image/svg+xml", baseName(name) + "-map.svg");
  const { svg, regions } = mapPicture(map.bytes);
  picture.replaceChildren(svg);
  fill(rows, regions.map(regionRow));
}

// vrxflash's SVG, placed in the page so that its regions can be chosen;
// each region's box carries its name, offset and length.
function mapPicture(svgBytes) {
  // The page's policy takes no style attribute, not even in a parsed
  // document: the root's is taken out of the text and set by script.
  const text = new TextDecoder().decode(svgBytes).replace(/^(<svg\b[^>]*?) style="[^"]*"/m, "$1");
  const doc = new DOMParser().parseFromString(text, "image/svg+xml");
  const svg = document.importNode(doc.documentElement, true);
  svg.style.whiteSpace = "pre";
  const regions = [];
  for (const group of svg.querySelectorAll("g.region")) {
    const region = { name: group.getAttribute("data-name"), offset: Number(group.getAttribute("data-offset")),
                     length: Number(group.getAttribute("data-length")) };
    regions.push(region);
    group.setAttribute("tabindex", "0");
    group.setAttribute("role", "button");
    group.setAttribute("aria-label", regionLabel(region));
    choosable(group, () => showRegionBytes(region));
  }
  return { svg, regions };
}

function regionLabel(r) {
  return `${r.name}, ${r.length} bytes from ${hex5(r.offset)}`;
}

function regionRow(region) {
  const row = document.createElement("tr");
  row.dataset.offset = region.offset;
  row.dataset.name = region.name;
  const button = document.createElement("button");
  button.type = "button";
  button.className = "link";
  button.textContent = region.name;
  button.setAttribute("aria-label", regionLabel(region));
  button.addEventListener("click", () => showRegionBytes(region));
  row.append(cell(button), cell(hex5(region.offset)), cell(hex5(region.length)));
  return row;
}

function cell(content) {
  const td = document.createElement("td");
  td.append(content);
  return td;
}

// Click, Enter or Space.
function choosable(element, choose) {
  element.addEventListener("click", choose);
  element.addEventListener("keydown", (e) => {
    if (e.key !== "Enter" && e.key !== " ") return;
    e.preventDefault();
    choose();
  });
}

function showRegionBytes(region) {
  for (const chosen of document.querySelectorAll("#view-map .chosen")) chosen.classList.remove("chosen");
  const same = (e) => Number(e.dataset.offset) === region.offset && e.dataset.name === region.name;
  for (const e of document.querySelectorAll("#map-picture g.region, #map-table tr"))
    if (same(e)) e.classList.add("chosen");
  const shown = bytesTitle(region, opened.bytes.length);
  $("map-bytes-title").textContent = shown.title;
  $("map-bytes-text").textContent = hexDump(opened.bytes, region.offset, region.length);
  $("map-bytes").hidden = false;
  $("map-bytes-title").focus();
}

function bytesTitle(region, fileSize) {
  const end = region.offset + region.length;
  const cut = end > fileSize ? ` (the file ends at ${hex5(fileSize)})` : "";
  return { title: `${region.name}: ${hex5(region.offset)} to ${hex5(end)}, ${region.length} bytes${cut}` };
}

// ---- the edit form -----------------------------------------------------------

// The form shows the image's own values; a field that still holds its
// value is left out of the edit, as a flag not given on the command line.
function initialValues(info, tables) {
  const f = info.file_info;
  return {
    "part-number": f.part_number,
    "header-bytes": f.header_bytes.join("."),
    "header-word-28": hex4(f.header_word_28),
    "header-word-30": hex4(f.header_word_30),
    "memory-clock": (f.memory_clock / 100).toFixed(2),
    "engine-clock": (f.engine_clock / 100).toFixed(2),
    "tv-standard": tables && tables.tv_table_present ? tables.tv_standard_default.slice(0, 4) : "",
    "multimedia": tables && tables.multimedia_table_present ? tables.multimedia_bytes.trim() : "",
    "apply-registers": "",
    "register": "",
  };
}

// Without the image's information there is nothing to edit; without the
// tables there is no TV or multimedia table, nor register values to apply.
function fillForm(initial, haveTables) {
  const form = $("edit-form");
  for (const field of form.elements) {
    if (!field.name) continue;
    field.value = initial ? initial[field.name] : "";
    field.classList.remove("changed");
    field.disabled = !initial;
  }
  $("edit-button").disabled = !initial;
  if (!initial) {
    $("edit-command").textContent = "";
    say("edit-error", "This file cannot be edited: its information cannot be read (see the Information tab).");
    return;
  }
  for (const flag of ["tv-standard", "multimedia", "apply-registers", "register"])
    form.elements[flag].disabled = !haveTables || (flag === "tv-standard" && !initial[flag]) ||
                                   (flag === "multimedia" && !initial[flag]);
  updateCommand();
}

function editFlags() {
  const form = $("edit-form");
  const flags = [];
  for (const [flag, value] of Object.entries(opened.initial)) {
    const field = form.elements[flag];
    const now = field.value.trim();
    field.classList.toggle("changed", now !== value);
    if (now === value || field.disabled || field.readOnly) continue;
    if (flag === "register") {
      for (const line of now.split("\n").map((l) => l.trim()).filter(Boolean))
        flags.push("--register", line);
    } else {
      flags.push("--" + flag, now);
    }
  }
  return flags;
}

function updateCommand() {
  if (!opened || !opened.initial) return;
  $("edit-command").textContent = commandLine("edit", editFlags(), [opened.name, editedName(opened.name)]);
}

function makeEdit(event) {
  event.preventDefault();
  if (!opened || !opened.initial) return;
  newAction();
  $("edit-result").hidden = true;
  const outName = editedName(opened.name);
  const result = vrx.edit(opened.bytes, opened.name, outName, editFlags(), new Date());
  if (result.status !== 0) {
    say("edit-error", `The edit was refused: ${refusal(result.error)}`);
    return;
  }
  edited = { name: outName, bytes: result.bytes };
  say("edit-warnings", result.error.trim());   // warnings, if any
  $("edit-text").textContent = result.text;
  previewEdited();
  offerDownload($("edit-download"), result.bytes, "application/octet-stream", outName);
  $("edit-result").hidden = false;
  $("compare-edited").disabled = false;
  const ready = `${outName} is ready: ${result.bytes.length} bytes, its integrity record rebuilt.`;
  $("edit-done").textContent = ready;
  setStatus(ready);
}

// The edited copy as the other tabs would show it, and what changed.
function previewEdited() {
  const info = vrx.info(edited.bytes, edited.name);
  $("edit-info").textContent = info.status === 0 ? info.text : info.error.trim();
  const map = vrx.map(edited.bytes, edited.name);
  if (map.status === 0) $("edit-map").src = blobUrl("edit-map", map.bytes, "image/svg+xml");
  else $("edit-map").removeAttribute("src");
  const diff = vrx.diff(opened.bytes, opened.name, edited.bytes, edited.name);
  $("edit-diff").textContent = diff.text || diff.error.trim();
}

// ---- comparing two files -------------------------------------------------------

async function compareWithFile(file) {
  if (!opened) return;
  newAction();
  $("compare-result").hidden = true;
  const bytes = await readChecked(file, "compare-error", "The files cannot be compared");
  if (bytes) compare({ name: file.name, bytes });
}

function compareWithEdited() {
  if (!opened || !edited) return;
  newAction();
  compare(edited);
}

// diff's status: 0 the same, 1 they differ, 2 one of them cannot be compared.
function compare(other) {
  const diff = vrx.diff(opened.bytes, opened.name, other.bytes, other.name);
  $("compare-bytes").hidden = true;
  if (diff.status > 1) {
    $("compare-result").hidden = true;
    say("compare-error", `The files cannot be compared: ${refusal(diff.error)}`);
    return;
  }
  $("compare-command").textContent = commandLine("diff", [], [opened.name, other.name]);
  $("compare-text").textContent = diff.text;
  const ranges = byteRanges(JSON.parse(diff.json).bytes, other.name);
  fill($("compare-ranges").tBodies[0], ranges.map((r) => rangeRow(r, other)));
  $("compare-ranges-box").hidden = ranges.length === 0;
  $("compare-result").hidden = false;
}

// The ranges that differ, then the bytes past the shorter file's end.
function byteRanges(bytes, otherName) {
  const ranges = bytes.ranges.map((r) => ({ ...r, what: `${r.differing} differ` }));
  const tail = bytes.only_in;
  if (tail) ranges.push({ ...tail, what: `only in ${tail.file === "a" ? opened.name : otherName}` });
  return ranges;
}

function rangeRow(range, other) {
  const row = document.createElement("tr");
  const button = document.createElement("button");
  button.type = "button";
  button.className = "link";
  button.textContent = hex5(range.offset);
  button.setAttribute("aria-label", `the bytes ${hex5(range.offset)} to ${hex5(range.offset + range.length)}`);
  button.addEventListener("click", () => showRangeBytes(range, other));
  row.append(cell(button), cell(hex5(range.length)), cell(range.what));
  return row;
}

// The most bytes of a range shown side by side: more is no longer read
// byte by byte (the map's Bytes show a whole region).
const shownAtMost = 4096;

// Both files' bytes around a range, in whole lines of 16, the bytes that
// differ marked.
function showRangeBytes(range, other) {
  const from = range.offset - (range.offset % 16);
  const to = Math.min(Math.ceil((range.offset + range.length) / 16) * 16, from + shownAtMost);
  $("compare-bytes-title").textContent =
    `${hex5(range.offset)} to ${hex5(range.offset + range.length)}, ${range.length} bytes ` +
    `(shown from ${hex5(from)} to ${hex5(to)}, the bytes that differ marked)`;
  $("compare-bytes-a-name").textContent = opened.name;
  $("compare-bytes-b-name").textContent = other.name;
  const differs = (at) => opened.bytes[at] !== other.bytes[at];
  markedDump("compare-bytes-a", opened.bytes, from, to - from, differs);
  markedDump("compare-bytes-b", other.bytes, from, to - from, differs);
  $("compare-bytes").hidden = false;
  $("compare-bytes-title").focus();
}

function markedDump(id, bytes, offset, length, differs) {
  fill($(id), hexDumpPieces(bytes, offset, length, differs).map(([text, marked]) => {
    if (!marked) return text;
    const mark = document.createElement("mark");
    mark.textContent = text;
    return mark;
  }));
}

// ---- start -------------------------------------------------------------------

function pickFile(input, use) {
  input.addEventListener("change", (e) => {
    if (e.target.files.length) use(e.target.files[0]);
    e.target.value = "";
  });
}

function wire() {
  $("open-button").addEventListener("click", () => $("file-input").click());
  pickFile($("file-input"), openFile);
  $("compare-button").addEventListener("click", () => $("compare-input").click());
  pickFile($("compare-input"), compareWithFile);
  $("compare-edited").addEventListener("click", compareWithEdited);
  document.addEventListener("dragover", (e) => {
    e.preventDefault();
    document.body.classList.add("dragging");
  });
  document.addEventListener("dragleave", (e) => {
    if (e.relatedTarget === null) document.body.classList.remove("dragging");
  });
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    document.body.classList.remove("dragging");
    const file = e.dataTransfer.files[0];
    if (file) openFile(file);
  });
  for (const tab of tabs()) {
    tab.addEventListener("click", () => showView(tab.dataset.view));
    tab.addEventListener("keydown", moveTab);
  }
  $("edit-form").addEventListener("input", () => {
    updateCommand();
    $("edit-result").hidden = true;   // its preview no longer shows the form's edit
  });
  $("edit-form").addEventListener("submit", makeEdit);
}

// The module: inside the page when it is the one-file build, else beside it.
async function moduleBytes() {
  const inside = document.getElementById("vrxfile-wasm");
  if (inside) return Uint8Array.from(atob(inside.textContent.trim()), (c) => c.charCodeAt(0));
  const response = await fetch("vrxfile.wasm");
  if (!response.ok) throw new Error(`vrxfile.wasm: ${response.status} ${response.statusText}`);
  return response.arrayBuffer();
}

async function start() {
  document.documentElement.dataset.script = "started";   // see load-check.js
  wire();
  try {
    vrx = await loadVrxFile(await moduleBytes());
    setStatus("Open a BIOS image file to begin.");
  } catch (e) {
    setStatus("");
    say("error", "The image code could not be loaded (" + e.message + "). Serve this folder " +
                 "with a local web server, such as `python3 -m http.server`, and open it from there.");
  }
}

window.addEventListener("error", (e) => say("error", `Something went wrong: ${e.message}`));
window.addEventListener("unhandledrejection", (e) => say("error", `Something went wrong: ${e.reason}`));
start();
