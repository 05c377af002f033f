#include "metafile/svg_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "metafile/cgm_bytes.h"
#include "metafile/cgm_decoder.h"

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

// A switch key for an element.
constexpr int Key(CgmElementId element) { return element.elementClass * 256 + element.id; }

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

class Renderer {
public:
    explicit Renderer(const SvgOptions& options) : options_(options) {
        for (std::size_t i = 0; i < PALETTE_SIZE; ++i) state_.colours[static_cast<unsigned>(i)] = options.palette[i];
        state_.background = options.palette[0];
    }

    bool Run(const std::vector<CgmElement>& elements, std::string& error);
    std::string Document() const;

private:
    std::string Colour(unsigned index) const {
        auto it = state_.colours.find(index);
        return RgbHex(it == state_.colours.end() ? Rgb{0, 0, 0} : it->second);
    }
    // One pixel of the preview in VDC units: the finest line drawn.
    double Pixel() const { return width_ / std::max(1u, options_.widthPx); }
    std::string Stroke(unsigned colour, double width, int type) const;
    std::string Points(const std::vector<std::uint8_t>& p) const;
    void FlushText();
    void DrawText();

    const SvgOptions& options_;
    State state_;
    double x1_ = 0, y1_ = 0, x2_ = 32767, y2_ = 32767;
    double width_ = 32767, height_ = 32767;
    std::string body_;
    // TEXT waiting for its APPEND TEXT pieces.
    bool textOpen_ = false;
    Point textAt_;
    std::string text_;
};

std::string Renderer::Stroke(unsigned colour, double width, int type) const {
    double w = std::max(width, Pixel());
    std::string s = " stroke=\"" + Colour(colour) + "\" stroke-width=\"" + Num(w) + "\"";
    // Dash patterns in line widths: dash, dot, dash-dot, dash-dot-dot.
    const char* pattern = nullptr;
    switch (type) {
        case 2: pattern = "6 3"; break;
        case 3: pattern = "1 3"; break;
        case 4: pattern = "6 3 1 3"; break;
        case 5: pattern = "6 3 1 3 1 3"; break;
        default: break;
    }
    if (pattern != nullptr) {
        std::string dashes;
        double unit = std::max(w, Pixel() * 2);
        for (const char* c = pattern; *c != 0; ++c) {
            if (*c == ' ') {
                dashes += ' ';
            } else {
                dashes += Num((*c - '0') * unit);
            }
        }
        s += " stroke-dasharray=\"" + dashes + "\"";
    }
    return s;
}

std::string Renderer::Points(const std::vector<std::uint8_t>& p) const {
    std::string s;
    for (std::size_t at = 0; at + 4 <= p.size(); at += 4) {
        if (!s.empty()) s += ' ';
        s += std::to_string(WordAt(p, at)) + "," + std::to_string(WordAt(p, at + 2));
    }
    return s;
}

void Renderer::FlushText() {
    if (!textOpen_) return;
    DrawText();
    textOpen_ = false;
    text_.clear();
}

Point Unit(Point v, Point fallback) {
    double length = std::hypot(v.x, v.y);
    if (length == 0) return fallback;
    return {v.x / length, v.y / length};
}

void Renderer::DrawText() {
    if (text_.empty()) return;
    double h = state_.charHeight > 0 ? state_.charHeight : height_ / 100.0;
    double em = h / SVG_CAP_HEIGHT;
    Point base = Unit(state_.base, {1, 0});
    Point up = Unit(state_.up, {0, 1});

    // Horizontal: left, centre or right of the string.
    const char* anchor = "start";
    double ch = state_.horizontal == 2 ? 0.5 : state_.horizontal == 3 ? 1.0 : 0.0;
    if (state_.horizontal == 4) ch = std::clamp(state_.continuousHorizontal, 0.0, 1.0);
    if (ch > 0.75) {
        anchor = "end";
    } else if (ch > 0.25) {
        anchor = "middle";
    }
    // Vertical: where the baseline lies below the alignment point, in the
    // text's own coordinates (y down). Continuous alignment runs from the
    // bottom (0) to the top (1) of the text and is kept within it.
    const double top = 0.8 * em;
    const double bottom = -0.2 * em;
    double dy = 0;
    switch (state_.vertical) {
        case 1: dy = top; break;
        case 2: dy = h; break;
        case 3: dy = h / 2; break;
        case 5: dy = bottom; break;
        case 6: dy = bottom + std::clamp(state_.continuousVertical, 0.0, 1.0) * (top - bottom); break;
        default: dy = 0; break;
    }

    const char* family = state_.fontIndex == 2 ? "serif" : state_.fontIndex == 3 ? "monospace" : "sans-serif";
    // The text's x runs along the base vector, its y (down) against the up
    // vector; the group around it has y pointing up.
    body_ += "<text transform=\"matrix(" + Num(base.x) + " " + Num(base.y) + " " + Num(-up.x) + " " + Num(-up.y) +
             " " + Num(textAt_.x) + " " + Num(textAt_.y) + ")\" y=\"" + Num(dy) + "\" font-family=\"" + family +
             "\" data-font-index=\"" + std::to_string(state_.fontIndex) + "\" font-size=\"" + Num(em) +
             "\" text-anchor=\"" + anchor + "\" fill=\"" + Colour(state_.textColour) +
             "\" xml:space=\"preserve\">" + XmlText(CgmTextToUtf8(text_)) + "</text>\n";
}

