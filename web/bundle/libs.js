// The libraries the page's script uses, bundled into one script that
// sets window.pic2cgmLibraries: a PDF document drawn from an SVG element
// with its texts kept as text, and a ZIP archive written from memory.
// The PDF library's HTML and canvas features load libraries of their own
// on demand; the page uses none of them, so they stay out of the bundle.
import { jsPDF } from "jspdf";
import { svg2pdf } from "svg2pdf.js";
import { zipSync } from "fflate";

window.pic2cgmLibraries = { jsPDF, svg2pdf, zipSync };
