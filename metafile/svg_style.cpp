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

// The bytes of one direct colour component at the colour precision in
// force: 1 to 4.
std::size_t ComponentBytes(const Preview& preview) {
    return std::clamp<std::size_t>(preview.types.colourBits / 8, 1, 4);
}

// A component scaled from the range black-white to 0-255; outside the
// range it is clamped, and an empty range is a step at white.
std::uint8_t ScaleComponent(std::uint32_t value, std::uint32_t black, std::uint32_t white) {
    if (white == black) return value >= white ? 255 : 0;
    const double f = (static_cast<double>(value) - black) / (static_cast<double>(white) - black);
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
    if (std::fabs(v) < 0.0005) v = 0;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    std::string s = buffer;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

double Real(const Params& p, std::size_t at) {
    double whole = WordAt(p, at);
    double fraction = static_cast<std::uint16_t>(WordAt(p, at + 2)) / 65536.0;
    return whole + fraction;
}

Point PointAt(const Params& p, std::size_t at) {
    return {static_cast<double>(WordAt(p, at)), static_cast<double>(WordAt(p, at + 2))};
}

std::string PointText(Point p) { return Num(p.x) + "," + Num(p.y); }

std::string Colour(const Preview& preview, unsigned index) {
    auto it = preview.state.colours.find(index);
    return RgbHex(it == preview.state.colours.end() ? Rgb{0, 0, 0} : it->second);
}

std::string Colour(const Preview& preview, const ColourValue& colour) {
    return colour.direct ? RgbHex(colour.rgb) : Colour(preview, colour.index);
}

std::size_t DirectColourBytes(const Preview& preview) { return 3 * ComponentBytes(preview); }

bool ReadComponents(const Preview& preview, const Params& p, std::size_t at, std::uint32_t (&components)[3]) {
    const std::size_t bytes = ComponentBytes(preview);
    if (p.size() < at + 3 * bytes) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        components[i] = 0;
        for (std::size_t b = 0; b < bytes; ++b) components[i] = (components[i] << 8) | p[at + i * bytes + b];
    }
    return true;
}

bool ReadDirectColour(const Preview& preview, const Params& p, std::size_t at, Rgb& rgb) {
    std::uint32_t components[3];
    if (!ReadComponents(preview, p, at, components)) return false;
    const std::uint64_t largest = (std::uint64_t{1} << (8 * ComponentBytes(preview))) - 1;
    std::uint8_t scaled[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint32_t black = preview.range.set ? preview.range.black[i] : 0;
        const std::uint32_t white = preview.range.set ? preview.range.white[i] : static_cast<std::uint32_t>(largest);
        scaled[i] = ScaleComponent(components[i], black, white);
    }
    rgb = {scaled[0], scaled[1], scaled[2]};
    return true;
}

bool ReadColour(const Preview& preview, const Params& p, std::size_t at, ColourValue& colour) {
    if (preview.types.directColour) {
        Rgb rgb;
        if (!ReadDirectColour(preview, p, at, rgb)) return false;
        colour = ColourValue{true, 0, rgb};
        return true;
    }
    unsigned index = 0;
    if (!ReadColourIndex(preview, p, at, index)) return false;
    colour = ColourValue{false, index, Rgb{0, 0, 0}};
    return true;
}

bool ReadColourIndex(const Preview& preview, const Params& p, std::size_t at, unsigned& index) {
    const std::size_t bytes = preview.types.colourIndexBits / 8;
    if (p.size() < at + bytes) return false;
    std::uint32_t value = 0;
    for (std::size_t b = 0; b < bytes; ++b) value = (value << 8) | p[at + b];
    index = value;
    return true;
}

double Pixel(const Preview& preview) { return preview.extent.width / std::max(1u, preview.widthPx); }

std::string Stroke(const Preview& preview, const ColourValue& colour, double width, int type) {
    double w = std::max(width, Pixel(preview));
    std::string s = " stroke=\"" + Colour(preview, colour) + "\" stroke-width=\"" + Num(w) + "\"";
    if (const char* pattern = DashPattern(type)) {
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
    if (state.edgeVisible) return Stroke(preview, state.edgeColour, state.edgeWidth, 1);
    if (state.interiorStyle == 0) return Stroke(preview, state.fillColour, 0, 1);
    return " stroke=\"none\"";
}

std::string AreaAttributes(const Preview& preview) { return AreaFill(preview) + AreaStroke(preview); }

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

void AddPath(Preview& preview, const std::string& d, const std::string& attributes) {
    preview.body += "<path d=\"" + d + "\"" + attributes + "/>\n";
}

}  // namespace picf::svg