bool Renderer::Run(const std::vector<CgmElement>& elements, std::string& error) {
    int pictures = 0;
    for (const CgmElement& e : elements) {
        const auto& p = e.params;
        int key = Key(ElementIdOf(e));
        // Precisions other than the ones this preview reads are refused.
        auto need = [&](std::size_t at, int value, const char* what) {
            if (p.size() < at + 2 || WordAt(p, at) != value) {
                error = std::string("unsupported ") + what;
                return false;
            }
            return true;
        };
        if (IsElement(e, cgm::BEGIN_PICTURE) && ++pictures > 1) break;  // the first picture only
        if (!IsElement(e, cgm::APPEND_TEXT)) FlushText();
        switch (key) {
            case Key(cgm::VDC_TYPE): if (!need(0, 0, "VDC type (only integer VDC)")) return false; break;
            case Key(cgm::INTEGER_PRECISION): if (!need(0, 16, "integer precision")) return false; break;
            case Key(cgm::REAL_PRECISION):
                if (!need(0, 1, "real precision") || !need(2, 16, "real precision") || !need(4, 16, "real precision"))
                    return false;
                break;
            case Key(cgm::INDEX_PRECISION): if (!need(0, 16, "index precision")) return false; break;
            case Key(cgm::COLOUR_PRECISION): if (!need(0, 8, "colour precision")) return false; break;
            case Key(cgm::COLOUR_INDEX_PRECISION): if (!need(0, 16, "colour index precision")) return false; break;
            case Key(cgm::COLOUR_SELECTION_MODE):
                if (!need(0, 0, "colour selection mode (only indexed colour)")) return false;
                break;
            case Key(cgm::VDC_INTEGER_PRECISION): if (!need(0, 16, "VDC integer precision")) return false; break;
            case Key(cgm::VDC_EXTENT):
                if (p.size() >= 8) {
                    x1_ = WordAt(p, 0);
                    y1_ = WordAt(p, 2);
                    x2_ = WordAt(p, 4);
                    y2_ = WordAt(p, 6);
                    width_ = std::fabs(x2_ - x1_);
                    height_ = std::fabs(y2_ - y1_);
                }
                break;
            case Key(cgm::BACKGROUND_COLOUR):
                if (p.size() >= 3) {
                    state_.background = {p[0], p[1], p[2]};
                    state_.backgroundSet = true;
                }
                break;
            case Key(cgm::COLOUR_TABLE):
                if (p.size() >= 2) {
                    auto index = static_cast<std::uint16_t>(WordAt(p, 0));
                    for (std::size_t at = 2; at + 3 <= p.size(); at += 3, ++index) {
                        state_.colours[index] = {p[at], p[at + 1], p[at + 2]};
                    }
                }
                break;
            case Key(cgm::LINE_TYPE): if (p.size() >= 2) state_.lineType = WordAt(p, 0); break;
            case Key(cgm::LINE_WIDTH): if (p.size() >= 2) state_.lineWidth = WordAt(p, 0); break;
            case Key(cgm::LINE_COLOUR):
                if (p.size() >= 2) state_.lineColour = static_cast<std::uint16_t>(WordAt(p, 0));
                break;
            case Key(cgm::TEXT_FONT_INDEX): if (p.size() >= 2) state_.fontIndex = WordAt(p, 0); break;
            case Key(cgm::TEXT_COLOUR):
                if (p.size() >= 2) state_.textColour = static_cast<std::uint16_t>(WordAt(p, 0));
                break;
            case Key(cgm::CHARACTER_HEIGHT): if (p.size() >= 2) state_.charHeight = WordAt(p, 0); break;
            case Key(cgm::CHARACTER_ORIENTATION):
                if (p.size() >= 8) {
                    state_.up = {static_cast<double>(WordAt(p, 0)), static_cast<double>(WordAt(p, 2))};
                    state_.base = {static_cast<double>(WordAt(p, 4)), static_cast<double>(WordAt(p, 6))};
                }
                break;
            case Key(cgm::TEXT_ALIGNMENT):  // four words, or E, E, R, R
                if (p.size() >= 8) {
                    state_.horizontal = WordAt(p, 0);
                    state_.vertical = WordAt(p, 2);
                    if (p.size() >= 12) {
                        state_.continuousHorizontal = Real(p, 4);
                        state_.continuousVertical = Real(p, 8);
                    } else {
                        state_.continuousHorizontal = WordAt(p, 4);
                        state_.continuousVertical = WordAt(p, 6);
                    }
                }
                break;
            case Key(cgm::INTERIOR_STYLE): if (p.size() >= 2) state_.interiorStyle = WordAt(p, 0); break;
            case Key(cgm::FILL_COLOUR):
                if (p.size() >= 2) state_.fillColour = static_cast<std::uint16_t>(WordAt(p, 0));
                break;
            case Key(cgm::EDGE_WIDTH): if (p.size() >= 2) state_.edgeWidth = WordAt(p, 0); break;
            case Key(cgm::EDGE_COLOUR):
                if (p.size() >= 2) state_.edgeColour = static_cast<std::uint16_t>(WordAt(p, 0));
                break;
            case Key(cgm::EDGE_VISIBILITY): if (p.size() >= 2) state_.edgeVisible = WordAt(p, 0) != 0; break;
            case Key(cgm::POLYLINE):
                if (p.size() >= 8) {
                    body_ += "<polyline points=\"" + Points(p) + "\" fill=\"none\"" +
                             Stroke(state_.lineColour, state_.lineWidth, state_.lineType) + "/>\n";
                }
                break;
            case Key(cgm::POLYGON): {
                if (p.size() < 4) break;
                std::string fill = "none";
                std::string stroke;
                // Interior: 0 hollow (outline in the fill colour), 1 solid,
                // 2 pattern and 3 hatch drawn solid, 4 empty.
                if (state_.interiorStyle >= 1 && state_.interiorStyle <= 3) fill = Colour(state_.fillColour);
                if (state_.interiorStyle == 0) stroke = Stroke(state_.fillColour, 0, 1);
                if (state_.edgeVisible) stroke = Stroke(state_.edgeColour, state_.edgeWidth, 1);
                if (stroke.empty()) stroke = " stroke=\"none\"";
                body_ += "<polygon points=\"" + Points(p) + "\" fill=\"" + fill + "\"" + stroke + "/>\n";
                break;
            }
            case Key(cgm::TEXT):
            case Key(cgm::APPEND_TEXT): {
                bool isText = IsElement(e, cgm::TEXT);
                std::size_t head = isText ? 6 : 2;
                std::string piece;
                if (p.size() < head + 1 || !ReadCgmString(p, head, piece)) break;
                if (isText) {
                    textOpen_ = true;
                    textAt_ = {static_cast<double>(WordAt(p, 0)), static_cast<double>(WordAt(p, 2))};
                    text_ = piece;
                } else if (textOpen_) {
                    text_ += piece;
                } else {
                    break;  // no TEXT to append to
                }
                if (WordAt(p, head - 2) != 0) FlushText();
                break;
            }
            default: break;
        }
    }
    FlushText();
    if (width_ == 0 || height_ == 0) {
        error = "the VDC extent is empty";
        return false;
    }
    return true;
}

