// What the preview's element handlers share: SVG numbers, points, colours
// (indexed or direct) and the stroke and fill of lines and filled areas.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "metafile/cgm_bytes.h"
#include "metafile/svg_preview.h"
#include "metafile/text_format.h"

namespace picf::svg {

namespace {

// Dash patterns in line widths for the line types dash, dot, dash-dot and
// dash-dot-dot; nullptr for a solid line.
const char* DashPattern(int type) {
    switch (type) {
        // Dashes reads these strings one character at a time, so each length has to be a single
        // digit.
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
            // With a unit of 20, "6 3" becomes "120 60".
            dashes += Num((*c - '0') * unit);
        }
    }
    return dashes;
}

// A component scaled from the range black-white to 0-255; outside the
// range it is clamped, and an empty range is a step at white.
std::uint8_t ScaleComponent(double value, double black, double white) {
    // Handled first because the division below would otherwise be by zero.
    if (white == black) return value >= white ? 255 : 0;
    // A range that runs backwards works too: with black 255 and white 0, a value of 255 gives 0
    // and a value of 0 gives 1.
    const double f = (value - black) / (white - black);
    return static_cast<std::uint8_t>(std::lround(std::clamp(f, 0.0, 1.0) * 255.0));
}

// The element's listing name, or its class and id when it has none.
std::string ElementName(CgmElementId element) {
    if (const char* name = FindCgmElementName(element)) return name;
    return Printf("element class %u id %u", static_cast<unsigned>(element.elementClass),
                  static_cast<unsigned>(element.id));
}

}  // namespace

std::string Num(double v) {
    // Without this, -0.0004 would print as "-0.000" and be trimmed to "-0".
    if (std::fabs(v) < 0.0005) v = 0;
    char buffer[32];
    // Fixed notation of a very large value would not fit the buffer. The exponent form returns
    // before the trimming below, which would turn "1e+20" into "1e+2".
    if (std::fabs(v) >= 1e15) {
        std::snprintf(buffer, sizeof buffer, "%.6g", v);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    // "%.3f" writes a decimal point, so trimming zeros stops there at the latest: "100.000"
    // becomes "100." and then "100", and "2.500" becomes "2.5".
    std::string s = buffer;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// `i` counts numbers, not points, and is not checked: the caller ensures that n[i + 1] exists.
Point PointAt(const Numbers& n, std::size_t i) { return {n[i], n[i + 1]}; }

std::string PointText(Point p) { return Num(p.x) + "," + Num(p.y); }

std::string Colour(const Preview& preview, unsigned index) {
    // A lookup with find leaves the table unchanged when the index is not set.
    auto it = preview.state.colours.find(index);
    return RgbHex(it == preview.state.colours.end() ? Rgb{0, 0, 0} : it->second);
}

std::string Colour(const Preview& preview, const ColourValue& colour) {
    return colour.direct ? RgbHex(colour.rgb) : Colour(preview, colour.index);
}

// Needs three numbers from `i` on; with fewer it returns false and leaves `rgb` as it was.
bool ReadDirectColour(const Preview& preview, const Numbers& n, std::size_t i, Rgb& rgb) {
    if (n.size() < i + 3) return false;
    // The largest value the colour precision can hold, used as white when no range is set: 255 for
    // 8 bits, 65535 for 16, where a component of 32768 scales to 128.
    const double largest = std::ldexp(1.0, static_cast<int>(preview.types.colourBits)) - 1;
    std::uint8_t scaled[3];
    for (std::size_t c = 0; c < 3; ++c) {
        const double black = preview.range.set ? preview.range.black[c] : 0;
        const double white = preview.range.set ? preview.range.white[c] : largest;
        scaled[c] = ScaleComponent(n[i + c], black, white);
    }
    rgb = {scaled[0], scaled[1], scaled[2]};
    return true;
}

// On success `next`, if given, receives the position after the colour: three numbers on for a
// direct colour, one for an index. On failure neither `colour` nor `next` is changed.
bool ReadColour(const Preview& preview, const Numbers& n, std::size_t i, ColourValue& colour, std::size_t* next) {
    if (preview.types.directColour) {
        Rgb rgb;
        if (!ReadDirectColour(preview, n, i, rgb)) return false;
        colour = ColourValue{true, 0, rgb};
        if (next != nullptr) *next = i + 3;
        return true;
    }
    if (n.size() < i + 1) return false;
    // The index is stored unresolved; Colour looks it up when something is drawn, so the table
    // entries of that moment apply.
    colour = ColourValue{false, static_cast<unsigned>(n[i]), Rgb{0, 0, 0}};
    if (next != nullptr) *next = i + 1;
    return true;
}

// The width is raised to at least 1 to keep the division defined. An extent 9600 wide shown at 960
// pixels gives 10 VDC units.
double Pixel(const Preview& preview) { return preview.extent.width / std::max(1u, preview.widthPx); }

std::string Stroke(const Preview& preview, const ColourValue& colour, double width, int type) {
    double w = std::max(width, Pixel(preview));
    std::string s = " stroke=\"" + Colour(preview, colour) + "\" stroke-width=\"" + Num(w) + "\"";
    if (const char* pattern = DashPattern(type)) {
        // Dashes scale with the line width but by no less than two pixels, so thin lines keep
        // visible gaps: with a pixel of 10, a line of width 1 is drawn 10 wide with a dash unit of
        // 20.
        s += " stroke-dasharray=\"" + Dashes(pattern, std::max(w, Pixel(preview) * 2)) + "\"";
    }
    return s;
}

std::string LineAttributes(const Preview& preview) {
    const State& state = preview.state;
    return " fill=\"none\"" + Stroke(preview, state.lineColour, state.lineWidth, state.lineType);
}

// Interior: 0 hollow, 1 solid, 2 pattern and 3 hatch drawn solid, 4 empty.
std::string AreaFill(const Preview& preview) {
    const State& state = preview.state;
    const bool filled = state.interiorStyle >= 1 && state.interiorStyle <= 3;
    return " fill=\"" + (filled ? Colour(preview, state.fillColour) : std::string("none")) + "\"";
}

std::string AreaStroke(const Preview& preview) {
    const State& state = preview.state;
    // Tested before the hollow case, so a visible edge replaces the outline in the fill colour.
    if (state.edgeVisible) return Stroke(preview, state.edgeColour, state.edgeWidth, 1);
    // Stroke raises the width of 0 to one pixel.
    if (state.interiorStyle == 0) return Stroke(preview, state.fillColour, 0, 1);
    return " stroke=\"none\"";
}

std::string AreaAttributes(const Preview& preview) { return AreaFill(preview) + AreaStroke(preview); }

void CountNotDrawn(Preview& preview, CgmElementId element) {
    const std::string name = ElementName(element);
    // A linear search over a vector keeps the entries in the order they were first added.
    for (auto& entry : preview.notDrawn) {
        if (entry.first == name) {
            ++entry.second;
            return;
        }
    }
    preview.notDrawn.emplace_back(name, 1u);
}

void AddPath(Preview& preview, const std::string& d, const std::string& attributes) {
    // `attributes` follows the closing quote directly, so it must bring its own leading space, as
    // the results of LineAttributes and AreaAttributes do.
    preview.body += "<path d=\"" + d + "\"" + attributes + "/>\n";
}

}  // namespace picf::svg
