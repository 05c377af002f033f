// The page's script: reads the chosen pictures, hands them to the
// converter module (the filter itself, built for the browser), shows what
// it made as a gallery of tiles, and makes the downloads: the SVG preview
// and both CGM forms from the module, a PNG drawn from the SVG on a
// canvas, a PDF drawn from the SVG with its texts kept as text, and a ZIP
// of every picture in one form. Nothing leaves the page.
"use strict";

const statusLine = document.getElementById("status");
const gallery = document.getElementById("gallery");
const filesInput = document.getElementById("files");
const paletteInput = document.getElementById("palette");
const pngWidthInput = document.getElementById("png-width");
const allSection = document.getElementById("all");
const viewer = document.getElementById("viewer");
// The promise of the module in use: the one that starts or last started.
let starting = null;
// The largest picture and palette file the module takes, in bytes.
let limits = null;

// Inputs and outputs as the module numbers them.
const PICTURE = 0, PICTURE_NAME = 1, PALETTE = 2, PALETTE_NAME = 3;
const EXACT = 0, PORTABLE = 1, SVG = 2;

// The forms a picture is downloaded in: the file's extension as convert
// names its outputs (both CGM forms are FILE.cgm), its type, and its words.
const FORMS = {
  svg: { extension: ".svg", type: "image/svg+xml", words: "SVG" },
  cgm: { extension: ".cgm", type: "image/cgm", words: "portable CGM" },
  exact: { extension: ".cgm", type: "image/cgm", words: "the filter's exact CGM" },
  png: { extension: ".png", type: "image/png", words: "PNG" },
  pdf: { extension: ".pdf", type: "application/pdf", words: "PDF" },
};

// The name of an output as convert gives it: the picture's name with its
// extension replaced (a name that begins with its only dot keeps it).
function outputName(name, form) {
  const dot = name.lastIndexOf(".");
  return (dot > 0 ? name.slice(0, dot) : name) + FORMS[form].extension;
}

// A new instance of the module, which replaces the one before: after a
// failure inside it (an abort, running out of memory) nothing of the old
// instance is used again.
function startConverter() {
  starting = createPic2cgm().then((module) => {
    limits = { picture: module._web_limit(PICTURE), palette: module._web_limit(PALETTE) };
    return module;
  });
  return starting;
}

// A name as the module takes it: UTF-8, at most its first 1024
// characters, which stay inside the module's limit of 4096 bytes.
function nameBytes(name) {
  return new TextEncoder().encode(Array.from(name).slice(0, 1024).join(""));
}

// Copies `bytes` into the module's heap as input `which`.
function give(module, which, bytes) {
  const at = module._web_input(which, bytes.length);
  if (at === 0) throw new Error(`the converter has no room for ${bytes.length} bytes`);
  module.HEAPU8.set(bytes, at);
}

function output(module, which) {
  const at = module._web_output(which);
  return module.HEAPU8.slice(at, at + module._web_output_size(which));
}

// Converts one picture's bytes with a palette's bytes (none for the
// default palette): everything is copied out of the module, whose memory
// of the conversion is then released. Throws when the module fails; the
// module is not to be used again then.
function convert(module, name, bytes, palette, settings) {
  give(module, PICTURE, bytes);
  give(module, PICTURE_NAME, nameBytes(name));
  give(module, PALETTE, palette.bytes);
  give(module, PALETTE_NAME, nameBytes(palette.name));
  const status = module._web_convert(settings.utf8, settings.codePage);
  const result = {
    status,
    message: module.UTF8ToString(module._web_message()),
    failure: module.UTF8ToString(module._web_failure()),
    identify: module.UTF8ToString(module._web_identify()),
    description: module.UTF8ToString(module._web_description()),
    error: module.UTF8ToString(module._web_error()),
    exact: output(module, EXACT), portable: output(module, PORTABLE), svg: output(module, SVG),
  };
  module._web_release();
  return result;
}

function hex(status) {
  return "0x" + status.toString(16).toUpperCase().padStart(4, "0");
}

function errorText(error) {
  return error instanceof Error ? `${error.name}: ${error.message}` : `an exception (${String(error)})`;
}

function counted(count, one, many) {
  return `${count.toLocaleString("en-US")} ${count === 1 ? one : many}`;
}

// "a", "a and b", "a, b and c".
function listed(parts) {
  return parts.length <= 1 ? parts.join("") : `${parts.slice(0, -1).join(", ")} and ${parts.at(-1)}`;
}