std::string Renderer::Document() const {
    // The group maps VDC to SVG: y turned to point up, x and y mirrored
    // where the extent runs backwards.
    double sx = x2_ >= x1_ ? 1 : -1;
    double sy = y2_ >= y1_ ? -1 : 1;
    double left = std::min(sx * x1_, sx * x2_);
    double topEdge = std::min(sy * y1_, sy * y2_);
    unsigned widthPx = std::max(1u, options_.widthPx);
    auto heightPx = static_cast<unsigned>(std::lround(widthPx * height_ / width_));
    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(widthPx) + "\" height=\"" +
           std::to_string(std::max(1u, heightPx)) + "\" viewBox=\"" + Num(left) + " " + Num(topEdge) + " " +
           Num(width_) + " " + Num(height_) + "\">\n";
    svg += "<rect x=\"" + Num(left) + "\" y=\"" + Num(topEdge) + "\" width=\"" + Num(width_) + "\" height=\"" +
           Num(height_) + "\" fill=\"" + RgbHex(state_.background) + "\"/>\n";
    svg += "<g transform=\"matrix(" + Num(sx) + " 0 0 " + Num(sy) +
           " 0 0)\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
    svg += body_;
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
    Renderer renderer(options);
    if (!renderer.Run(decoded.elements, result.error)) return result;
    result.svg = renderer.Document();
    result.ok = true;
    return result;
}

}  // namespace picf
