// The web page in a real headless browser (Chromium or Firefox), side by
// side with vrxflash: for each image the page's texts, map, comparisons and
// edited download must be vrxflash's own, byte for byte, and the bytes it
// shows those of hexdump; refused edits show the library's texts beside the
// button; the page fits a phone, its tabs move by arrow keys, its fields
// have labels and its texts can be read; the one-file page works opened
// from disk; the page asks for nothing but its own files and logs no
// console error, and the browser connects nowhere else.
//
//   node web/test/browser_test.mjs BROWSER WEB_DIR VRXFLASH NODE_MODULES OUT_DIR ONE_FILE_PAGE IMAGE...
//
// BROWSER is chromium or firefox, WEB_DIR the built page (build-wasm/web),
// ONE_FILE_PAGE the one-file page as installed; OUT_DIR receives the
// screenshots (tab-NAME-WIDTH.png) and the downloads. The first three
// images are two versions of one image and another image; the others are
// shown and compared with the first.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync, copyFileSync }
  from "node:fs";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { browserNames, browsersKeptQuiet, launchBrowser } from "./browsers.mjs";
import { startLookout } from "./lookout.mjs";
import { faintTexts, fieldsWithoutLabel, pageWiderThanWindow } from "./page_layout.mjs";

const browserName = process.argv[2];
if (!browserNames.includes(browserName)) {
  console.error(`browser_test: the browser is one of ${browserNames.join(", ")}, not '${browserName}'`);
  process.exit(2);
}
const [webDir, vrxflash, nodeModules, outDir, onePage, ...images] = process.argv.slice(3).map((p) => resolve(p));
const puppeteer = createRequire(join(nodeModules, "x.js"))("puppeteer-core");
mkdirSync(outDir, { recursive: true });

let passed = 0, failed = 0;
function check(name, ok, detail = "") {
  if (ok) passed++;
  else failed++;
  console.log(`${ok ? "ok  " : "FAIL"} ${name}${ok || !detail ? "" : "\n" + detail}`);
}
function same(name, got, want) {
  check(name, got === want, `--- page\n${got}\n--- vrxflash\n${want}`);
}

// ---- vrxflash, run in a folder of its own so that it names files as the page does

const noAdapterLine = /^vrxflash: no adapter could be reached: shown from the file alone.*\n/gm;

function withoutSimulator() {
  const env = { ...process.env };
  delete env.VRXVBIOS_BACKEND;
  delete env.VRXVBIOS_SIM;
  return env;
}

function vrx(dir, args) {
  const run = spawnSync(vrxflash, args, { cwd: dir, encoding: "latin1", stdio: ["ignore", "pipe", "pipe"],
                                          env: withoutSimulator() });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr.replace(noAdapterLine, "") };
}

// What the page shows for a failure: vrxflash's error lines without the
// program name (and without the pointer to --help of a usage error).
// The damage warnings stand at the top of the page instead.
function cliError(run) {
  return run.stderr.replace(/^vrxflash: /gm, "").replace(/^Try 'vrxflash .*\n/gm, "")
    .replace(/^warning: .*\n/gm, "").trim();
}

// Every folder made here is removed when the test ends.
const madeDirs = [];
function freshDir(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  madeDirs.push(dir);
  return dir;
}
process.on("exit", () => { for (const dir of madeDirs) rmSync(dir, { recursive: true, force: true }); });

// ---- the page's own server and browser

async function freePort() {
  return new Promise((done) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => { const { port } = s.address(); s.close(() => done(port)); });
  });
}

const port = await freePort();
const server = spawn("python3", ["-m", "http.server", String(port), "--bind", "127.0.0.1"],
                     { cwd: webDir, stdio: "ignore" });
process.on("exit", () => server.kill());
const origin = `http://127.0.0.1:${port}`;
for (let i = 0; i < 50; i++) {
  try { await fetch(origin + "/"); break; } catch { await new Promise((r) => setTimeout(r, 100)); }
}

const downloads = join(outDir, "downloads");
rmSync(downloads, { recursive: true, force: true });
mkdirSync(downloads, { recursive: true });
const lookout = await startLookout();
const profile = freshDir(`vrx-${browserName}-`);
const browser = await launchBrowser(puppeteer, browserName,
                                    { profile, downloads, lookoutPort: lookout.port });