// The picture's facts (identify's JSON object) as the words under it:
// its size, then what it holds, or that it draws nothing.
function aboutWords(picture) {
  const facts = picture.facts;
  const kinds = facts.byKind ?? {};
  const texts = facts.texts ?? 0;
  const polygons = (kinds.polygon ?? 0) + (kinds["edged polygon"] ?? 0);
  const lines = kinds.line ?? 0;
  const calls = facts.subPictureCalls ?? 0;
  const size = `${picture.width} × ${picture.height} pixels, ${counted(facts.bytes ?? 0, "byte", "bytes")}`;
  if (texts + polygons + lines === 0) return `${size}: it draws nothing.`;
  const parts = [];
  if (texts > 0) parts.push(counted(texts, "text", "texts"));
  if (polygons > 0) parts.push(counted(polygons, "polygon", "polygons"));
  if (lines > 0) parts.push(counted(lines, "line", "lines"));
  if (calls > 0) parts.push(counted(calls, "sub-picture", "sub-pictures"));
  return `${size}: ${listed(parts)}.`;
}

// What a file that is not a PIC picture is instead, from its description.
function otherKind(facts) {
  if (facts.recognised && facts.kind !== "PIC picture") return `it is a ${facts.kind}`;
  return facts.looksLike ? `it looks like ${facts.looksLike}` : "";
}

// A failed conversion in the user's words first, then the details as the
// filter and the tool give them.
function failureOf(name, result, facts) {
  const details = [];
  if (result.message !== "") details.push(`The filter says: "${result.message}"`);
  details.push(result.failure !== "" ? `${name}: ${result.failure}` : `status ${hex(result.status)}`);
  if (result.error !== "") details.push(result.error);
  const what = facts.failure ?? result.failure;
  let words = "This picture could not be converted.";
  if (result.status === 0) {
    words = "The picture converted, but its preview could not be drawn.";
  } else if (what.startsWith("empty file")) {
    words = "This file is empty: it is not a PIC picture.";
  } else if (what.startsWith("not a PIC picture") || (facts.kind && facts.kind !== "PIC picture")) {
    const other = otherKind(facts);
    words = `This file is not a PIC picture${other ? ": " + other : ""}.`;
  } else if (what.startsWith("damaged PIC picture")) {
    words = "This file is a damaged PIC picture: the filter could not read it to its end.";
  } else if (what.startsWith("its metafile is over")) {
    words = "This picture is too large to convert: its metafile would not fit in one record.";
  }
  return { words, details };
}

// A picture opened: its name and either its drawing (SVG text, size in
// pixels, texts, outputs) or its failure.
function pictureOf(name, result) {
  let facts = {};
  try {
    facts = JSON.parse(result.description);
  } catch {
    facts = {};
  }
  const picture = { name, facts, identify: result.identify };
  if (result.status === 0xFFFF) {
    picture.failure = { words: `The palette file ${paletteInput.files[0]?.name ?? ""} could not be used, so nothing was converted.`,
      details: [result.error] };
    return picture;
  }
  if (result.status !== 0 || result.svg.length === 0) {
    picture.failure = failureOf(name, result, facts);
    return picture;
  }
  picture.svg = result.svg;
  picture.exact = result.exact;
  picture.portable = result.portable;
  const doc = new DOMParser().parseFromString(new TextDecoder().decode(result.svg), "image/svg+xml");
  const root = doc.documentElement;
  picture.width = Number(root.getAttribute("width")) || 960;
  picture.height = Number(root.getAttribute("height")) || 720;
  picture.texts = Array.from(root.querySelectorAll("text"), (t) => t.textContent.trim()).filter((t) => t !== "");
  return picture;
}

// A file refused before the module saw it, in the user's words.
function refusedPicture(name, words, detail) {
  return { name, facts: {}, identify: "", failure: { words, details: [detail] } };
}

function textsLabel(picture) {
  return picture.texts.length > 0
    ? `The picture ${picture.name}, with the texts: ${picture.texts.join(", ")}`
    : `The picture ${picture.name}, without texts`;
}

// --- The downloads ---------------------------------------------------

