// The web page in a real browser: Debian's Chromium, driven headless over
// the DevTools protocol, opens the page served from 127.0.0.1, loads the
// sample pictures through the file input, and checks what a person sees
// and takes away: the drawing with its shapes and texts, the identify
// line, downloads byte-identical to the native tool's outputs, the
// filter's message for a picture that is not valid, the size limits of
// pictures and palettes, the palettes' messages as the tool words them,
// and the module's memory and recovery over many conversions.
//
//   node page_test.mjs SITE-DIR PIC2CGM SAMPLES-DIR WORK-DIR
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import puppeteer from "puppeteer-core";

const [siteDir, tool, samplesDir, workDir] = process.argv.slice(2);
const samples = fs.readdirSync(samplesDir).filter((f) => f.endsWith(".pic")).sort();
let failures = 0;

function check(ok, what) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failures++;
}

const kTypes = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm" };
function serve() {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    const file = path.join(siteDir, name === "/" ? "index.html" : name);
    if (!file.startsWith(path.resolve(siteDir)) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": kTypes[path.extname(file)] ?? "application/octet-stream" });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// What the native tool writes for a picture: the forms the page offers.
function nativeOutputs(picture, settings = []) {
  const dir = path.join(workDir, "native");
  fs.mkdirSync(dir, { recursive: true });
  const stem = path.basename(picture, ".pic");
  const run = (args, out) => {
    execFileSync(tool, [...args, ...settings, picture, "-o", out], { stdio: ["ignore", "ignore", "ignore"] });
    return fs.readFileSync(out);
  };
  return {
    [`${stem}-exact.cgm`]: run(["convert", "--exact"], path.join(dir, `${stem}-exact.cgm`)),
    [`${stem}.cgm`]: run(["convert"], path.join(dir, `${stem}.cgm`)),
    [`${stem}.svg`]: run(["convert", "--format", "svg"], path.join(dir, `${stem}.svg`)),
  };
}

// The shapes and texts of an SVG document, for comparing drawings.
function shapesOf(svgText) {
  const count = (tag) => (svgText.match(new RegExp(`<${tag}[\\s>]`, "g")) ?? []).length;
  const texts = Array.from(svgText.matchAll(/<text[^>]*>([^<]*)<\/text>/g), (m) => m[1]
    .replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, "\"").replace(/&apos;/g, "'").replace(/&amp;/g, "&")
    .trim()).filter((t) => t !== "");
  return { polygons: count("polygon"), lines: count("line") + count("polyline"), texts };
}

// The downloaded file once it is complete: `size` bytes, or what is there
// after a few seconds.
async function waitForFile(file, size) {
  for (let i = 0; i < 60; i++) {
    if (fs.existsSync(file) && fs.statSync(file).size === size) return fs.readFileSync(file);
    await new Promise((r) => setTimeout(r, 50));
  }
  return fs.existsSync(file) ? fs.readFileSync(file) : null;
}

// Clicks a download button until its file arrives: the browser may drop a
// download that follows another too closely.
async function download(button, file, size) {
  for (let attempt = 0; attempt < 3; attempt++) {
    await button.click();
    const bytes = await waitForFile(file, size);
    if (bytes !== null) return bytes;
  }
  return null;
}

const moduleSize = fs.statSync(path.join(siteDir, "pic2cgm.wasm")).size + fs.statSync(path.join(siteDir, "pic2cgm.js")).size;
check(moduleSize <= 1024 * 1024, `the module is ${moduleSize} bytes, at most 1 MB`);

const server = await serve();
const url = `http://127.0.0.1:${server.address().port}/`;
const downloads = path.join(workDir, "downloads");
fs.rmSync(downloads, { recursive: true, force: true });
fs.mkdirSync(downloads, { recursive: true });
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  userDataDir: path.join(workDir, "profile"),
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-dev-shm-usage"],
});
try {
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  const requests = [];
  page.on("request", (r) => requests.push(r.url()));
  // Every read of a file's bytes, by the file's size: a file over its
  // limit is refused before it is read.
  await page.evaluateOnNewDocument(() => {
    window.fileReads = [];
    for (const method of ["arrayBuffer", "text", "stream"]) {
      const original = Blob.prototype[method];
      Blob.prototype[method] = function (...args) {
        window.fileReads.push(this.size);
        return original.apply(this, args);
      };
    }
  });
  const cdp = await page.createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  await page.setViewport({ width: 1100, height: 900 });
  await page.goto(url, { waitUntil: "load" });
  await page.waitForSelector("body[data-ready='true']", { timeout: 20000 });
  check((await page.$eval("#privacy", (p) => p.textContent)).includes("never uploaded"), "the page says nothing is uploaded");
  check(await page.$eval("label[for='files']", (l) => l.textContent.trim() !== ""), "the file input has a label");

  const input = await page.$("#files");
  await input.uploadFile(...samples.map((s) => path.join(samplesDir, s)));
  await page.waitForSelector(`#results[data-done='${samples.length}']`, { timeout: 20000 });
  const articles = await page.$$("#results article");
  check(articles.length === samples.length, `${samples.length} pictures shown`);

  for (let i = 0; i < samples.length; i++) {
    const name = samples[i];
    const article = articles[i];
    const native = nativeOutputs(path.join(samplesDir, name));
    const stem = path.basename(name, ".pic");
    const shown = await article.$eval(".drawing svg", (svg) => svg.outerHTML);
    const want = shapesOf(native[`${stem}.svg`].toString("utf8"));
    const got = shapesOf(shown);
    check(got.polygons === want.polygons && got.lines === want.lines,
      `${name}: the drawing has the tool's ${want.polygons} polygons and ${want.lines} lines (shown ${got.polygons}, ${got.lines})`);
    check(JSON.stringify(got.texts) === JSON.stringify(want.texts), `${name}: the drawing has the texts ${JSON.stringify(want.texts)}`);
    const label = await article.$eval(".drawing", (d) => d.getAttribute("aria-label"));
    check(want.texts.every((t) => label.includes(t)), `${name}: the drawing's text alternative names its texts`);
    const identify = await article.$eval(".identify", (p) => p.textContent);
    const nativeIdentify = execFileSync(tool, ["identify", path.join(samplesDir, name)]).toString().trim();
    check(identify === `${name}${nativeIdentify.slice(nativeIdentify.indexOf(":"))}`, `${name}: the identify line is the tool's`);

    const buttons = await article.$$("button[data-file]");
    check(buttons.length === 3, `${name}: three downloads offered`);
    for (const button of buttons) {
      const file = await button.evaluate((b) => b.dataset.file);
      const bytes = await download(button, path.join(downloads, file), native[file]?.length ?? 0);
      check(bytes !== null && native[file] !== undefined && Buffer.compare(bytes, native[file]) === 0,
        `${name}: the download ${file} is byte for byte the tool's`);
    }
  }

  await page.screenshot({ path: path.join(workDir, "page-samples.png"), fullPage: true });

  // The tool's settings: code page 850 translated to UTF-8, and a palette.
  const chart = fs.readFileSync(path.join(samplesDir, "chart.pic"));
  const at = chart.indexOf(Buffer.from("Units"));
  check(at > 0, "chart.pic has the text Units");
  const accented = Buffer.from(chart);
  accented[at] = 0x9b;  // a cent sign in code page 437, o with a stroke in 850
  const accentedPath = path.join(workDir, "accented.pic");
  fs.writeFileSync(accentedPath, accented);
  const palettePath = path.join(workDir, "palette.txt");
  fs.writeFileSync(palettePath, "# a palette of the user's\ncolour 0 250 250 240\ncolour 3 10 120 30\n");
  await input.uploadFile(accentedPath);
  await page.waitForSelector("#results[data-done='1'] button[data-file]", { timeout: 20000 });
  // Each change of a setting opens the picture again.
  await page.select("#codepage", "850");
  await page.click("#utf8");
  await (await page.$("#palette")).uploadFile(palettePath);
  const translated = await page.waitForFunction(
    () => document.querySelector("#results[data-done='1'] .drawing svg")?.textContent.includes("\u00f8nits"),
    { timeout: 20000 }).then(() => true, () => false);
  check(translated, "the text is translated from code page 850");
  const painted = await page.waitForFunction(
    () => document.querySelector("#results[data-done='1'] .drawing svg")?.outerHTML.toLowerCase().includes("#fafaf0"),
    { timeout: 20000 }).then(() => true, () => false);
  check(painted, "the picture is drawn in the palette's colours");
  const settingsNative = nativeOutputs(accentedPath, ["--text-encoding", "utf-8", "--pic-codepage", "850", "--palette", palettePath]);
  for (const button of await page.$$("#results button[data-file]")) {
    const file = await button.evaluate((b) => b.dataset.file);
    const bytes = await download(button, path.join(downloads, file), settingsNative[file]?.length ?? 0);
    check(bytes !== null && settingsNative[file] !== undefined && Buffer.compare(bytes, settingsNative[file]) === 0,
      `code page 850, UTF-8 and a palette: the download ${file} is byte for byte the tool's`);
  }

  // Every control reachable from the keyboard, in the page's order.
  const reached = [];
  for (let i = 0; i < 6; i++) {
    await page.keyboard.press("Tab");
    reached.push(await page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName));
  }
  check(["files", "codepage", "utf8", "palette"].every((id) => reached.includes(id)), `the controls take the keyboard (${reached.join(", ")})`);

  // A picture that is not valid: the filter's message, in words.
  const bad = path.join(workDir, "damaged.pic");
  const signature = fs.readFileSync(path.join(samplesDir, samples[0])).subarray(0, 17);
  fs.writeFileSync(bad, Buffer.concat([signature, Buffer.alloc(30)]));
  await input.uploadFile(bad);
  await page.waitForSelector("#results[data-done='1'] [role='alert']", { timeout: 20000 });
  const alert = await page.$eval("[role='alert']", (p) => p.textContent);
  check(alert.includes("PIC-Datei ungültig") && alert.includes("damaged PIC picture (status 0x9D04)"),
    `a damaged picture shows the filter's message: "${alert}"`);
  check((await page.$$("#results button")).length === 0, "a damaged picture offers no downloads");

  // What each entry shows, once the page has opened `files` (null when it
  // does not finish).
  async function openAll(files) {
    // The input changes (and the page opens) only when the files differ.
    await page.evaluate(() => {
      document.getElementById("files").value = "";
      delete document.getElementById("results").dataset.done;
    });
    await input.uploadFile(...files);
    const finished = await page.waitForSelector(`#results[data-done='${files.length}']`, { timeout: 60000 })
      .then(() => true, () => false);
    if (!finished) return null;
    return page.$$eval("#results article", (all) => all.map((a) => ({
      name: a.querySelector("h2").textContent,
      alert: a.querySelector("[role='alert']")?.textContent ?? "",
      svg: a.querySelector(".drawing svg")?.outerHTML ?? "",
      downloads: a.querySelectorAll("button[data-file]").length,
    })));
  }
  const statusText = () => page.$eval("#status", (p) => p.textContent);
  const converted = (shown) => shown.svg !== "" && shown.downloads === 3 && shown.alert === "";
  const chartPath = path.join(samplesDir, "chart.pic");
  const salesPath = path.join(samplesDir, "sales.pic");

  // Pictures: at most 16 MiB, the larger ones refused unread in the tool's
  // words. Sparse files: a picture with nothing but zeros after it.
  const limits = await page.$eval("#limits", (p) => p.textContent);
  check(limits.includes("16777216") && limits.includes("65536"), `the page states its limits: "${limits.replace(/\s+/g, " ").trim()}"`);
  const refusals = await page.evaluate(async () => {
    const module = await starting;
    const refused = [[0, 16777217], [1, 4097], [2, 65537], [3, 4097], [4, 1]].every(([which, size]) => module._web_input(which, size) === 0);
    const taken = [[0, 16777216], [2, 65536]].every(([which, size]) => module._web_input(which, size) !== 0);
    module._web_release();
    return refused && taken;
  });
  check(refusals, "the module takes no input over its limits");
  const padded = (name, size) => {
    const file = path.join(workDir, name);
    fs.writeFileSync(file, chart);
    fs.truncateSync(file, size);
    return file;
  };
  await page.evaluate(() => { document.getElementById("palette").value = ""; });
  const large = [padded("limit.pic", 16777216), padded("over.pic", 16777217), padded("huge.pic", 1024 * 1024 * 1024)];
  await page.evaluate(() => { window.fileReads = []; });
  const sized = await openAll([large[2], large[1], large[0], chartPath]);
  check(sized !== null, "pictures over the limit, at it and under it are opened");
  for (const [i, name] of [[0, "huge.pic"], [1, "over.pic"]]) {
    const words = `${name} could not be converted. ${name}: too large (over 16777216 bytes).`;
    check(sized?.[i].alert === words && sized[i].downloads === 0, `${name} is refused: "${sized?.[i].alert}"`);
  }
  check(sized !== null && converted(sized[2]), "a picture of exactly 16777216 bytes converts");
  check(sized !== null && converted(sized[3]), "the picture after the refused ones converts");
  const reads = await page.evaluate(() => window.fileReads);
  check(reads.every((size) => size <= 16777216), `no file over the limit is read (read: ${reads.join(", ")})`);
  check((await statusText()) === "4 pictures opened.", `the status line: "${await statusText()}"`);

  // Palettes: at most 64 KiB, read as bytes, refused with the tool's own
  // message; an accepted one gives the tool's bytes. A huge palette refused
  // leaves the palettes after it working.
  const colour0 = "colour 0 250 250 240\n";
  const paletteCases = [
    { file: "huge.txt", text: "#".repeat(3200000) + "\n" + colour0 },
    { file: "over.txt", text: "#".repeat(65536 - colour0.length) + "\n" + colour0 },
    { file: "umlaut.txt", text: "# Grün und Weiß\ncolour 0 250 250 240" },
    { file: "limit.txt", text: "#".repeat(65535 - colour0.length) + "\n" + colour0 },
    { file: "wrong.txt", text: "# ü\ncolour 99 1 2 3\n" },
  ];
  const paletteInput = await page.$("#palette");
  await openAll([chartPath]);
  await page.evaluate(() => { window.fileReads = []; });
  for (const { file, text } of paletteCases) {
    fs.writeFileSync(path.join(workDir, file), text);
    const size = Buffer.byteLength(text);
    let toolSays = "";
    try {
      execFileSync(tool, ["convert", "--palette", file, chartPath, "-o", path.join(workDir, "palette-out.cgm")],
        { cwd: workDir, stdio: ["ignore", "ignore", "pipe"] });
    } catch (e) {
      toolSays = e.stderr.toString().trim().replace(/^pic2cgm: /, "");
    }
    await page.evaluate(() => { delete document.getElementById("results").dataset.done; });
    await paletteInput.uploadFile(path.join(workDir, file));
    const finished = await page.waitForSelector("#results[data-done='1']", { timeout: 60000 }).then(() => true, () => false);
    const shown = finished ? await page.$eval("#results article", (a) => ({
      alert: a.querySelector("[role='alert']")?.textContent ?? "",
      svg: a.querySelector(".drawing svg")?.outerHTML.toLowerCase() ?? "",
    })) : { alert: "(not opened)", svg: "" };
    if (toolSays !== "") {
      check(shown.alert === `chart.pic could not be converted: the palette: ${toolSays}.`,
        `the palette ${file} (${size} bytes) is refused as the tool refuses it: "${shown.alert}"`);
      continue;
    }
    check(shown.svg.includes("#fafaf0"), `the palette ${file} (${size} bytes) is applied`);
    const want = nativeOutputs(chartPath, ["--palette", path.join(workDir, file)])["chart.cgm"];
    fs.rmSync(path.join(downloads, "chart.cgm"), { force: true });
    const button = await page.$("#results button[data-file='chart.cgm']");
    const bytes = button === null ? null : await download(button, path.join(downloads, "chart.cgm"), want.length);
    check(bytes !== null && Buffer.compare(bytes, want) === 0, `the palette ${file}: the portable CGM is byte for byte the tool's`);
  }
  const paletteReads = await page.evaluate(() => window.fileReads);
  check(paletteReads.every((size) => size <= 65536), `no palette over the limit is read (read: ${paletteReads.join(", ")})`);
  await page.evaluate(() => { document.getElementById("palette").value = ""; });

  // A failure inside the module: its heap used up, the next conversion
  // aborts it. The page tells which picture failed, starts a new module,
  // and the pictures after it convert.
  const taken = await page.evaluate(async () => {
    const module = await starting;
    let blocks = 0;
    while (module._malloc(1 << 20) !== 0) blocks++;
    while (module._malloc(64) !== 0) blocks++;
    return blocks;
  });
  check(taken > 0, `the module's heap is used up (${taken} blocks)`);
  const recovered = await openAll([chartPath, salesPath]);
  check(recovered?.[0].alert.startsWith("chart.pic could not be converted: the converter failed (") && recovered[0].downloads === 0,
    `the picture the module fails on says so: "${recovered?.[0].alert}"`);
  check(recovered !== null && converted(recovered[1]), "the picture after it converts in a new module");
  const afterFailure = await statusText();
  check(afterFailure === "2 pictures opened. The converter failed on chart.pic and was started again.",
    `the status line tells the failure: "${afterFailure}"`);
  const again = await openAll([chartPath]);
  check(again !== null && converted(again[0]), "the next opening converts");

  // The module's memory over repeated conversions: each conversion's
  // inputs and outputs are freed (the heap in use returns to where it was
  // after the first round), and the module's memory stops growing, within
  // its initial 16 MiB, the largest picture's 16 MiB and 16 MiB more.
  const rounds = [];
  for (let round = 0; round < 6; round++) {
    const shown = await openAll([...samples.map((s) => path.join(samplesDir, s)), ...large]);
    rounds.push(await page.evaluate(async () => {
      const module = await starting;
      return { memory: module.HEAPU8.buffer.byteLength, inUse: module._web_heap_in_use() };
    }));
    if (shown === null) break;
  }
  const first = rounds[0];
  check(rounds.length === 6 && rounds.every((r) => r.inUse === first.inUse),
    `nothing of a conversion stays in the module's heap (in use: ${rounds.map((r) => r.inUse).join(", ")})`);
  check(rounds.length === 6 && rounds.every((r) => r.memory === first.memory) && first.memory <= 48 * 1024 * 1024,
    `the module's memory stops growing, at most 48 MiB (${rounds.map((r) => r.memory).join(", ")})`);
  for (const file of large) fs.rmSync(file, { force: true });

  await page.screenshot({ path: path.join(workDir, "page.png"), fullPage: true });
  check(errors.length === 0, `no script errors${errors.length ? ": " + errors.join("; ") : ""}`);
  check(requests.every((r) => r.startsWith(url) || r.startsWith("blob:") || r.startsWith("data:")),
    "the page fetches nothing but its own files");
} finally {
  await browser.close();
  server.close();
}
console.log(failures === 0 ? "PASS: the web page" : `FAIL: ${failures} check(s)`);
process.exit(failures === 0 ? 0 : 1);
