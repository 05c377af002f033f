#include "metafile/svg_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "metafile/cgm_bytes.h"
#include "metafile/cgm_decoder.h"
#include "metafile/text_format.h"

namespace picf {

namespace {

// Code page 437, bytes 0x80 to 0xFF.
const char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr char32_t kReplacement = 0xFFFD;

// A character XML 1.0 allows: tab, LF, CR, U+0020-U+D7FF, U+E000-U+FFFD,
// U+10000-U+10FFFF.
bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Reads the UTF-8 sequence at s[at] and sets `length` to the bytes it
// takes. A lead byte with its continuation bytes is one sequence; its value
// is returned when it is the shortest encoding of a character XML allows,
// U+FFFD otherwise (surrogates, U+FFFE, U+FFFF, control characters, values
// above U+10FFFF, overlong forms). A byte that begins no such sequence is
// U+FFFD on its own.
char32_t ReadXmlChar(const std::string& s, std::size_t at, std::size_t& length) {
    const Utf8Sequence sequence = ReadUtf8Sequence(s, at);
    length = sequence.length;
    if (!sequence.whole) return kReplacement;
    const char32_t shortest[] = {0, 0x80, 0x800, 0x10000};
    if (sequence.value < shortest[sequence.length - 1] || !IsXmlChar(sequence.value)) return kReplacement;
    return sequence.value;
}

// Text for an XML character-data context: markup characters escaped, and
// every character XML does not allow, or byte that is not UTF-8, written
// as U+FFFD.
std::string XmlText(const std::string& utf8) {
    std::string out;
    std::size_t at = 0;
    while (at < utf8.size()) {
        std::size_t length = 1;
        char32_t c = ReadXmlChar(utf8, at, length);
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: AppendUtf8(out, c); break;
        }
        at += length;
    }
    return out;
}

// A number for SVG attributes: at most three decimals, no trailing zeros.
std::string Num(double v) {
    if (std::fabs(v) < 0.0005) v = 0;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    std::string s = buffer;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// A 32-bit fixed-point real: signed whole part, then the fraction.
double Real(const std::vector<std::uint8_t>& p, std::size_t at) {
    double whole = WordAt(p, at);
    double fraction = static_cast<std::uint16_t>(WordAt(p, at + 2)) / 65536.0;
    return whole + fraction;
}

struct Point {
    double x = 0;
    double y = 0;
};

struct State {
    std::map<unsigned, Rgb> colours;
    Rgb background{255, 255, 255};
    bool backgroundSet = false;
    unsigned lineColour = 1;
    int lineType = 1;
    double lineWidth = 1;
    unsigned fillColour = 1;
    int interiorStyle = 0;  // hollow
    bool edgeVisible = false;
    unsigned edgeColour = 1;
    double edgeWidth = 1;
    unsigned textColour = 1;
    int fontIndex = 1;
    double charHeight = 0;
    Point up{0, 1};
    Point base{1, 0};
    int horizontal = 0;
    int vertical = 0;
    double continuousHorizontal = 0;
    double continuousVertical = 0;
};

// The VDC extent, the preview's view box.
struct Extent {
    double x1 = 0, y1 = 0, x2 = 32767, y2 = 32767;
    double width = 32767, height = 32767;
};

// A TEXT waiting for its APPEND TEXT pieces.
struct PendingText {
    bool open = false;
    Point at;
    std::string bytes;
};

// The preview being drawn: the attributes in force, the extent and the
// SVG elements drawn so far.
struct Preview {
    unsigned widthPx = 960;
    State state;
    Extent extent;
    std::string body;
    PendingText text;
    std::vector<std::pair<std::string, std::uint32_t>> notDrawn;
};

using Params = std::vector<std::uint8_t>;

Preview MakePreview(const SvgOptions& options) {
    Preview preview;
    preview.widthPx = options.widthPx;
    for (std::size_t i = 0; i < PALETTE_SIZE; ++i) preview.state.colours[static_cast<unsigned>(i)] = options.palette[i];
    preview.state.background = options.palette[0];
    return preview;
}

// The colour of an index as "#rrggbb": black for an index no palette or
// COLOUR TABLE sets.
std::string Colour(const Preview& preview, unsigned index) {
    auto it = preview.state.colours.find(index);
    return RgbHex(it == preview.state.colours.end() ? Rgb{0, 0, 0} : it->second);
}

// One pixel of the preview in VDC units: the finest line drawn.
double Pixel(const Preview& preview) { return preview.extent.width / std::max(1u, preview.widthPx); }

// Dash patterns in line widths for the line types dash, dot, dash-dot and
// dash-dot-dot; nullptr for a solid line.
const char* DashPattern(int type) {
    switch (type) {
        case 2: return "6 3";
        case 3: return "1 3";
        case 4: return "6 3 1 3";
        case 5: return "6 3 1 3 1 3";
        default: return nullptr;
    }
}

// A dash pattern with each digit scaled by `unit`.
std::string Dashes(const char* pattern, double unit) {
    std::string dashes;
    for (const char* c = pattern; *c != 0; ++c) {
        if (*c == ' ') {
            dashes += ' ';
        } else {
            dashes += Num((*c - '0') * unit);
        }
    }
    return dashes;
}

// The stroke attributes of a line: colour, width (at least one pixel) and
// the dash pattern of its type.
std::string Stroke(const Preview& preview, unsigned colour, double width, int type) {
    double w = std::max(width, Pixel(preview));
    std::string s = " stroke=\"" + Colour(preview, colour) + "\" stroke-width=\"" + Num(w) + "\"";
    if (const char* pattern = DashPattern(type)) {
        s += " stroke-dasharray=\"" + Dashes(pattern, std::max(w, Pixel(preview) * 2)) + "\"";
    }
    return s;
}

// The points of a POLYLINE or POLYGON as "x,y x,y ...".
std::string Points(const Params& p) {
    std::string s;
    for (std::size_t at = 0; at + 4 <= p.size(); at += 4) {
        if (!s.empty()) s += ' ';
        s += std::to_string(WordAt(p, at)) + "," + std::to_string(WordAt(p, at + 2));
    }
    return s;
}

Point Unit(Point v, Point fallback) {
    double length = std::hypot(v.x, v.y);
    if (length == 0) return fallback;
    return {v.x / length, v.y / length};
}

// Horizontal alignment: the anchor at the left, centre or right of the string.
const char* TextAnchor(const State& state) {
    double ch = state.horizontal == 2 ? 0.5 : state.horizontal == 3 ? 1.0 : 0.0;
    if (state.horizontal == 4) ch = std::clamp(state.continuousHorizontal, 0.0, 1.0);
    if (ch > 0.75) return "end";
    if (ch > 0.25) return "middle";
    return "start";
}

// Vertical alignment: where the baseline lies below the alignment point, in
// the text's own coordinates (y down), for character height h and font
// size em. Continuous alignment runs from the bottom (0) to the top (1) of
// the text and is kept within it.
double BaselineOffset(const State& state, double h, double em) {
    const double top = 0.8 * em;
    const double bottom = -0.2 * em;
    switch (state.vertical) {
        case 1: return top;
        case 2: return h;
        case 3: return h / 2;
        case 5: return bottom;
        case 6: return bottom + std::clamp(state.continuousVertical, 0.0, 1.0) * (top - bottom);
        default: return 0;
    }
}

// Draws the pending text, if it holds any bytes, with the attributes in force.
void DrawText(Preview& preview) {
    const State& state = preview.state;
    const PendingText& text = preview.text;
    if (text.bytes.empty()) return;
    double h = state.charHeight > 0 ? state.charHeight : preview.extent.height / 100.0;
    double em = h / SVG_CAP_HEIGHT;
    Point base = Unit(state.base, {1, 0});
    Point up = Unit(state.up, {0, 1});
    const char* family = state.fontIndex == 2 ? "serif" : state.fontIndex == 3 ? "monospace" : "sans-serif";
    // The text's x runs along the base vector, its y (down) against the up
    // vector; the group around it has y pointing up.
    preview.body += "<text transform=\"matrix(" + Num(base.x) + " " + Num(base.y) + " " + Num(-up.x) + " " +
                    Num(-up.y) + " " + Num(text.at.x) + " " + Num(text.at.y) + ")\" y=\"" +
                    Num(BaselineOffset(state, h, em)) + "\" font-family=\"" + family + "\" data-font-index=\"" +
                    std::to_string(state.fontIndex) + "\" font-size=\"" + Num(em) + "\" text-anchor=\"" +
                    TextAnchor(state) + "\" fill=\"" + Colour(preview, state.textColour) +
                    "\" xml:space=\"preserve\">" + XmlText(CgmTextToUtf8(text.bytes)) + "</text>\n";
}

// Draws a pending text and closes it.
void FlushText(Preview& preview) {
    if (!preview.text.open) return;
    DrawText(preview);
    preview.text.open = false;
    preview.text.bytes.clear();
}

// --- One handler per element --------------------------------------------------
//
// Each takes the element's parameters and ignores an element too short for
// what it reads.

void OnVdcExtent(Preview& preview, const Params& p) {
    if (p.size() < 8) return;
    Extent& e = preview.extent;
    e.x1 = WordAt(p, 0);
    e.y1 = WordAt(p, 2);
    e.x2 = WordAt(p, 4);
    e.y2 = WordAt(p, 6);
    e.width = std::fabs(e.x2 - e.x1);
    e.height = std::fabs(e.y2 - e.y1);
}

void OnBackgroundColour(Preview& preview, const Params& p) {
    if (p.size() < 3) return;
    preview.state.background = {p[0], p[1], p[2]};
    preview.state.backgroundSet = true;
}

// The first index, then one colour of three bytes for each index on.
void OnColourTable(Preview& preview, const Params& p) {
    if (p.size() < 2) return;
    std::uint16_t index = BigWord(p.data());
    for (std::size_t at = 2; at + 3 <= p.size(); at += 3, ++index) {
        preview.state.colours[index] = {p[at], p[at + 1], p[at + 2]};
    }
}

// An attribute of one word, read signed: line type, line width, text font
// index, character height, interior style, edge width.
template <auto Field>
void OnSignedWord(Preview& preview, const Params& p) {
    if (p.size() >= 2) preview.state.*Field = WordAt(p, 0);
}

// A colour index of one word, read unsigned.
template <unsigned State::*Field>
void OnColourIndex(Preview& preview, const Params& p) {
    if (p.size() >= 2) preview.state.*Field = BigWord(p.data());
}

void OnEdgeVisibility(Preview& preview, const Params& p) {
    if (p.size() >= 2) preview.state.edgeVisible = WordAt(p, 0) != 0;
}

// The up vector, then the base vector.
void OnCharacterOrientation(Preview& preview, const Params& p) {
    if (p.size() < 8) return;
    preview.state.up = {static_cast<double>(WordAt(p, 0)), static_cast<double>(WordAt(p, 2))};
    preview.state.base = {static_cast<double>(WordAt(p, 4)), static_cast<double>(WordAt(p, 6))};
}

// Four words, or two enumerations and two reals.
void OnTextAlignment(Preview& preview, const Params& p) {
    if (p.size() < 8) return;
    State& state = preview.state;
    state.horizontal = WordAt(p, 0);
    state.vertical = WordAt(p, 2);
    const bool reals = p.size() >= 12;
    state.continuousHorizontal = reals ? Real(p, 4) : WordAt(p, 4);
    state.continuousVertical = reals ? Real(p, 8) : WordAt(p, 6);
}

void OnPolyline(Preview& preview, const Params& p) {
    if (p.size() < 8) return;
    const State& state = preview.state;
    preview.body += "<polyline points=\"" + Points(p) + "\" fill=\"none\"" +
                    Stroke(preview, state.lineColour, state.lineWidth, state.lineType) + "/>\n";
}

// Interior: 0 hollow (outline in the fill colour), 1 solid, 2 pattern and
// 3 hatch drawn solid, 4 empty; a visible edge replaces the outline.
void OnPolygon(Preview& preview, const Params& p) {
    if (p.size() < 4) return;
    const State& state = preview.state;
    std::string fill = "none";
    std::string stroke;
    if (state.interiorStyle >= 1 && state.interiorStyle <= 3) fill = Colour(preview, state.fillColour);
    if (state.interiorStyle == 0) stroke = Stroke(preview, state.fillColour, 0, 1);
    if (state.edgeVisible) stroke = Stroke(preview, state.edgeColour, state.edgeWidth, 1);
    if (stroke.empty()) stroke = " stroke=\"none\"";
    preview.body += "<polygon points=\"" + Points(p) + "\" fill=\"" + fill + "\"" + stroke + "/>\n";
}

// TEXT: point, final flag, string. It opens the pending text; a final flag
// draws it at once.
void OnText(Preview& preview, const Params& p) {
    std::string piece;
    if (p.size() < 7 || !ReadCgmString(p, 6, piece)) return;
    preview.text.open = true;
    preview.text.at = {static_cast<double>(WordAt(p, 0)), static_cast<double>(WordAt(p, 2))};
    preview.text.bytes = piece;
    if (WordAt(p, 4) != 0) FlushText(preview);
}

// APPEND TEXT: final flag, string, added to the pending text; without a
// pending text it is ignored.
void OnAppendText(Preview& preview, const Params& p) {
    std::string piece;
    if (p.size() < 3 || !ReadCgmString(p, 2, piece) || !preview.text.open) return;
    preview.text.bytes += piece;
    if (WordAt(p, 0) != 0) FlushText(preview);
}

using Handler = void (*)(Preview&, const Params&);

struct ElementHandler {
    CgmElementId element;
    Handler handle;
};

const ElementHandler kHandlers[] = {
    {cgm::VDC_EXTENT, OnVdcExtent},
    {cgm::BACKGROUND_COLOUR, OnBackgroundColour},
    {cgm::COLOUR_TABLE, OnColourTable},
    {cgm::LINE_TYPE, OnSignedWord<&State::lineType>},
    {cgm::LINE_WIDTH, OnSignedWord<&State::lineWidth>},
    {cgm::LINE_COLOUR, OnColourIndex<&State::lineColour>},
    {cgm::TEXT_FONT_INDEX, OnSignedWord<&State::fontIndex>},
    {cgm::TEXT_COLOUR, OnColourIndex<&State::textColour>},
    {cgm::CHARACTER_HEIGHT, OnSignedWord<&State::charHeight>},
    {cgm::CHARACTER_ORIENTATION, OnCharacterOrientation},
    {cgm::TEXT_ALIGNMENT, OnTextAlignment},
    {cgm::INTERIOR_STYLE, OnSignedWord<&State::interiorStyle>},
    {cgm::FILL_COLOUR, OnColourIndex<&State::fillColour>},
    {cgm::EDGE_WIDTH, OnSignedWord<&State::edgeWidth>},
    {cgm::EDGE_COLOUR, OnColourIndex<&State::edgeColour>},
    {cgm::EDGE_VISIBILITY, OnEdgeVisibility},
    {cgm::POLYLINE, OnPolyline},
    {cgm::POLYGON, OnPolygon},
    {cgm::TEXT, OnText},
    {cgm::APPEND_TEXT, OnAppendText},
};

// The handler of an element; nullptr for one the preview does not draw.
Handler FindHandler(CgmElementId element) {
    for (const ElementHandler& h : kHandlers) {
        if (h.element == element) return h.handle;
    }
    return nullptr;
}

// True for an element that puts something on the picture: a graphical
// primitive (class 4), text included.
bool IsPrimitive(CgmElementId element) { return element.elementClass == 4; }

// The element's listing name, or its class and id when it has none.
std::string ElementName(CgmElementId element) {
    if (const char* name = FindCgmElementName(element)) return name;
    return Printf("element class %u id %u", static_cast<unsigned>(element.elementClass),
                  static_cast<unsigned>(element.id));
}

// Counts one more of an element the preview leaves out.
void CountNotDrawn(Preview& preview, CgmElementId element) {
    const std::string name = ElementName(element);
    for (auto& entry : preview.notDrawn) {
        if (entry.first == name) {
            ++entry.second;
            return;
        }
    }
    preview.notDrawn.emplace_back(name, 1u);
}

// A parameter word an element must have for the preview to read the
// metafile: the precisions and modes it reads.
struct Requirement {
    CgmElementId element;
    std::size_t at;      // byte offset of the word in the parameters
    std::int16_t value;  // the only value read
    const char* what;    // the message's "unsupported ..."
};

const Requirement kRequirements[] = {
    {cgm::VDC_TYPE, 0, 0, "VDC type (only integer VDC)"},
    {cgm::INTEGER_PRECISION, 0, 16, "integer precision"},
    {cgm::REAL_PRECISION, 0, 1, "real precision"},
    {cgm::REAL_PRECISION, 2, 16, "real precision"},
    {cgm::REAL_PRECISION, 4, 16, "real precision"},
    {cgm::INDEX_PRECISION, 0, 16, "index precision"},
    {cgm::COLOUR_PRECISION, 0, 8, "colour precision"},
    {cgm::COLOUR_INDEX_PRECISION, 0, 16, "colour index precision"},
    {cgm::COLOUR_SELECTION_MODE, 0, 0, "colour selection mode (only indexed colour)"},
    {cgm::VDC_INTEGER_PRECISION, 0, 16, "VDC integer precision"},
};

// False, with "unsupported ..." in `error`, when the element declares a
// precision or mode other than the one the preview reads.
bool MeetsRequirements(const CgmElement& e, std::string& error) {
    for (const Requirement& r : kRequirements) {
        if (!IsElement(e, r.element)) continue;
        if (e.params.size() < r.at + 2 || WordAt(e.params, r.at) != r.value) {
            error = std::string("unsupported ") + r.what;
            return false;
        }
    }
    return true;
}

// Draws the elements of the first picture. An element other than APPEND
// TEXT first draws a pending text. False, with the reason in `error`, for
// a precision or mode the preview cannot read or an empty VDC extent.
bool Draw(Preview& preview, const std::vector<CgmElement>& elements, std::string& error) {
    int pictures = 0;
    for (const CgmElement& e : elements) {
        if (IsElement(e, cgm::BEGIN_PICTURE) && ++pictures > 1) break;
        if (!IsElement(e, cgm::APPEND_TEXT)) FlushText(preview);
        if (!MeetsRequirements(e, error)) return false;
        if (Handler handle = FindHandler(ElementIdOf(e))) {
            handle(preview, e.params);
        } else if (IsPrimitive(ElementIdOf(e))) {
            CountNotDrawn(preview, ElementIdOf(e));
        }
    }
    FlushText(preview);
    if (preview.extent.width == 0 || preview.extent.height == 0) {
        error = "the VDC extent is empty";
        return false;
    }
    return true;
}

// The SVG document: the view box over the extent, the background, and a
// group that maps VDC to SVG around the drawn elements.
std::string Document(const Preview& preview) {
    const Extent& e = preview.extent;
    // y turned to point up, x and y mirrored where the extent runs backwards.
    double sx = e.x2 >= e.x1 ? 1 : -1;
    double sy = e.y2 >= e.y1 ? -1 : 1;
    double left = std::min(sx * e.x1, sx * e.x2);
    double topEdge = std::min(sy * e.y1, sy * e.y2);
    unsigned widthPx = std::max(1u, preview.widthPx);
    auto heightPx = static_cast<unsigned>(std::lround(widthPx * e.height / e.width));
    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(widthPx) + "\" height=\"" +
           std::to_string(std::max(1u, heightPx)) + "\" viewBox=\"" + Num(left) + " " + Num(topEdge) + " " +
           Num(e.width) + " " + Num(e.height) + "\">\n";
    svg += "<rect x=\"" + Num(left) + "\" y=\"" + Num(topEdge) + "\" width=\"" + Num(e.width) + "\" height=\"" +
           Num(e.height) + "\" fill=\"" + RgbHex(preview.state.background) + "\"/>\n";
    svg += "<g transform=\"matrix(" + Num(sx) + " 0 0 " + Num(sy) +
           " 0 0)\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
    svg += preview.body;
    svg += "</g>\n</svg>\n";
    return svg;
}

}  // namespace

std::string CgmTextToUtf8(const std::string& bytes) {
    if (IsUtf8Text(bytes)) return bytes;
    std::string out;
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        AppendUtf8(out, c < 0x80 ? c : kCp437High[c - 0x80]);
    }
    return out;
}

SvgResult RenderSvg(const std::uint8_t* data, std::size_t size, const SvgOptions& options) {
    SvgResult result;
    CgmDecodeResult decoded = DecodeCgm(data, size);
    if (!decoded.ok) {
        result.error = DescribeDecodeError(decoded);
        return result;
    }
    Preview preview = MakePreview(options);
    if (!Draw(preview, decoded.elements, result.error)) return result;
    result.svg = Document(preview);
    result.notDrawn = preview.notDrawn;
    result.ok = true;
    return result;
}

}  // namespace picf