function save(bytes, fileName, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement("a");
  a.href = url;
  a.download = fileName;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// The PNG width chosen, within the tool's bounds (1 to 16384 pixels).
function pngWidth() {
  const width = Math.round(Number(pngWidthInput.value));
  return Number.isFinite(width) ? Math.min(16384, Math.max(1, width)) : 960;
}

// The picture's SVG drawn on a canvas `width` pixels wide, its height in
// the picture's proportions (rounded, as the tool's PNG).
async function pngOf(picture, width) {
  const height = Math.max(1, Math.round((width * picture.height) / picture.width));
  const url = URL.createObjectURL(new Blob([picture.svg], { type: "image/svg+xml" }));
  try {
    const image = new Image();
    image.src = url;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    canvas.getContext("2d").drawImage(image, 0, 0, width, height);
    const blob = await new Promise((resolve, reject) =>
      canvas.toBlob((b) => (b ? resolve(b) : reject(new Error("the canvas made no PNG"))), "image/png"));
    return new Uint8Array(await blob.arrayBuffer());
  } finally {
    URL.revokeObjectURL(url);
  }
}

// A character the standard PDF fonts lack: they hold the Western European
// set (printable ASCII, Latin-1 and the typographic signs beside them).
const BEYOND_STANDARD_FONTS = /[^\x20-\x7E\xA0-\xFF\u0152\u0153\u0160\u0161\u0178\u017D\u017E\u0192\u02C6\u02DC\u2013\u2014\u2018-\u201A\u201C-\u201E\u2020-\u2022\u2026\u2030\u2039\u203A\u20AC\u2122]/;
const PDF_FONT = "DejaVu Sans";

// Texts with a character the standard fonts lack are drawn in the page's
// own font (every character of code pages 437 and 850); true when any is.
function useOwnFont(pdf, svg) {
  const texts = Array.from(svg.querySelectorAll("text")).filter((t) => BEYOND_STANDARD_FONTS.test(t.textContent));
  if (texts.length === 0 || typeof window.pic2cgmPdfFont !== "string") return false;
  pdf.addFileToVFS("DejaVuSans.ttf", window.pic2cgmPdfFont);
  for (const style of ["normal", "bold", "italic", "bolditalic"]) pdf.addFont("DejaVuSans.ttf", PDF_FONT, style);
  for (const text of texts) text.setAttribute("font-family", PDF_FONT);
  return true;
}

// The picture's SVG as a PDF page of its size (a CSS pixel is 0.75
// points, as the tool's PDF), its texts as PDF text.
async function pdfOf(picture) {
  const { jsPDF, svg2pdf } = window.pic2cgmLibraries;
  const width = picture.width * 0.75, height = picture.height * 0.75;
  const pdf = new jsPDF({ orientation: width > height ? "landscape" : "portrait", unit: "pt", format: [width, height], compress: true });
  pdf.setProperties({ title: picture.name, creator: "pic2cgm" });
  const doc = new DOMParser().parseFromString(new TextDecoder().decode(picture.svg), "image/svg+xml");
  const svg = document.importNode(doc.documentElement, true);
  useOwnFont(pdf, svg);
  // Drawn from the document, where styles are computed, out of sight.
  const holder = document.createElement("div");
  holder.style.cssText = "position:absolute;left:-100000px;top:0;width:1px;height:1px;overflow:hidden";
  holder.setAttribute("aria-hidden", "true");
  holder.appendChild(svg);
  document.body.appendChild(holder);
  try {
    await svg2pdf(svg, pdf, { x: 0, y: 0, width, height });
  } finally {
    holder.remove();
  }
  return new Uint8Array(pdf.output("arraybuffer"));
}

async function bytesOf(picture, form) {
  switch (form) {
    case "svg": return picture.svg;
    case "cgm": return picture.portable;
    case "exact": return picture.exact;
    case "png": return pngOf(picture, pngWidth());
    default: return pdfOf(picture);
  }
}

function downloadButton(picture, form) {
  const button = document.createElement("button");
  button.type = "button";
  const fileName = outputName(picture.name, form);
  button.textContent = `Download ${fileName} (${FORMS[form].words})`;
  button.dataset.file = fileName;
  button.dataset.form = form;
  button.addEventListener("click", async () => {
    button.disabled = true;
    try {
      save(await bytesOf(picture, form), fileName, FORMS[form].type);
    } catch (error) {
      statusLine.textContent = `${fileName} could not be made (${errorText(error)}).`;
    } finally {
      button.disabled = false;
    }
  });
  return button;
}

// Every converted picture in the chosen form, in one ZIP; a name that
// comes twice gets "-2", "-3", ... before its extension.
async function downloadAll() {
  const form = document.getElementById("all-form").value;
  const { zipSync } = window.pic2cgmLibraries;
  const converted = shown.filter((p) => p.svg !== undefined);
  const members = {};
  const button = document.getElementById("download-all");
  button.disabled = true;
  try {
    for (const [i, picture] of converted.entries()) {
      let name = outputName(picture.name, form);
      for (let n = 2; members[name] !== undefined; n++) {
        name = outputName(picture.name, form).replace(/(\.[^.]*)$/, `-${n}$1`);
      }
      statusLine.textContent = `Making the ZIP: ${i + 1} of ${converted.length}…`;
      members[name] = await bytesOf(picture, form);
    }
    const fileName = `pictures-${form}.zip`;
    save(zipSync(members), fileName, "application/zip");
    statusLine.textContent = `${fileName}: ${counted(converted.length, "picture", "pictures")} in ${FORMS[form].words}.`;
  } catch (error) {
    statusLine.textContent = `The ZIP could not be made (${errorText(error)}).`;
  } finally {
    button.disabled = false;
  }
}

// --- The gallery and the large view -----------------------------------

// The pictures of the last opening, in the gallery's order.
let shown = [];
let thumbnails = [];

function clearGallery() {
  for (const url of thumbnails) URL.revokeObjectURL(url);
  thumbnails = [];
  shown = [];
  gallery.replaceChildren();
  allSection.hidden = true;
}

function span(className, text) {
  const element = document.createElement("span");
  element.className = className;
  element.textContent = text;
  return element;
}

// A tile: a button naming the picture and what it holds (or what went
// wrong), which opens the large view.
function addTile(picture) {
  const item = document.createElement("li");
  item.className = "tile";
  item.dataset.state = picture.failure ? "failed" : "converted";
  const button = document.createElement("button");
  button.type = "button";
  button.className = "open";
  button.setAttribute("aria-haspopup", "dialog");
  if (picture.svg) {
    const image = document.createElement("img");
    image.className = "thumb";
    image.alt = "";
    const url = URL.createObjectURL(new Blob([picture.svg], { type: "image/svg+xml" }));
    thumbnails.push(url);
    image.src = url;
    button.appendChild(image);
  } else {
    button.appendChild(span("blank", "No picture"));
    button.lastChild.setAttribute("aria-hidden", "true");
  }
  button.appendChild(span("name", picture.name));
  button.appendChild(span("about", picture.failure ? picture.failure.words : aboutWords(picture)));
  button.addEventListener("click", () => openViewer(picture, button));
  item.appendChild(button);
  gallery.appendChild(item);
  shown.push(picture);
}

// Zoom levels of the large view, as parts of the picture's own width; 0
// fits the picture to the window.
const ZOOMS = [0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 6, 8];
let zoom = 0;
let viewed = null;
let openedFrom = null;

function applyZoom() {
  const svg = document.querySelector("#viewer-picture svg");
  const level = document.getElementById("zoom-level");
  if (!svg || !viewed) return;
  if (zoom === 0) {
    svg.style.width = "100%";
    level.textContent = "Fitted to the window";
  } else {
    svg.style.width = `${Math.round(viewed.width * zoom)}px`;
    level.textContent = `${Math.round(zoom * 100)}%`;
  }
}

// The zoom level after `step` steps in or out from the one in use (from
// the level nearest the fitted size when fitted).
function zoomBy(step) {
  let current = zoom;
  if (current === 0) {
    const box = document.getElementById("viewer-scroll").clientWidth || viewed.width;
    current = box / viewed.width;
  }
  let index = ZOOMS.findIndex((z) => z >= current - 1e-9);
  if (index < 0) index = ZOOMS.length - 1;
  if (step > 0 && ZOOMS[index] <= current + 1e-9) index++;
  if (step < 0) index--;
  zoom = ZOOMS[Math.min(ZOOMS.length - 1, Math.max(0, index))];
  applyZoom();
}

function openViewer(picture, from) {
  viewed = picture;
  openedFrom = from;
  zoom = 0;
  document.getElementById("viewer-name").textContent = picture.name;
  document.getElementById("viewer-identify").textContent = picture.identify || "(not read)";
  const problem = document.getElementById("viewer-problem");
  const shownPart = document.getElementById("viewer-shown");
  const holder = document.getElementById("viewer-picture");
  const downloads = document.getElementById("viewer-downloads");
  holder.replaceChildren();
  downloads.replaceChildren();
  if (picture.failure) {
    document.getElementById("viewer-about").textContent = "";
    document.getElementById("viewer-problem-words").textContent = picture.failure.words;
    const details = document.getElementById("viewer-problem-details");
    details.replaceChildren(...picture.failure.details.map((d) => {
      const item = document.createElement("li");
      item.textContent = d;
      return item;
    }));
    problem.hidden = false;
    shownPart.hidden = true;
  } else {
    document.getElementById("viewer-about").textContent = aboutWords(picture);
    problem.hidden = true;
    shownPart.hidden = false;
    const doc = new DOMParser().parseFromString(new TextDecoder().decode(picture.svg), "image/svg+xml");
    const svg = document.importNode(doc.documentElement, true);
    svg.setAttribute("aria-hidden", "true");
    holder.setAttribute("aria-label", textsLabel(picture));
    holder.appendChild(svg);
    for (const form of Object.keys(FORMS)) downloads.appendChild(downloadButton(picture, form));
    applyZoom();
  }
  viewer.showModal();
  document.getElementById("viewer-close").focus();
}

document.getElementById("viewer-close").addEventListener("click", () => viewer.close());
viewer.addEventListener("close", () => {
  document.getElementById("viewer-picture").replaceChildren();
  viewed = null;
  // Back on the tile that opened the view, unless the browser has put the
  // focus there already and the user has moved on from it.
  const lost = document.activeElement === null || document.activeElement === document.body || viewer.contains(document.activeElement);
  if (lost && openedFrom && openedFrom.isConnected) openedFrom.focus();
});
document.getElementById("zoom-in").addEventListener("click", () => zoomBy(1));
document.getElementById("zoom-out").addEventListener("click", () => zoomBy(-1));
document.getElementById("zoom-fit").addEventListener("click", () => { zoom = 0; applyZoom(); });
document.getElementById("viewer-scroll").addEventListener("keydown", (e) => {
  if (e.key === "+" || e.key === "=") zoomBy(1);
  else if (e.key === "-" || e.key === "\u2212") zoomBy(-1);
  else if (e.key === "0") { zoom = 0; applyZoom(); }
  else return;
  e.preventDefault();
});
// Arrow keys move between the tiles, in the gallery's order.
gallery.addEventListener("keydown", (e) => {
  const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[e.key];
  if (step === undefined) return;
  const tiles = Array.from(gallery.querySelectorAll("button.open"));
  const at = tiles.indexOf(document.activeElement);
  if (at < 0) return;
  tiles[Math.min(tiles.length - 1, Math.max(0, at + step))].focus();
  e.preventDefault();
});
document.getElementById("download-all").addEventListener("click", () => { downloadAll(); });

// --- Opening files -----------------------------------------------------

// A file's bytes, read only when it is at most `limit` bytes, or the
// reason it is refused, in the tool's words ("FILE: too large (over N
// bytes)").
async function readFile(file, limit) {
  if (file.size > limit) return { refused: `${file.name}: too large (over ${limit} bytes)` };
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    return { refused: `${file.name}: cannot be read (${errorText(error)})`, unreadable: true };
  }
  if (bytes.length > limit) return { refused: `${file.name}: too large (over ${limit} bytes)` };
  return { bytes };
}