const page = await browser.newPage();
await page.setViewport({ width: 1280, height: 900 });

const consoleErrors = [];
const foreignRequests = [];
const ownFiles = new Set(["/", "/index.html", "/style.css", "/app.js", "/load-check.js", "/vrxfile.js",
                          "/page-text.js", "/vrxfile.wasm"]);
page.on("console", (m) => { if (m.type() === "error") consoleErrors.push(m.text()); });
page.on("pageerror", (e) => consoleErrors.push(String(e)));
page.on("request", (r) => {
  const url = new URL(r.url());
  const own = url.origin === origin && ownFiles.has(url.pathname);
  if (!own && url.protocol !== "blob:" && url.protocol !== "data:") foreignRequests.push(r.url());
});

await page.goto(origin + "/index.html");   // returns after the load event
await page.waitForFunction(() => document.getElementById("status").textContent.startsWith("Open a BIOS"));
check("the module loads, and no error is shown",
      await page.$eval("#error", (e) => e.hidden) &&
      (await page.$eval("#status", (e) => e.textContent)).startsWith("Open a BIOS"));

// ---- each image: warnings, info, tables, map

const text = (id) => page.$eval("#" + id, (e) => e.textContent);
const visible = (id) => page.$eval("#" + id, (e) => !e.hidden && !e.closest("[hidden]"));

async function upload(inputId, path, doneWhen) {
  await page.evaluate(() => { document.getElementById("status").textContent = ""; });
  await (await page.$("#" + inputId)).uploadFile(path);
  await page.waitForFunction(doneWhen);
}

const openInPage = (path) => upload("file-input", path, () => {
  const s = document.getElementById("status").textContent;
  return (s && !s.startsWith("Reading")) || !document.getElementById("error").hidden;
});

// A folder holding copies of the files, under their own names, for vrxflash.
function dirWith(...files) {
  const dir = freshDir("vrx-cli-");
  for (const f of files) copyFileSync(f, join(dir, basename(f)));
  return dir;
}

// vrxflash tables' register table without its last column.
function withoutLastColumn(tablesText) {
  const lines = tablesText.split("\n");
  let i = lines.findIndex((l) => l.startsWith("register "));
  for (; i >= 0 && i < lines.length && lines[i].trim() !== ""; i++) lines[i] = lines[i].replace(/\s+\S+$/, "");
  return lines.join("\n");
}

const hex5 = (n) => "0x" + n.toString(16).toUpperCase().padStart(5, "0");
const blobText = (selector, attribute) =>
  page.$eval(selector, async (e, a) => (await fetch(e.getAttribute(a))).text(), attribute);
const blobBytes = async (selector) => Buffer.from(await page.$eval(selector, async (e) =>
  [...new Uint8Array(await (await fetch(e.href)).arrayBuffer())]));

for (const image of images) {
  const name = basename(image);
  const dir = dirWith(image);
  await openInPage(image);

  const info = vrx(dir, ["info", "--", name]);
  const map = vrx(dir, ["map", "--", name]);
  if (info.status !== 0 && map.status !== 0) {
    same(`${name}: the refusal to show it`, (await text("error")).trim(),
         `${name} cannot be shown: ${cliError(info)}`);
    check(`${name}: nothing else is shown`, !(await visible("views")));
    continue;
  }
  const warned = (info.status === 0 ? info : map).stderr.split("\n")
    .filter((l) => l.startsWith("vrxflash: warning: ")).map((l) => l.slice("vrxflash: warning: ".length));
  same(`${name}: the warnings at the top`,
       await page.$eval("#warnings", (e) => (e.hidden ? [] : [...e.querySelectorAll("li")].map((l) => l.textContent))
         .join("\n")), warned.join("\n"));
  if (warned.length) {
    same(`${name}: the warnings can be read`, (await page.evaluate(faintTexts)).join("\n"), "");
    await page.screenshot({ path: join(outDir, `damaged-${name}.png`), fullPage: true });
  }
  same(`${name}: BIOS information`, await text("info-text"),
       info.status === 0 ? info.stdout : `The information cannot be shown: ${cliError(info)}`);

  const tables = vrx(dir, ["tables", "--", name]);
  same(`${name}: start-up tables, without the adapter's column`, await text("tables-text"),
       tables.status === 0 ? withoutLastColumn(tables.stdout)
         : `The start-up tables cannot be shown: ${cliError(tables)}`);

  if (map.status === 0) {
    same(`${name}: map text`, await text("map-text"), map.stdout);
    vrx(dir, ["map", "--svg", "map.svg", "--", name]);
    same(`${name}: map SVG`, await blobText("#map-download", "href"), readFileSync(join(dir, "map.svg"), "latin1"));
    const regions = JSON.parse(vrx(dir, ["map", "--json", "--", name]).stdout).regions;
    same(`${name}: the map's table of regions`,
         await page.$eval("#map-table tbody", (b) => [...b.rows].map((r) =>
           [...r.cells].map((c) => c.textContent).join(" ")).join("\n")),
         regions.map((r) => `${r.name} ${hex5(r.offset)} ${hex5(r.length)}`).join("\n"));
    same(`${name}: a box in the picture for each region`,
         await page.$$eval("#map-picture g.region[tabindex='0']", (g) => g.length), regions.length);
  } else {
    same(`${name}: map refusal`, await text("map-error"), `The map cannot be drawn: ${cliError(map)}`);
  }
  rmSync(dir, { recursive: true, force: true });
}

