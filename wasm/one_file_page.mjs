// Makes the page in one file: index.html with its style sheet and its
// scripts written inside it, the module's script taken from the build with
// the WebAssembly inside it. Every <link rel="stylesheet"> and
// <script src> of the page must be one of its own files; any other is an
// error, so that the page in one file never fetches anything.
//
//   node one_file_page.mjs INDEX.html SINGLE-MODULE.js SITE-DIR OUT.html
import fs from "node:fs";
import path from "node:path";

const [indexPath, modulePath, siteDir, outPath] = process.argv.slice(2);
let page = fs.readFileSync(indexPath, "utf8");

function sourceOf(name) {
  if (name !== path.basename(name)) throw new Error(`${indexPath}: ${name} is not one of the page's files`);
  return fs.readFileSync(name === "pic2cgm.js" ? modulePath : path.join(siteDir, name), "utf8");
}

// A script or style sheet as the text of an element: "</script" or
// "</style" inside it would end the element early.
function inline(text, tag) {
  return text.replace(new RegExp(`</${tag}`, "gi"), `<\\/${tag}`);
}

page = page.replace(/<link rel="stylesheet" href="([^"]+)">/g,
  (_, name) => `<style>\n${inline(sourceOf(name), "style")}\n</style>`);
page = page.replace(/<script src="([^"]+)"><\/script>/g,
  (_, name) => `<script>\n${inline(sourceOf(name), "script")}\n</script>`);
for (const left of [/<link rel="stylesheet"/, /<script src=/]) {
  if (left.test(page)) throw new Error(`${indexPath}: a reference the page in one file cannot take (${left.source})`);
}
fs.writeFileSync(outPath, page);