// The palette file's name and bytes; none for the default palette.
async function readPalette(limit) {
  const file = paletteInput.files[0];
  if (!file) return { name: "", bytes: new Uint8Array(0) };
  return { name: file.name, ...(await readFile(file, limit)) };
}

// Lets the browser draw what is there and take the user's input.
function breathe() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// Each opening replaces the one before: a newer one (new files, a changed
// setting) stops an older one at its next step.
let opening = 0;
// The files of the last opening, chosen or dropped.
let lastFiles = [];

// Opens one picture into its tile; false when a newer opening has taken
// over. A failure of the module is told in the picture's tile and
// `failedIn`, and a new module is started for what follows; throws when
// none can be.
async function openOne(file, palette, settings, mine, failedIn) {
  const name = file.name;
  if (palette.refused !== undefined) {
    const words = palette.unreadable ? `The palette file ${palette.name} could not be read, so nothing was converted.`
      : `The palette file ${palette.name} is too large: palette files of up to 64 KiB are taken.`;
    addTile(refusedPicture(name, words, palette.refused));
    return true;
  }
  const read = await readFile(file, limits.picture);
  if (mine !== opening) return false;
  if (read.refused !== undefined) {
    addTile(refusedPicture(name, read.unreadable ? "This file could not be read."
      : "This file is too large to open: pictures of up to 16 MiB are taken.", read.refused));
    return true;
  }
  const module = await starting;
  if (mine !== opening) return false;
  let result;
  try {
    result = convert(module, name, read.bytes, palette, settings);
  } catch (error) {
    addTile(refusedPicture(name, "The converter failed on this file; it was started again for the files after it.",
      `the converter failed (${errorText(error)})`));
    failedIn.push(name);
    statusLine.textContent = "Starting the converter again…";
    await startConverter();
    return mine === opening;
  }
  addTile(pictureOf(name, result));
  return true;
}