// ---- the bytes behind the map, by mouse and by keyboard

function hexdump(file, offset, length) {
  return execFileSync("hexdump", ["-C", "-v", "-s", String(offset), "-n", String(length), file],
                      { encoding: "latin1" });
}

{
  const sample = images[0];
  await openInPage(sample);
  await page.click("#tab-map");
  const part = await page.$('#map-picture g.region[data-name="part number"] text');
  await part.click();
  same("bytes: the part number's box shows its bytes as hexdump does", await text("map-bytes-text"),
       hexdump(sample, 0x300, 0x16));
  const row = (await page.$$("#map-table tbody button"))[1];
  await row.click();
  const title = await text("map-bytes-title");
  const [offset, end] = [...title.matchAll(/0x[0-9A-F]+/g)].map((m) => Number(m[0])).slice(-2);
  same("bytes: a row of the table shows its range", await text("map-bytes-text"),
       hexdump(sample, offset, end - offset));

  // From the tab, Tab reaches a region; Enter shows its bytes.
  await page.focus("#tab-map");
  let reached = "";
  for (let i = 0; i < 5 && !reached; i++) {
    await page.keyboard.press("Tab");
    reached = await page.evaluate(() => document.activeElement.closest("g.region")?.dataset.name ?? "");
  }
  check("bytes: Tab from the tab list reaches a region of the map", reached !== "");
  await page.keyboard.press("Enter");
  check("bytes: Enter on a region shows its bytes", (await text("map-bytes-title")).startsWith(reached + ":"),
        await text("map-bytes-title"));
}

// ---- the tab list

{
  const selected = () => page.evaluate(() => ({
    focus: document.activeElement.id,
    tab: document.querySelector('[role=tab][aria-selected="true"]').id,
    shown: [...document.querySelectorAll(".view")].filter((v) => !v.hidden).map((v) => v.id).join(),
  }));
  await page.focus("#tab-info");
  await page.click("#tab-info");
  const steps = [["ArrowRight", "tables"], ["ArrowRight", "map"], ["End", "compare"], ["ArrowRight", "info"],
                 ["ArrowLeft", "compare"], ["Home", "info"]];
  const got = [];
  for (const [key] of steps) {
    await page.keyboard.press(key);
    const s = await selected();
    got.push(`${key}: ${s.focus} ${s.tab} ${s.shown}`);
  }
  same("tabs: the arrow keys, Home and End move along the tab list", got.join("\n"),
       steps.map(([key, v]) => `${key}: tab-${v} tab-${v} view-${v}`).join("\n"));
  same("tabs: one tab in the Tab order", await page.$$eval("[role=tab]", (t) => t.filter((e) => e.tabIndex === 0).length), 1);
}

// ---- edits on the first sample

// A download is done when its file is there and no partial file
// (Chromium's .crdownload, Firefox's .part beside an empty placeholder)
// is left.
async function waitForDownload(fileName) {
  const path = join(downloads, fileName);
  for (let i = 0; i < 100; i++) {
    const names = readdirSync(downloads);
    const partial = names.some((n) => /\.(crdownload|part)$/.test(n));
    if (names.includes(fileName) && !partial && statSync(path).size > 0) return readFileSync(path);
    await new Promise((r) => setTimeout(r, 100));
  }
  return null;
}

