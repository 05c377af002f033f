// The page's script: reads the chosen pictures, hands them to the
// converter module (the filter itself, built for the browser) and shows
// what it made. Nothing leaves the page.
"use strict";

const statusLine = document.getElementById("status");
const results = document.getElementById("results");
const filesInput = document.getElementById("files");
const paletteInput = document.getElementById("palette");
const drop = document.getElementById("drop");
// The promise of the module in use: the one that starts or last started.
let starting = null;
// The largest picture and palette file the module takes, in bytes.
let limits = null;

// Inputs and outputs as the module numbers them.
const PICTURE = 0, PICTURE_NAME = 1, PALETTE = 2, PALETTE_NAME = 3;
const EXACT = 0, PORTABLE = 1, SVG = 2;

function stem(name) {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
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
    error: module.UTF8ToString(module._web_error()),
    exact: output(module, EXACT), portable: output(module, PORTABLE), svg: output(module, SVG),
  };
  module._web_release();
  return result;
}

function hex(status) {
  return "0x" + status.toString(16).toUpperCase().padStart(4, "0");
}

function downloadButton(label, bytes, fileName, type) {
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = label;
  button.dataset.file = fileName;
  button.addEventListener("click", () => {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const a = document.createElement("a");
    a.href = url;
    a.download = fileName;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  });
  return button;
}

// The picture drawn inline, named for screen readers by its texts.
function drawing(name, svgBytes) {
  const doc = new DOMParser().parseFromString(new TextDecoder().decode(svgBytes), "image/svg+xml");
  const svg = document.importNode(doc.documentElement, true);
  const texts = Array.from(svg.querySelectorAll("text"), (t) => t.textContent.trim()).filter((t) => t !== "");
  const figure = document.createElement("figure");
  const holder = document.createElement("div");
  holder.className = "drawing";
  holder.setAttribute("role", "img");
  holder.setAttribute("aria-label", texts.length > 0
    ? `The picture ${name}, with the texts: ${texts.join(", ")}`
    : `The picture ${name}, without texts`);
  svg.setAttribute("aria-hidden", "true");
  holder.appendChild(svg);
  figure.appendChild(holder);
  return figure;
}

// A picture's entry in the results: its name, then what was made of it.
function entry(name) {
  const article = document.createElement("article");
  const heading = document.createElement("h2");
  heading.textContent = name;
  article.appendChild(heading);
  results.appendChild(article);
  return article;
}

function showFailure(article, words) {
  const error = document.createElement("p");
  error.className = "error";
  error.setAttribute("role", "alert");
  error.textContent = words + ".";
  article.appendChild(error);
}

function show(name, result) {
  const article = entry(name);
  const identify = document.createElement("p");
  identify.className = "identify";
  identify.textContent = result.identify;
  article.appendChild(identify);

  if (result.status !== 0 || result.svg.length === 0) {
    let words = `${name} could not be converted`;
    if (result.status === 0xFFFF) words += `: the palette: ${result.error}`;
    else {
      if (result.message !== "") words += `. The filter says: "${result.message}"`;
      if (result.failure !== "") words += `. ${name}: ${result.failure}`;
      else words += ` (status ${hex(result.status)})`;
      if (result.error !== "") words += `. ${result.error}`;
    }
    showFailure(article, words);
  } else {
    article.appendChild(drawing(name, result.svg));
    const downloads = document.createElement("div");
    downloads.className = "downloads";
    downloads.appendChild(downloadButton(`Download ${stem(name)}.svg (SVG)`, result.svg, `${stem(name)}.svg`, "image/svg+xml"));
    downloads.appendChild(downloadButton(`Download ${stem(name)}.cgm (portable CGM)`, result.portable, `${stem(name)}.cgm`, "image/cgm"));
    downloads.appendChild(downloadButton(`Download ${stem(name)}-exact.cgm (the filter's exact CGM)`, result.exact, `${stem(name)}-exact.cgm`, "image/cgm"));
    article.appendChild(downloads);
  }
}

function errorText(error) {
  return error instanceof Error ? `${error.name}: ${error.message}` : `an exception (${String(error)})`;
}

// A file's bytes, read only when it is at most `limit` bytes, or the
// reason it is refused, in the tool's words ("FILE: too large (over N
// bytes)").
async function readFile(file, limit) {
  if (file.size > limit) return { refused: `${file.name}: too large (over ${limit} bytes)` };
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    return { refused: `${file.name}: cannot be read (${errorText(error)})` };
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

// Each opening replaces the one before: a newer one (new files, a changed
// setting) stops an older one at its next step.
let opening = 0;

// Opens one picture into its entry; false when a newer opening has taken
// over. A failure of the module is told in the picture's entry and
// `failedIn`, and a new module is started for what follows; throws when
// none can be.
async function openOne(file, palette, settings, mine, failedIn) {
  const name = file.name;
  if (palette.refused !== undefined) {
    showFailure(entry(name), `${name} could not be converted: the palette: ${palette.refused}`);
    return true;
  }
  const picture = await readFile(file, limits.picture);
  if (mine !== opening) return false;
  if (picture.refused !== undefined) {
    showFailure(entry(name), `${name} could not be converted. ${picture.refused}`);
    return true;
  }
  const module = await starting;
  if (mine !== opening) return false;
  let result;
  try {
    result = convert(module, name, picture.bytes, palette, settings);
  } catch (error) {
    showFailure(entry(name), `${name} could not be converted: the converter failed (${errorText(error)}) and is started again`);
    failedIn.push(name);
    statusLine.textContent = "Starting the converter again…";
    await startConverter();
    return mine === opening;
  }
  show(name, result);
  return true;
}

async function open(files) {
  const mine = ++opening;
  const chosen = Array.from(files);
  results.replaceChildren();
  delete results.dataset.done;
  statusLine.textContent = `Opening ${chosen.length} ${chosen.length === 1 ? "picture" : "pictures"}…`;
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
    for (const file of chosen) {
      if (!(await openOne(file, palette, settings, mine, failedIn))) return;
      done++;
    }
  } catch (error) {
    if (mine !== opening) return;
    statusLine.textContent = failedIn.length > 0
      ? `The converter failed on ${failedIn.at(-1)} and could not be started again (${errorText(error)}). Reload the page.`
      : `The converter is not available (${errorText(error)}). Reload the page.`;
    return;
  }
  let words = `${done} ${done === 1 ? "picture" : "pictures"} opened.`;
  if (failedIn.length > 0) words += ` The converter failed on ${failedIn.join(", ")} and was started again.`;
  statusLine.textContent = words;
  results.dataset.done = String(done);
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
  document.getElementById(id).addEventListener("change", () => { if (filesInput.files.length > 0) openFiles(filesInput.files); });
}
drop.addEventListener("dragover", (e) => { e.preventDefault(); drop.classList.add("over"); });
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (e) => {
  e.preventDefault();
  drop.classList.remove("over");
  openFiles(e.dataTransfer.files);
});

startConverter().then(() => {
  if (opening === 0) statusLine.textContent = "Ready: choose one or more PIC pictures.";
  document.body.dataset.ready = "true";
}, (error) => {
  statusLine.textContent = `The converter could not be loaded (${error}). Open this page through a web server, not as a file.`;
});
