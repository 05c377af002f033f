"""Writes the script of the page's PDF font: DejaVu Sans cut down to the
characters of code pages 437 and 850 (every text a picture holds), as
base64 in window.pic2cgmPdfFont. The page draws a PDF's texts in the PDF's
standard fonts, and in this font those texts that have a character the
standard fonts lack (box drawing, Greek, mathematical signs).

    python3 pdf_font.py FONT.ttf OUT.js
"""
import base64
import io
import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def main(font_path, out_path):
    text = bytes(range(0x20, 0x100)).decode("cp437") + bytes(range(0x20, 0x100)).decode("cp850") + "\ufffd"
    options = subset.Options()
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.layout_features = []
    options.hinting = False
    options.drop_tables += ["FFTM"]
    font = TTFont(font_path)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted({ord(c) for c in text}))
    subsetter.subset(font)
    data = io.BytesIO()
    font.save(data)
    encoded = base64.b64encode(data.getvalue()).decode("ascii")
    with open(out_path, "w", encoding="ascii") as out:
        out.write("// DejaVu Sans (the Bitstream Vera fonts licence; DejaVu's changes in the public domain),\n")
        out.write("// cut down to the characters of code pages 437 and 850, for the texts of PDFs.\n")
        out.write(f'window.pic2cgmPdfFont = "{encoded}";\n')


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