function summary(done, failed, failedIn) {
  let words = `${counted(done, "picture", "pictures")} opened`;
  words += failed > 0 ? `, ${failed} of them could not be converted.` : ".";
  if (failedIn.length > 0) words += ` The converter failed on ${failedIn.join(", ")} and was started again.`;
  return words;
}

async function open(files) {
  const mine = ++opening;
  const chosen = Array.from(files);
  lastFiles = chosen;
  clearGallery();
  delete gallery.dataset.done;
  statusLine.textContent = `Opening ${counted(chosen.length, "picture", "pictures")}…`;
  const failedIn = [];
  let done = 0;
  try {
    await starting;
    if (mine !== opening) return;
    const settings = {
      codePage: Number(document.getElementById("codepage").value),
      utf8: document.getElementById("utf8").checked ? 1 : 0,
    };
    const palette = await readPalette(limits.palette);
    if (mine !== opening) return;
    let slice = performance.now();
    for (const file of chosen) {
      if (!(await openOne(file, palette, settings, mine, failedIn))) return;
      done++;
      // The tiles so far are drawn and the page answers between pictures.
      if (performance.now() - slice > 8) {
        await breathe();
        if (mine !== opening) return;
        slice = performance.now();
      }
    }
  } catch (error) {
    if (mine !== opening) return;
    statusLine.textContent = failedIn.length > 0
      ? `The converter failed on ${failedIn.at(-1)} and could not be started again (${errorText(error)}). Reload the page.`
      : `The converter is not available (${errorText(error)}). Reload the page.`;
    return;
  }
  const failed = shown.filter((p) => p.failure).length;
  statusLine.textContent = summary(done, failed, failedIn);
  allSection.hidden = shown.every((p) => p.failure);
  gallery.dataset.done = String(done);
}