async function setFields(values) {
  await page.click("#tab-edit");
  for (const [field, value] of Object.entries(values)) {
    await page.$eval(`#edit-form [name="${field}"]`, (e, v) => {
      e.value = v;
      e.dispatchEvent(new Event("input", { bubbles: true }));
    }, value);
  }
}

// The page's command line as sh runs it, with vrxflash for its first word.
function runShown(dir, command) {
  try {
    const stdout = execFileSync("sh", ["-c", command.replace(/^vrxflash /, '"$VRXFLASH" ')],
                                { cwd: dir, encoding: "latin1", stdio: ["ignore", "pipe", "pipe"],
                                  env: { ...withoutSimulator(), VRXFLASH: vrxflash } });
    return { status: 0, stdout, stderr: "" };
  } catch (e) {
    return { status: e.status, stdout: e.stdout, stderr: e.stderr.replace(noAdapterLine, "") };
  }
}

// The same values given to vrxflash edit as flags named after the fields.
// The edit stamps the minute: vrxflash runs before and after the page, and
// the page's copy must equal one of the two. It runs the page's own command
// line through sh, after checking that it holds those flags.
async function editSideBySide(image, values) {
  const name = basename(image);
  const outName = name.replace(/(\.[^.]*)?$/, "-edited$1");
  const flags = Object.entries(values).flatMap(([field, value]) =>
    field === "register" ? ["--register", value] : ["--" + field, value]);
  const words = ["vrxflash", "edit", ...flags, "--", name, outName];
  await openInPage(image);
  await setFields(values);
  const command = await text("edit-command");
  const shown = [...command.matchAll(/'((?:[^']|'\\'')*)'|(\S+)/g)].map((m) => (m[1] ?? m[2]).replaceAll("'\\''", "'"));
  same(`edit ${flags.join(" ")}: the page's command line`, shown.join(" "), words.join(" "));
  const dir = dirWith(image);
  const before = runShown(dir, command);
  const beforeBytes = before.status === 0 ? readFileSync(join(dir, outName)) : null;
  await page.click("#edit-button");
  await page.waitForFunction(() => !document.getElementById("edit-result").hidden ||
                                   !document.getElementById("edit-error").hidden);
  // edit keeps an existing file: the first run's copy makes room for the second.
  rmSync(join(dir, outName), { force: true });
  const after = runShown(dir, command);
  const afterBytes = after.status === 0 ? readFileSync(join(dir, outName)) : null;
  return { name, outName, command, dir, before, beforeBytes, after, afterBytes };
}

const matching = (got, e) => got && [e.beforeBytes, e.afterBytes].find((b) => b && Buffer.compare(got, b) === 0);

{
  const sample = images[0];
  const values = { "part-number": "113-7A100-202", "header-bytes": "16.2.0.1", "header-word-28": "0x2802",
                   "tv-standard": "0x01", "multimedia": "10 21 32 43 54 65 76 87 98 A9 BA CC",
                   "apply-registers": "1", "register": "reg-0x140=0x000E0000" };
  const e = await editSideBySide(sample, values);
  check("edit: vrxflash accepts the edit", e.before.status === 0, e.before.stderr);
  check("edit: the download link is offered", await visible("edit-result"));
  await page.click("#edit-download");
  const got = await waitForDownload(e.outName);
  check("edit: the edited image is downloaded", got !== null);
  const match = matching(got, e);
  check("edit: the download equals vrxflash edit's file byte for byte", Boolean(match), `command: ${e.command}`);
  const run = match === e.beforeBytes ? e.before : e.after;
  same("edit: the edit's report", await text("edit-text"), run.stdout);
  if (got) {
    // The preview, before the download: the edited copy as vrxflash shows it.
    writeFileSync(join(e.dir, e.outName), got);
    same("preview: the edited copy's information", await text("edit-info"), vrx(e.dir, ["info", "--", e.outName]).stdout);
    const diff = vrx(e.dir, ["diff", "--", e.name, e.outName]);
    same("preview: its comparison with the original is vrxflash diff's", await text("edit-diff"), diff.stdout);
    vrx(e.dir, ["map", "--svg", "edited.svg", "--", e.outName]);
    same("preview: its map is vrxflash map's", await blobText("#edit-map", "src"),
         readFileSync(join(e.dir, "edited.svg"), "latin1"));
    await page.click("#tab-compare");
    await page.click("#compare-edited");
    same("compare: with the edited copy, vrxflash diff's text", await text("compare-text"), diff.stdout);
    // An edit of the edited copy verifies its integrity record first.
    const again = vrx(e.dir, ["edit", e.outName, "again.rom"]);
    check("edit: the downloaded image's integrity record verifies", again.status === 0, again.stderr);
  }
}

