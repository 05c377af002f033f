// An SVG preview of a metafile: as the filter writes it, in its portable
// form, or as another program writes binary CGM. It draws the first
// picture: polylines and disjoint polylines, markers, polygons and polygon
// sets, rectangles, circles, circular and elliptical arcs (open or closed),
// ellipses and Bézier curves (solid, hollow or empty interiors, with or
// without edges), TEXT and RESTRICTED TEXT with APPEND TEXT, with their
// font index, character height, alignment and orientation. Colours are
// indices into the palette (a COLOUR TABLE in the metafile overrides the
// palette for the indices it sets) or direct colours, of the colour
// precision and COLOUR VALUE EXTENT in force. The VDC extent is the view
// box and y points up, as in the metafile; lines finer than one pixel of
// the preview are drawn one pixel wide. What it leaves out it names in
// SvgResult::notDrawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "metafile/cgm_palette.h"

namespace picf {

// What the preview is for: the SVG document itself, or the PNG or PDF
// drawn from it (svg_raster.h). For a PNG or a PDF the preview prices the
// drawing as it writes it and refuses a picture over SVG_DRAWING_BUDGET.
enum class SvgTarget : std::uint8_t { Svg, Png, Pdf };

struct SvgOptions {
    Palette palette = DefaultPalette();
    unsigned widthPx = 960;  // the preview's width; its height follows the VDC extent
    SvgTarget target = SvgTarget::Svg;
    std::uint32_t pngWidth = 960;  // the width of the PNG, for SvgTarget::Png
};

// The most SVG text a preview holds, for any target: 64 MiB.
inline constexpr std::size_t SVG_MAX_BYTES = std::size_t{64} << 20;

// The most work a PNG or a PDF of a preview may ask of its drawing, in
// nanoseconds of the reference machine as the preview estimates them
// (svg_budget.cpp): 2 s.
inline constexpr double SVG_DRAWING_BUDGET = 2e9;

struct SvgResult {
    bool ok = false;
    std::string svg;    // the SVG document, when ok
    std::string error;  // why the metafile cannot be drawn
    // The graphical primitives and texts of the first picture the preview
    // leaves out, by their listing name (e.g. "ELLIPTICAL ARC"; an element
    // without a name as "element class C id N"), each with how many times
    // it occurs, in order of first appearance; empty when everything was
    // drawn. Attributes and control elements are not listed.
    std::vector<std::pair<std::string, std::uint32_t>> notDrawn;
    // Not ok because the picture passes a bound of its target: its SVG
    // text would pass SVG_MAX_BYTES, or drawing it as a PNG or PDF would
    // pass SVG_DRAWING_BUDGET. `error` then says so in one line, naming
    // the part of the picture that costs the most, e.g. "too complex to
    // draw as PNG: 1000000 points".
    bool tooComplex = false;
};

// Text height as a fraction of the font size: CGM's character height is
// the height of capital letters above the baseline.
inline constexpr double SVG_CAP_HEIGHT = 0.72;

// Draws the first picture of a well-formed metafile as an SVG document; not
// ok, with the decoder's reason (a clear-text metafile in its one line) or
// the unsupported precision (integer, index and VDC precisions other than
// 16 bits, reals other than 32-bit fixed point, real VDC), otherwise; not
// ok with tooComplex when the picture passes a bound of its target, found
// at the element that passes it.
// Text is read by CgmTextToUtf8 and written as XML character data: markup
// characters escaped, and every character XML 1.0 does not allow (control
// characters other than tab, LF and CR, surrogates, U+FFFE, U+FFFF, values
// above U+10FFFF) and every byte that is not UTF-8 (overlong forms included)
// written as U+FFFD, so the document is well-formed XML for any input.
SvgResult RenderSvg(const std::uint8_t* data, std::size_t size, const SvgOptions& options = SvgOptions());
// As above, for a metafile held in a vector.
inline SvgResult RenderSvg(const std::vector<std::uint8_t>& metafile, const SvgOptions& options = SvgOptions()) {
    return RenderSvg(metafile.data(), metafile.size(), options);
}

// The characters of a metafile string as UTF-8: text that IsUtf8Text takes
// for UTF-8 stays as it is, anything else is read as code page 437, the
// pictures' own. The bytes kept may still hold characters XML does not
// allow; RenderSvg replaces those.
std::string CgmTextToUtf8(const std::string& bytes);

}  // namespace picf