// Opens the files, with anything that goes wrong on the way on the
// status line.
function openFiles(files) {
  const mine = opening + 1;
  open(files).catch((error) => {
    if (mine === opening) statusLine.textContent = `The pictures could not be opened (${errorText(error)}).`;
  });
}

filesInput.addEventListener("change", () => openFiles(filesInput.files));
for (const id of ["codepage", "utf8", "palette"]) {
  document.getElementById(id).addEventListener("change", () => { if (lastFiles.length > 0) openFiles(lastFiles); });
}

// Files dropped anywhere on the page are opened; the browser never opens
// a dropped file in place of the page. A drop on the palette's input
// chooses the palette.
function carriesFiles(e) {
  return e.dataTransfer && Array.from(e.dataTransfer.types).includes("Files");
}
document.addEventListener("dragover", (e) => {
  if (e.target === paletteInput) return;
  e.preventDefault();
  if (carriesFiles(e)) {
    e.dataTransfer.dropEffect = "copy";
    document.body.classList.add("dragging");
  }
});
document.addEventListener("dragleave", (e) => {
  if (e.relatedTarget === null) document.body.classList.remove("dragging");
});
document.addEventListener("drop", (e) => {
  if (e.target === paletteInput) return;
  e.preventDefault();
  document.body.classList.remove("dragging");
  if (e.dataTransfer && e.dataTransfer.files.length > 0) openFiles(e.dataTransfer.files);
});

startConverter().then(() => {
  if (opening === 0) statusLine.textContent = "Ready: choose one or more PIC pictures, or drop them here.";
  document.body.dataset.ready = "true";
}, (error) => {
  statusLine.textContent = `The converter could not be loaded (${error}). Open pic2cgm.html, the page in one file, or serve this folder.`;
});