// Refused edits: the library's texts and vrxflash's own checks, beside the
// button; the status of the edit before is gone.
for (const [what, values] of [
  ["a header byte of 99", { "header-bytes": "99.1.0.1" }],
  ["a part number without 113- or 133-", { "part-number": "abc-7A100-102" }],
  ["a part number of the wrong length", { "part-number": "113-7A1" }],
  ["an unknown register", { "apply-registers": "1", "register": "reg-0x999=1" }],
]) {
  const e = await editSideBySide(images[0], values);
  check(`refused edit, ${what}: vrxflash refuses it too`, e.before.status !== 0);
  same(`refused edit, ${what}: the page shows its text`, (await text("edit-error")).trim(),
       `The edit was refused: ${cliError(e.before)}`);
  check(`refused edit, ${what}: no download is offered`, !(await visible("edit-result")));
}

{
  // A good edit, then a refused one: nothing of the first stays.
  await editSideBySide(images[0], { "part-number": "113-7A100-202" });
  check("status: the good edit says its copy is ready", (await text("status")).includes("is ready"));
  await setFields({ "part-number": "113-7A1" });
  check("edit: a changed field takes the preview of the last copy away", !(await visible("edit-result")));
  await page.click("#edit-button");
  await page.waitForFunction(() => !document.getElementById("edit-error").hidden);
  same("status: a refused edit leaves no 'is ready' status", await text("status"), "");
  check("status: nor the first edit's copy", !(await visible("edit-result")));
  await setFields({ "part-number": "113-7A100-203" });
  await page.click("#edit-button");
  await page.waitForFunction(() => !document.getElementById("edit-result").hidden);
  check("status: the next good edit leaves no refusal", !(await visible("edit-error")));
  const clocks = await page.$$eval('#edit-form [name$="-clock"]', (f) =>
    f.map((e) => e.readOnly && e.getAttribute("aria-describedby") === "clock-reason"));
  check("edit: the clocks are read-only and say why", clocks.length === 2 && clocks.every(Boolean) &&
        (await text("clock-reason")).includes("PLL reference"));
}

// ---- comparing files: vrxflash diff's text; the bytes of a range as hexdump's

for (const other of images.slice(1).concat(images[0])) {
  const [a, b] = [basename(images[0]), basename(other)];
  const dir = dirWith(images[0], other);
  await openInPage(images[0]);
  await page.click("#tab-compare");
  await upload("compare-input", other, () => !document.getElementById("compare-result").hidden ||
                                              !document.getElementById("compare-error").hidden);
  const diff = vrx(dir, ["diff", "--", a, b]);
  if (diff.status > 1) {
    same(`compare ${a} ${b}: the refusal`, await text("compare-error"),
         `The files cannot be compared: ${cliError(diff)}`);
    continue;
  }
  same(`compare ${a} ${b}: vrxflash diff's text`, await text("compare-text"), diff.stdout);
  same(`compare ${a} ${b}: its command line runs`, runShown(dir, await text("compare-command")).stdout, diff.stdout);
  const ranges = JSON.parse(vrx(dir, ["diff", "--json", "--", a, b]).stdout).bytes;
  const first = ranges.ranges[0] ?? ranges.only_in;
  if (first) {
    // Whole lines of 16 around the range (4096 bytes at most), the bytes
    // that differ marked.
    await (await page.$("#compare-ranges tbody button")).click();
    const from = first.offset & ~15;
    const to = Math.min((first.offset + first.length + 15) & ~15, from + 4096);
    const shown = await page.$$eval(".pair pre", (p) => p.map((e) => e.textContent));
    same(`compare ${a} ${b}: the first range's lines of both`, shown.join("--\n"),
         [hexdump(images[0], from, to - from), hexdump(other, from, to - from)].join("--\n"));
    const [bytesA, bytesB] = [readFileSync(images[0]), readFileSync(other)];
    const differing = [];
    for (let at = from; at < Math.min(to, bytesA.length); at++)
      if (at >= bytesB.length || bytesA[at] !== bytesB[at]) differing.push(bytesA[at].toString(16).padStart(2, "0"));
    same(`compare ${a} ${b}: the bytes that differ are marked`,
         await page.$eval("#compare-bytes-a", (p) => [...p.querySelectorAll("mark")].map((m) => m.textContent).join(" ")),
         differing.join(" "));
  }
  rmSync(dir, { recursive: true, force: true });
}

