// The page's script: reads the chosen pictures, hands them to the
// converter module (the filter itself, built for the browser) and shows
// what it made. Nothing leaves the page.
"use strict";

const statusLine = document.getElementById("status");
const results = document.getElementById("results");
const filesInput = document.getElementById("files");
const paletteInput = document.getElementById("palette");
const drop = document.getElementById("drop");
let converter = null;

// Outputs of a conversion as the module numbers them.
const EXACT = 0, PORTABLE = 1, SVG = 2;

function stem(name) {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

function output(which) {
  const at = converter._web_output(which);
  return converter.HEAPU8.slice(at, at + converter._web_output_size(which));
}

// Converts one picture's bytes; the module keeps only the last result, so
// everything is copied out at once.
function convert(name, bytes, palette) {
  const pic = converter._malloc(Math.max(bytes.length, 1));
  converter.HEAPU8.set(bytes, pic);
  const codePage = Number(document.getElementById("codepage").value);
  const utf8 = document.getElementById("utf8").checked ? 1 : 0;
  const status = converter.ccall("web_convert", "number",
    ["number", "number", "number", "number", "string", "number", "string"],
    [pic, bytes.length, utf8, codePage, palette, palette.length, name]);
  converter._free(pic);
  return {
    status,
    message: converter.UTF8ToString(converter._web_message()),
    failure: converter.UTF8ToString(converter._web_failure()),
    identify: converter.UTF8ToString(converter._web_identify()),
    error: converter.UTF8ToString(converter._web_error()),
    exact: output(EXACT), portable: output(PORTABLE), svg: output(SVG),
  };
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

function show(name, result) {
  const article = document.createElement("article");
  const heading = document.createElement("h2");
  heading.textContent = name;
  article.appendChild(heading);
  const identify = document.createElement("p");
  identify.className = "identify";
  identify.textContent = result.identify;
  article.appendChild(identify);

  if (result.status !== 0 || result.svg.length === 0) {
    const error = document.createElement("p");
    error.className = "error";
    error.setAttribute("role", "alert");
    let words = `${name} could not be converted`;
    if (result.status === 0xFFFF) words += `: the palette: ${result.error}`;
    else {
      if (result.message !== "") words += `. The filter says: "${result.message}"`;
      if (result.failure !== "") words += `. ${name}: ${result.failure}`;
      else words += ` (status ${hex(result.status)})`;
      if (result.error !== "") words += `. ${result.error}`;
    }
    error.textContent = words + ".";
    article.appendChild(error);
  } else {
    article.appendChild(drawing(name, result.svg));
    const downloads = document.createElement("div");
    downloads.className = "downloads";
    downloads.appendChild(downloadButton(`Download ${stem(name)}.svg (SVG)`, result.svg, `${stem(name)}.svg`, "image/svg+xml"));
    downloads.appendChild(downloadButton(`Download ${stem(name)}.cgm (portable CGM)`, result.portable, `${stem(name)}.cgm`, "image/cgm"));
    downloads.appendChild(downloadButton(`Download ${stem(name)}-exact.cgm (the filter's exact CGM)`, result.exact, `${stem(name)}-exact.cgm`, "image/cgm"));
    article.appendChild(downloads);
  }
  results.appendChild(article);
}

async function readPalette() {
  const file = paletteInput.files[0];
  return file ? await file.text() : "";
}

// Each opening replaces the one before: a newer one (new files, a changed
// setting) stops an older one that is still reading.
let opening = 0;

async function open(files) {
  if (converter === null) return;
  const mine = ++opening;
  const palette = await readPalette();
  const read = [];
  for (const file of files) {
    read.push({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
    if (mine !== opening) return;
  }
  results.replaceChildren();
  delete results.dataset.done;
  let done = 0;
  for (const { name, bytes } of read) {
    show(name, convert(name, bytes, palette));
    done++;
  }
  statusLine.textContent = `${done} ${done === 1 ? "picture" : "pictures"} opened.`;
  results.dataset.done = String(done);
}

filesInput.addEventListener("change", () => open(filesInput.files));
for (const id of ["codepage", "utf8", "palette"]) {
  document.getElementById(id).addEventListener("change", () => { if (filesInput.files.length > 0) open(filesInput.files); });
}
drop.addEventListener("dragover", (e) => { e.preventDefault(); drop.classList.add("over"); });
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (e) => {
  e.preventDefault();
  drop.classList.remove("over");
  open(e.dataTransfer.files);
});

createPic2cgm().then((module) => {
  converter = module;
  statusLine.textContent = "Ready: choose one or more PIC pictures.";
  document.body.dataset.ready = "true";
}, (error) => {
  statusLine.textContent = `The converter could not be loaded (${error}). Open this page through a web server, not as a file.`;
});
