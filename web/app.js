// The page: open a BIOS file, show what vrxflash shows for it, edit it and
// hand back the edited copy. Every answer comes from the library's code in
// vrxfile.wasm; this script only moves bytes and texts.
import { loadVrxFile } from "./vrxfile.js";

const $ = (id) => document.getElementById(id);
const hex4 = (n) => "0x" + n.toString(16).toUpperCase().padStart(4, "0");

let vrx = null;       // the loaded module
let opened = null;    // { name, bytes, initial: { flag: value } }
const urls = {};      // object URLs in use, by link

function showError(text) {
  $("error").textContent = text;
  $("error").hidden = !text;
}

function setStatus(text) { $("status").textContent = text; }

function offerDownload(link, bytes, type, name) {
  if (urls[link.id]) URL.revokeObjectURL(urls[link.id]);
  urls[link.id] = URL.createObjectURL(new Blob([bytes], { type }));
  link.href = urls[link.id];
  link.download = name;
  return urls[link.id];
}

function showView(name) {
  for (const tab of document.querySelectorAll("[role=tab]"))
    tab.setAttribute("aria-selected", String(tab.dataset.view === name));
  for (const view of document.querySelectorAll(".view"))
    view.hidden = view.id !== "view-" + name;
}

// ---- opening a file --------------------------------------------------------

async function openFile(file) {
  if (!vrx) return;
  showError("");
  // The same bound as vrxflash's, asked before a byte is held in memory.
  const refused = vrx.sizeCheck(file.size, file.name);
  if (refused.status !== 0) return refuse(file.name, refused.error);
  setStatus(`Reading ${file.name}…`);
  const bytes = new Uint8Array(await file.arrayBuffer());
  show(file.name, bytes);
}

// Nothing of a file that cannot be shown, and why.
function refuse(name, error) {
  $("views").hidden = true;
  opened = null;
  setStatus("");
  showError(`${name} cannot be shown: ${error.trim()}`);
}

function show(name, bytes) {
  $("file-name").textContent = name;
  const info = vrx.info(bytes, name);
  if (info.status !== 0) return refuse(name, info.error);
  $("info-text").textContent = info.text;
  showError(info.error.trim());   // a damaged image's warnings, if any

  const tables = vrx.tables(bytes, name);
  $("tables-text").textContent = tables.status === 0 ? tables.text
    : `The start-up tables cannot be shown: ${tables.error.trim()}`;

  const map = vrx.map(bytes, name);
  if (map.status === 0) {
    $("map-text").textContent = map.text;
    $("map-picture").src = offerDownload($("map-download"), map.bytes, "image/svg+xml",
                                         baseName(name) + "-map.svg");
  } else {
    $("map-text").textContent = `The map cannot be drawn: ${map.error.trim()}`;
    $("map-picture").removeAttribute("src");
  }

  opened = { name, bytes, initial: initialValues(JSON.parse(info.json),
                                                 tables.status === 0 ? JSON.parse(tables.json) : null) };
  fillForm(opened.initial, tables.status === 0);
  $("edit-result").hidden = true;
  $("views").hidden = false;
  setStatus(`${name}: ${bytes.length} bytes, read on this machine.`);
}

function baseName(name) { return name.replace(/\.[^.]*$/, "") || name; }

function editedName(name) {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) + "-edited" + name.slice(dot) : name + "-edited.rom";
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

function fillForm(initial, haveTables) {
  const form = $("edit-form");
  for (const [flag, value] of Object.entries(initial)) {
    form.elements[flag].value = value;
    form.elements[flag].classList.remove("changed");
  }
  // Without the tables there is no TV or multimedia table to edit, nor
  // register values to apply.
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
    if (now === value || field.disabled) continue;
    if (flag === "register") {
      for (const line of now.split("\n").map((l) => l.trim()).filter(Boolean))
        flags.push("--register", line);
    } else {
      flags.push("--" + flag, now);
    }
  }
  return flags;
}

function shellWord(word) {
  return /^[\w.,:=@%+\/-]+$/.test(word) ? word : "'" + word.replaceAll("'", "'\\''") + "'";
}

function updateCommand() {
  if (!opened) return;
  const words = ["vrxflash", "edit", opened.name, editedName(opened.name), ...editFlags()];
  $("edit-command").textContent = words.map(shellWord).join(" ");
}

function makeEdit(event) {
  event.preventDefault();
  if (!opened) return;
  const outName = editedName(opened.name);
  const result = vrx.edit(opened.bytes, opened.name, outName, editFlags(), new Date());
  if (result.status !== 0) {
    $("edit-result").hidden = true;
    showError(`The edit was refused: ${result.error.trim()}`);
    return;
  }
  showError(result.error.trim());   // warnings, if any
  $("edit-text").textContent = result.text;
  offerDownload($("edit-download"), result.bytes, "application/octet-stream", outName);
  $("edit-result").hidden = false;
  setStatus(`${outName} is ready: ${result.bytes.length} bytes, its integrity record rebuilt.`);
}

// ---- start -------------------------------------------------------------------

function wire() {
  $("open-button").addEventListener("click", () => $("file-input").click());
  $("file-input").addEventListener("change", (e) => {
    if (e.target.files.length) openFile(e.target.files[0]);
    e.target.value = "";
  });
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
  for (const tab of document.querySelectorAll("[role=tab]"))
    tab.addEventListener("click", () => showView(tab.dataset.view));
  $("edit-form").addEventListener("input", updateCommand);
  $("edit-form").addEventListener("submit", makeEdit);
}

async function start() {
  document.documentElement.dataset.script = "started";   // see load-check.js
  wire();
  try {
    const response = await fetch("vrxfile.wasm");
    if (!response.ok) throw new Error(`vrxfile.wasm: ${response.status} ${response.statusText}`);
    vrx = await loadVrxFile(await response.arrayBuffer());
    setStatus("Open a BIOS image file to begin.");
  } catch (e) {
    setStatus("");
    showError("The image code could not be loaded (" + e.message + "). Serve this folder " +
              "with a local web server, such as `python3 -m http.server`, and open it from there.");
  }
}

window.addEventListener("error", (e) => showError(`Something went wrong: ${e.message}`));
window.addEventListener("unhandledrejection", (e) => showError(`Something went wrong: ${e.reason}`));
start();