// ---- file names with -, &, <, " and spaces: shown, edited and compared

{
  const odd = images.find((i) => basename(i).startsWith("-"));
  const e = await editSideBySide(odd, { "part-number": "113-7A100-202" });
  check("an odd name: vrxflash runs the page's edit command", e.before.status === 0, `${e.command}\n${e.before.stderr}`);
  check("an odd name: the edited copy is the command's", Boolean(matching(await blobBytes("#edit-download"), e)));
  same("an odd name: the copy is offered under its name", await page.$eval("#edit-download", (l) => l.download),
       e.outName);
}

// ---- a phone, the labels and contrast, the screenshots of every tab

async function eachTab(width, also = async () => {}) {
  await page.setViewport({ width, height: width < 500 ? 844 : 900 });
  for (const tab of ["info", "tables", "map", "edit", "compare"]) {
    await page.click(`#tab-${tab}`);
    same(`${width} px: the ${tab} tab fits the window`, await page.evaluate(pageWiderThanWindow), "");
    await also(tab);
    await page.screenshot({ path: join(outDir, `tab-${tab}-${width}.png`), fullPage: true });
  }
}

{
  // Each tab with something in it: an edited copy, a comparison and bytes.
  await editSideBySide(images[0], { "part-number": "113-7A100-202", "header-bytes": "16.2.0.1" });
  await page.click("#tab-compare");
  await upload("compare-input", images[1], () => !document.getElementById("compare-result").hidden);
  await (await page.$("#compare-ranges tbody button")).click();
  await page.click("#tab-map");
  await (await page.$('#map-picture g.region[data-name="BIOS header"] text')).click();
  await eachTab(1280, async (tab) => {
    same(`the ${tab} tab: every field has a label`, (await page.evaluate(fieldsWithoutLabel)).join("\n"), "");
    same(`the ${tab} tab: every text stands out from its background`,
         (await page.evaluate(faintTexts)).join("\n"), "");
  });
  await eachTab(390);

  // On the phone, a refused edit says so just below its button.
  await setFields({ "header-bytes": "99.1.0.1" });
  await page.click("#edit-button");
  await page.waitForFunction(() => !document.getElementById("edit-error").hidden);
  const gap = await page.evaluate(() => document.getElementById("edit-error").getBoundingClientRect().top -
                                         document.getElementById("edit-button").getBoundingClientRect().bottom);
  check("390 px: a refused edit's message is just below the button", gap >= 0 && gap < 60, `${gap} px below`);
  await page.screenshot({ path: join(outDir, "edit-refused-390.png"), fullPage: true });
  await page.setViewport({ width: 1280, height: 900 });
}

// ---- the open button and drag and drop

{
  const sample = images[2];
  await page.evaluate(() => { document.getElementById("status").textContent = ""; });
  const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 5000 }).catch(() => null),
                                       page.click("#open-button")]);
  check("the open button asks for a file", chooser !== null);
  if (chooser) {
    await chooser.accept([sample]);
    await page.waitForFunction(() => document.getElementById("status").textContent.includes("read on this machine"));
    same("the open button: the chosen file is shown", await text("info-text"),
         vrx(dirWith(sample), ["info", basename(sample)]).stdout);
  }
}

{
  const sample = images[0];
  const bytes = readFileSync(sample).toString("base64");
  await page.evaluate((b64, name) => {
    document.getElementById("status").textContent = "";
    const raw = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const data = new DataTransfer();
    data.items.add(new File([raw], name));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
  }, bytes, basename(sample));
  await page.waitForFunction(() => document.getElementById("status").textContent.includes("read on this machine"));
  same("drop: the dropped file is shown", await text("info-text"), vrx(dirWith(sample), ["info", basename(sample)]).stdout);
}

