// The web page in a real headless browser (Chromium or Firefox), side by
// side with vrxflash: for each image the page's texts, map and edited
// download must be vrxflash's own, byte for byte; refused edits show the
// library's texts; the page asks for nothing but its own files and logs no
// console error, and the browser connects nowhere else.
//
//   node web/test/browser_test.mjs BROWSER WEB_DIR VRXFLASH NODE_MODULES OUT_DIR IMAGE...
//
// BROWSER is chromium or firefox, WEB_DIR the built page (build-wasm/web);
// OUT_DIR receives the screenshots and the downloads.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync, copyFileSync }
  from "node:fs";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { browserNames, browsersKeptQuiet, launchBrowser } from "./browsers.mjs";
import { startLookout } from "./lookout.mjs";

const browserName = process.argv[2];
if (!browserNames.includes(browserName)) {
  console.error(`browser_test: the browser is one of ${browserNames.join(", ")}, not '${browserName}'`);
  process.exit(2);
}
const [webDir, vrxflash, nodeModules, outDir, ...images] = process.argv.slice(3).map((p) => resolve(p));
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
  try {
    const stdout = execFileSync(vrxflash, args, { cwd: dir, encoding: "latin1", stdio: ["ignore", "pipe", "pipe"],
                                                  env: withoutSimulator() });
    return { status: 0, stdout, stderr: "" };
  } catch (e) {
    return { status: e.status, stdout: e.stdout, stderr: e.stderr.replace(noAdapterLine, "") };
  }
}

