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

struct SvgOptions {
    Palette palette = DefaultPalette();
    unsigned widthPx = 960;  // the preview's width; its height follows the VDC extent
};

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
};

// Text height as a fraction of the font size: CGM's character height is
// the height of capital letters above the baseline.
inline constexpr double SVG_CAP_HEIGHT = 0.72;

// Draws the first picture of a well-formed metafile as an SVG document; not
// ok, with the decoder's reason (a clear-text metafile in its one line) or
// the unsupported precision (integer, index and VDC precisions other than
// 16 bits, reals other than 32-bit fixed point, real VDC), otherwise.
// Text is read as ISO 8859-1 when a CHARACTER SET LIST names the Latin-1
// supplement (as the portable form declares it), by CgmTextToUtf8
// otherwise, and written as XML character data: markup
// characters escaped, and every character XML 1.0 does not allow (control
// characters other than tab, LF and CR, U+FFFE, U+FFFF) written as U+FFFD,
// so the document is well-formed XML for any input.
SvgResult RenderSvg(const std::uint8_t* data, std::size_t size, const SvgOptions& options = SvgOptions());
// As above, for a metafile held in a vector.
inline SvgResult RenderSvg(const std::vector<std::uint8_t>& metafile, const SvgOptions& options = SvgOptions()) {
    return RenderSvg(metafile.data(), metafile.size(), options);
}

// The characters of a metafile string as UTF-8: a string that is valid
// UTF-8 (IsUtf8Text: no surrogates, overlong forms or values above
// U+10FFFF) stays as it is, anything else is read as code page 437, the
// pictures' own. The result is always valid UTF-8; it may still hold
// characters XML does not allow, which RenderSvg replaces.
std::string CgmTextToUtf8(const std::string& bytes);

}  // namespace picf