check("no request but the page's own files", foreignRequests.length === 0, foreignRequests.join("\n"));

// Opened as a file, the served page cannot load its module: it must say
// what to do, not sit at "Loading".
{
  const filePage = await browser.newPage();
  await filePage.goto(pathToFileURL(join(webDir, "index.html")).href);
  await filePage.waitForFunction(() => !document.getElementById("error").hidden, { timeout: 5000 }).catch(() => {});
  const shown = await filePage.$eval("#error", (e) => (e.hidden ? "" : e.textContent));
  const status = await filePage.$eval("#status", (e) => e.textContent);
  const dead = await filePage.$eval("#open-button", (e) => e.disabled);
  check("the served page opened as a file: it names the one-file page and the server, and offers no open button",
        shown.includes("vrxfile.html") && shown.includes("python3 -m http.server") && status === "" && dead,
        `status: ${status}\nerror: ${shown}`);
  await filePage.close();
}
check("no console error", consoleErrors.length === 0, consoleErrors.join("\n"));

// ---- the one-file page, opened from disk as installed

{
  const one = await browser.newPage();
  await one.setViewport({ width: 1280, height: 900 });
  const url = pathToFileURL(onePage).href;
  const asked = [];
  const errors = [];
  one.on("request", (r) => { if (r.url() !== url && !/^(blob|data):/.test(r.url())) asked.push(r.url()); });
  one.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  one.on("pageerror", (e) => errors.push(String(e)));
  await one.goto(url);
  const ready = await one.waitForFunction(() => document.getElementById("status").textContent.startsWith("Open a BIOS"),
                                          { timeout: 10000 }).then(() => true, () => false);
  check("one file: opened from disk, its module loads", ready,
        await one.$eval("#error", (e) => e.textContent));
  const sample = images[0];
  const name = basename(sample);
  await (await one.$("#file-input")).uploadFile(sample);
  await one.waitForFunction(() => document.getElementById("status").textContent.includes("read on this machine"));
  const dir = dirWith(sample, images[1]);
  same("one file: BIOS information", await one.$eval("#info-text", (e) => e.textContent), vrx(dir, ["info", name]).stdout);
  const regions = JSON.parse(vrx(dir, ["map", name, "--json"]).stdout).regions.length;
  same("one file: the map's boxes", await one.$$eval("#map-picture g.region", (g) => g.length), regions);
  await one.click("#tab-compare");
  await (await one.$("#compare-input")).uploadFile(images[1]);
  await one.waitForFunction(() => !document.getElementById("compare-result").hidden);
  same("one file: the comparison", await one.$eval("#compare-text", (e) => e.textContent),
       vrx(dir, ["diff", name, basename(images[1])]).stdout);
  await one.click("#tab-edit");
  await one.$eval('#edit-form [name="part-number"]', (e) => {
    e.value = "113-7A100-303";
    e.dispatchEvent(new Event("input", { bubbles: true }));
  });
  const outName = name.replace(/(\.[^.]*)?$/, "-edited$1");
  const cli = () => { rmSync(join(dir, outName), { force: true });
                      vrx(dir, ["edit", "--part-number", "113-7A100-303", name, outName]);
                      return readFileSync(join(dir, outName)); };
  const before = cli();
  rmSync(join(downloads, outName), { force: true });
  await one.click("#edit-button");
  await one.waitForFunction(() => !document.getElementById("edit-result").hidden);
  await one.click("#edit-download");
  const got = await waitForDownload(outName);
  const after = cli();
  check("one file: the edited copy is downloaded, vrxflash's byte for byte",
        got !== null && (Buffer.compare(got, before) === 0 || Buffer.compare(got, after) === 0));
  check("one file: it asks for nothing but itself", asked.length === 0, asked.join("\n"));
  check("one file: no console error", errors.length === 0, errors.join("\n"));
  await one.close();
}

await browser.close();
if (browsersKeptQuiet.includes(browserName)) {
  check("the browser connected nowhere but the page's server", lookout.seen.length === 0,
        lookout.seen.join("\n"));
} else {
  const hosts = lookout.hosts();
  console.log(`note ${browserName} connected on its own to ${hosts.length ? hosts.join(", ") : "nothing"}` +
              " (stopped at the lookout)");
}
await lookout.close();
server.kill();
console.log(`${browserName}: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