// What the page shows for a failure: vrxflash's error lines without the
// program name (and without the pointer to --help of a usage error).
function cliError(run) {
  return run.stderr.replace(/^vrxflash: /gm, "").replace(/^Try 'vrxflash .*\n/gm, "").trim();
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
await page.setViewport({ width: 1100, height: 900 });

const consoleErrors = [];
const foreignRequests = [];
const ownFiles = new Set(["/", "/index.html", "/style.css", "/app.js", "/load-check.js", "/vrxfile.js",
                          "/vrxfile.wasm"]);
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

const text = (id) => page.$eval("#" + id, (e) => e.textContent);
const visible = (id) => page.$eval("#" + id, (e) => !e.hidden && !e.closest("[hidden]"));

async function openInPage(path) {
  const input = await page.$("#file-input");
  await page.evaluate(() => { document.getElementById("status").textContent = ""; });
  await input.uploadFile(path);
  await page.waitForFunction(() => {
    const s = document.getElementById("status").textContent;
    return (s && !s.startsWith("Reading")) || !document.getElementById("error").hidden;
  });
}

// ---- each image: info, tables, map

for (const image of images) {
  const name = basename(image);
  const dir = freshDir("vrx-cli-");
  copyFileSync(image, join(dir, name));
  await openInPage(image);

  const info = vrx(dir, ["info", name]);
  if (info.status !== 0) {
    same(`${name}: the refusal to show it`, (await text("error")).trim(),
         `${name} cannot be shown: ${cliError(info)}`);
    check(`${name}: nothing else is shown`, !(await visible("views")));
    continue;
  }
  same(`${name}: BIOS information`, await text("info-text"), info.stdout);

  const tables = vrx(dir, ["tables", name]);
  same(`${name}: start-up tables`, await text("tables-text"),
       tables.status === 0 ? tables.stdout : `The start-up tables cannot be shown: ${cliError(tables)}`);

  const map = vrx(dir, ["map", name]);
  if (map.status === 0) {
    same(`${name}: map table`, await text("map-text"), map.stdout);
    vrx(dir, ["map", name, "--svg", "map.svg"]);
    const svg = await page.$eval("#map-picture", async (img) => (await fetch(img.src)).text());
    same(`${name}: map SVG`, svg, readFileSync(join(dir, "map.svg"), "latin1"));
    const shown = await page.$eval("#map-picture", (img) => img.complete && img.naturalWidth > 0);
    check(`${name}: the map is drawn`, shown);
  } else {
    same(`${name}: map refusal`, await text("map-text"), `The map cannot be drawn: ${cliError(map)}`);
  }
  rmSync(dir, { recursive: true, force: true });
}

// ---- the map's download, on the first sample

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

{
  const sample = images[0];
  const svgName = basename(sample).replace(/\.[^.]*$/, "") + "-map.svg";
  const dir = freshDir("vrx-svg-");
  copyFileSync(sample, join(dir, basename(sample)));
  const map = vrx(dir, ["map", basename(sample), "--svg", "map.svg"]);
  if (map.status === 0) {
    await openInPage(sample);
    await page.click('[data-view="map"]');
    await page.click("#map-download");
    const got = await waitForDownload(svgName);
    check("map: the SVG is downloaded under its name", got !== null);
    check("map: the downloaded SVG equals vrxflash map --svg's file",
          got !== null && Buffer.compare(got, readFileSync(join(dir, "map.svg"))) === 0);
  }
  rmSync(dir, { recursive: true, force: true });
}

// ---- edits on the first sample

async function setFields(values) {
  await page.click('[data-view="edit"]');
  for (const [field, value] of Object.entries(values)) {
    await page.$eval(`#edit-form [name="${field}"]`, (e, v) => {
      e.value = v;
      e.dispatchEvent(new Event("input", { bubbles: true }));
    }, value);
  }
}

// The same values given to vrxflash edit as flags named after the fields.
// The edit stamps the minute: vrxflash runs before and after the page, and
// the page's copy must equal one of the two.
async function editSideBySide(image, values) {
  const name = basename(image);
  const outName = name.replace(/(\.[^.]*)?$/, "-edited$1");
  const flags = Object.entries(values).flatMap(([field, value]) =>
    field === "register" ? ["--register", value] : ["--" + field, value]);
  const words = ["vrxflash", "edit", name, outName, ...flags];
  await openInPage(image);
  await setFields(values);
  const command = await text("edit-command");
  const shown = [...command.matchAll(/'([^']*)'|(\S+)/g)].map((m) => m[1] ?? m[2]);
  same(`edit ${flags.join(" ")}: the page's command line`, shown.join(" "), words.join(" "));
  const dir = freshDir("vrx-edit-");
  copyFileSync(image, join(dir, name));
  const before = vrx(dir, words.slice(1));
  const beforeBytes = before.status === 0 ? readFileSync(join(dir, outName)) : null;
  await page.click('#edit-form button[type="submit"]');
  await page.waitForFunction(() => !document.getElementById("edit-result").hidden ||
                                   !document.getElementById("error").hidden);
  // edit keeps an existing file: the first run's copy makes room for the second.
  rmSync(join(dir, outName), { force: true });
  const after = vrx(dir, words.slice(1));
  const afterBytes = after.status === 0 ? readFileSync(join(dir, outName)) : null;
  return { name, outName, command, dir, before, beforeBytes, after, afterBytes };
}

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
  const match = got && [e.beforeBytes, e.afterBytes].find((b) => b && Buffer.compare(got, b) === 0);
  check("edit: the download equals vrxflash edit's file byte for byte", Boolean(match),
        `command: ${e.command}`);
  const run = match === e.beforeBytes ? e.before : e.after;
  same("edit: the edit's report", await text("edit-text"), run.stdout);
  if (got) {
    // An edit of the edited copy verifies its integrity record first.
    writeFileSync(join(e.dir, "downloaded.rom"), got);
    const again = vrx(e.dir, ["edit", "downloaded.rom", "again.rom"]);
    check("edit: the downloaded image's integrity record verifies", again.status === 0, again.stderr);
  }
  await page.screenshot({ path: join(outDir, "page-edit.png"), fullPage: true });
}

// Refused edits: the library's texts and vrxflash's own checks.
for (const [what, values] of [
  ["a header byte of 99", { "header-bytes": "99.1.0.1" }],
  ["a part number without 113- or 133-", { "part-number": "abc-7A100-102" }],
  ["a part number of the wrong length", { "part-number": "113-7A1" }],
  ["a clock edit", { "memory-clock": "200" }],
  ["an unknown register", { "apply-registers": "1", "register": "reg-0x999=1" }],
]) {
  const e = await editSideBySide(images[0], values);
  check(`refused edit, ${what}: vrxflash refuses it too`, e.before.status !== 0);
  same(`refused edit, ${what}: the page shows its text`, (await text("error")).trim(),
       `The edit was refused: ${cliError(e.before)}`);
  check(`refused edit, ${what}: no download is offered`, !(await visible("edit-result")));
}

// ---- the open button, drag and drop, the screenshots

{
  const sample = images[images.length > 2 ? 2 : 0];
  await page.evaluate(() => { document.getElementById("status").textContent = ""; });
  const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 5000 }).catch(() => null),
                                       page.click("#open-button")]);
  check("the open button asks for a file", chooser !== null);
  if (chooser) {
    await chooser.accept([sample]);
    await page.waitForFunction(() => document.getElementById("status").textContent.includes("read on this machine"));
    const dir = freshDir("vrx-button-");
    copyFileSync(sample, join(dir, basename(sample)));
    same("the open button: the chosen file is shown", await text("info-text"),
         vrx(dir, ["info", basename(sample)]).stdout);
    rmSync(dir, { recursive: true, force: true });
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
  const dir = freshDir("vrx-drop-");
  copyFileSync(sample, join(dir, basename(sample)));
  same("drop: the dropped file is shown", await text("info-text"), vrx(dir, ["info", basename(sample)]).stdout);
  await page.click('[data-view="map"]');
  await page.screenshot({ path: join(outDir, "page-map.png"), fullPage: true });
  await page.click('[data-view="info"]');
  await page.screenshot({ path: join(outDir, "page.png"), fullPage: true });
}

check("no request but the page's own files", foreignRequests.length === 0, foreignRequests.join("\n"));

// Opened as a file, the page cannot load its module: it must say what to
// do, not sit at "Loading".
{
  const filePage = await browser.newPage();
  await filePage.goto(pathToFileURL(join(webDir, "index.html")).href);
  await filePage.waitForFunction(() => !document.getElementById("error").hidden, { timeout: 5000 }).catch(() => {});
  const shown = await filePage.$eval("#error", (e) => (e.hidden ? "" : e.textContent));
  const status = await filePage.$eval("#status", (e) => e.textContent);
  const dead = await filePage.$eval("#open-button", (e) => e.disabled);
  check("opened as a file: the page says to serve it, and offers no open button",
        shown.includes("python3 -m http.server") && status === "" && dead, `status: ${status}\nerror: ${shown}`);
  await filePage.close();
}
check("no console error", consoleErrors.length === 0, consoleErrors.join("\n"));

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
