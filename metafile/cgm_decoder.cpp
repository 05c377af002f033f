// Reading binary CGM back: element framing, parameter checks against the
// types this filter's metafiles declare, names and listings, re-encoding,
// and the rich-text output file around the metafiles.
#include "metafile/cgm_decoder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace picf {

namespace {

// --- Element names ------------------------------------------------------------

struct ElementName {
    std::uint8_t elementClass;
    std::uint8_t id;
    const char* name;
};

const ElementName kNames[] = {
    {0, 0, "NO-OP"},
    {0, 1, "BEGIN METAFILE"},
    {0, 2, "END METAFILE"},
    {0, 3, "BEGIN PICTURE"},
    {0, 4, "BEGIN PICTURE BODY"},
    {0, 5, "END PICTURE"},
    {0, 6, "BEGIN SEGMENT"},
    {0, 7, "END SEGMENT"},
    {0, 8, "BEGIN FIGURE"},
    {0, 9, "END FIGURE"},
    {0, 13, "BEGIN PROTECTION REGION"},
    {0, 14, "END PROTECTION REGION"},
    {0, 15, "BEGIN COMPOUND LINE"},
    {0, 16, "END COMPOUND LINE"},
    {0, 17, "BEGIN COMPOUND TEXT PATH"},
    {0, 18, "END COMPOUND TEXT PATH"},
    {0, 19, "BEGIN TILE ARRAY"},
    {0, 20, "END TILE ARRAY"},
    {0, 21, "BEGIN APPLICATION STRUCTURE"},
    {0, 22, "BEGIN APPLICATION STRUCTURE BODY"},
    {0, 23, "END APPLICATION STRUCTURE"},
    {1, 1, "METAFILE VERSION"},
    {1, 2, "METAFILE DESCRIPTION"},
    {1, 3, "VDC TYPE"},
    {1, 4, "INTEGER PRECISION"},
    {1, 5, "REAL PRECISION"},
    {1, 6, "INDEX PRECISION"},
    {1, 7, "COLOUR PRECISION"},
    {1, 8, "COLOUR INDEX PRECISION"},
    {1, 9, "MAXIMUM COLOUR INDEX"},
    {1, 10, "COLOUR VALUE EXTENT"},
    {1, 11, "METAFILE ELEMENT LIST"},
    {1, 12, "METAFILE DEFAULTS REPLACEMENT"},
    {1, 13, "FONT LIST"},
    {1, 14, "CHARACTER SET LIST"},
    {1, 15, "CHARACTER CODING ANNOUNCER"},
    {1, 16, "NAME PRECISION"},
    {1, 17, "MAXIMUM VDC EXTENT"},
    {1, 18, "SEGMENT PRIORITY EXTENT"},
    {1, 19, "COLOUR MODEL"},
    {1, 20, "COLOUR CALIBRATION"},
    {1, 21, "FONT PROPERTIES"},
    {1, 22, "GLYPH MAPPING"},
    {1, 23, "SYMBOL LIBRARY LIST"},
    {1, 24, "PICTURE DIRECTORY"},
    {2, 1, "SCALING MODE"},
    {2, 2, "COLOUR SELECTION MODE"},
    {2, 3, "LINE WIDTH MODE"},
    {2, 4, "MARKER SIZE MODE"},
    {2, 5, "EDGE WIDTH MODE"},
    {2, 6, "VDC EXTENT"},
    {2, 7, "BACKGROUND COLOUR"},
    {2, 8, "DEVICE VIEWPORT"},
    {2, 9, "DEVICE VIEWPORT MODE"},
    {2, 10, "DEVICE VIEWPORT MAPPING"},
    {2, 11, "LINE REPRESENTATION"},
    {2, 12, "MARKER REPRESENTATION"},
    {2, 13, "TEXT REPRESENTATION"},
    {2, 14, "FILL REPRESENTATION"},
    {2, 15, "EDGE REPRESENTATION"},
    {2, 16, "INTERIOR STYLE MODE"},
    {2, 17, "LINE AND EDGE TYPE DEFINITION"},
    {2, 18, "HATCH STYLE DEFINITION"},
    {2, 19, "GEOMETRIC PATTERN DEFINITION"},
    {2, 20, "APPLICATION STRUCTURE DIRECTORY"},
    {3, 1, "VDC INTEGER PRECISION"},
    {3, 2, "VDC REAL PRECISION"},
    {3, 3, "AUXILIARY COLOUR"},
    {3, 4, "TRANSPARENCY"},
    {3, 5, "CLIP RECTANGLE"},
    {3, 6, "CLIP INDICATOR"},
    {3, 7, "LINE CLIPPING MODE"},
    {3, 8, "MARKER CLIPPING MODE"},
    {3, 9, "EDGE CLIPPING MODE"},
    {3, 10, "NEW REGION"},
    {3, 11, "SAVE PRIMITIVE CONTEXT"},
    {3, 12, "RESTORE PRIMITIVE CONTEXT"},
    {3, 17, "PROTECTION REGION INDICATOR"},
    {3, 18, "GENERALIZED TEXT PATH MODE"},
    {3, 19, "MITRE LIMIT"},
    {3, 20, "TRANSPARENT CELL COLOUR"},
    {4, 1, "POLYLINE"},
    {4, 2, "DISJOINT POLYLINE"},
    {4, 3, "POLYMARKER"},
    {4, 4, "TEXT"},
    {4, 5, "RESTRICTED TEXT"},
    {4, 6, "APPEND TEXT"},
    {4, 7, "POLYGON"},
    {4, 8, "POLYGON SET"},
    {4, 9, "CELL ARRAY"},
    {4, 10, "GENERALIZED DRAWING PRIMITIVE"},
    {4, 11, "RECTANGLE"},
    {4, 12, "CIRCLE"},
    {4, 13, "CIRCULAR ARC 3 POINT"},
    {4, 14, "CIRCULAR ARC 3 POINT CLOSE"},
    {4, 15, "CIRCULAR ARC CENTRE"},
    {4, 16, "CIRCULAR ARC CENTRE CLOSE"},
    {4, 17, "ELLIPSE"},
    {4, 18, "ELLIPTICAL ARC"},
    {4, 19, "ELLIPTICAL ARC CLOSE"},
    {4, 20, "CIRCULAR ARC CENTRE REVERSED"},
    {4, 21, "CONNECTING EDGE"},
    {4, 22, "HYPERBOLIC ARC"},
    {4, 23, "PARABOLIC ARC"},
    {4, 24, "NON-UNIFORM B-SPLINE"},
    {4, 25, "NON-UNIFORM RATIONAL B-SPLINE"},
    {4, 26, "POLYBEZIER"},
    {4, 27, "POLYSYMBOL"},
    {4, 28, "BITONAL TILE"},
    {4, 29, "TILE"},
    {5, 1, "LINE BUNDLE INDEX"},
    {5, 2, "LINE TYPE"},
    {5, 3, "LINE WIDTH"},
    {5, 4, "LINE COLOUR"},
    {5, 5, "MARKER BUNDLE INDEX"},
    {5, 6, "MARKER TYPE"},
    {5, 7, "MARKER SIZE"},
    {5, 8, "MARKER COLOUR"},
    {5, 9, "TEXT BUNDLE INDEX"},
    {5, 10, "TEXT FONT INDEX"},
    {5, 11, "TEXT PRECISION"},
    {5, 12, "CHARACTER EXPANSION FACTOR"},
    {5, 13, "CHARACTER SPACING"},
    {5, 14, "TEXT COLOUR"},
    {5, 15, "CHARACTER HEIGHT"},
    {5, 16, "CHARACTER ORIENTATION"},
    {5, 17, "TEXT PATH"},
    {5, 18, "TEXT ALIGNMENT"},
    {5, 19, "CHARACTER SET INDEX"},
    {5, 20, "ALTERNATE CHARACTER SET INDEX"},
    {5, 21, "FILL BUNDLE INDEX"},
    {5, 22, "INTERIOR STYLE"},
    {5, 23, "FILL COLOUR"},
    {5, 24, "HATCH INDEX"},
    {5, 25, "PATTERN INDEX"},
    {5, 26, "EDGE BUNDLE INDEX"},
    {5, 27, "EDGE TYPE"},
    {5, 28, "EDGE WIDTH"},
    {5, 29, "EDGE COLOUR"},
    {5, 30, "EDGE VISIBILITY"},
    {5, 31, "FILL REFERENCE POINT"},
    {5, 32, "PATTERN TABLE"},
    {5, 33, "PATTERN SIZE"},
    {5, 34, "COLOUR TABLE"},
    {5, 35, "ASPECT SOURCE FLAGS"},
    {5, 36, "PICK IDENTIFIER"},
    {5, 37, "LINE CAP"},
    {5, 38, "LINE JOIN"},
    {5, 39, "LINE TYPE CONTINUATION"},
    {5, 40, "LINE TYPE INITIAL OFFSET"},
    {5, 41, "TEXT SCORE TYPE"},
    {5, 42, "RESTRICTED TEXT TYPE"},
    {5, 43, "INTERPOLATED INTERIOR"},
    {5, 44, "EDGE CAP"},
    {5, 45, "EDGE JOIN"},
    {5, 46, "EDGE TYPE CONTINUATION"},
    {5, 47, "EDGE TYPE INITIAL OFFSET"},
    {5, 48, "SYMBOL LIBRARY INDEX"},
    {5, 49, "SYMBOL COLOUR"},
    {5, 50, "SYMBOL SIZE"},
    {5, 51, "SYMBOL ORIENTATION"},
    {6, 1, "ESCAPE"},
    {7, 1, "MESSAGE"},
    {7, 2, "APPLICATION DATA"},
    {8, 1, "COPY SEGMENT"},
    {8, 2, "INHERITANCE FILTER"},
    {8, 3, "CLIP INHERITANCE"},
    {8, 4, "SEGMENT TRANSFORMATION"},
    {8, 5, "SEGMENT HIGHLIGHTING"},
    {8, 6, "SEGMENT DISPLAY PRIORITY"},
    {8, 7, "SEGMENT PICK PRIORITY"},
    {9, 1, "APPLICATION STRUCTURE ATTRIBUTE"},
};

// --- Parameter layouts ----------------------------------------------------------
//
// A layout is a fixed run of parameter types, optionally followed by a
// group that repeats to the end of the parameters. Type letters:
//   i integer, x index, e enumeration, k colour index, v VDC (16 bits each)
//   p point (two VDC), r real (32-bit fixed point), s string
//   d direct colour (three components of the colour precision)
//   c colour: k in indexed colour selection mode, d in direct mode
//   w line width, m marker size, g edge width: v when absolute, r when scaled

enum class Special : std::uint8_t {
    None,
    ElementList,     // count, then that many index pairs
    TextAlignment,   // the 8-byte word form or the 12-byte form with reals
    Precision16,     // must declare 16 bits
    RealPrecision,   // must declare fixed point, 16 + 16 bits
    VdcType,         // must declare integer VDC
    ColourPrecision, // 8, 16, 24 or 32 bits
    FinalFlag,       // the enumeration at index 1 (TEXT) or 0 (APPEND TEXT) is 0 or 1
};

struct Layout {
    std::uint8_t elementClass;
    std::uint8_t id;
    const char* fixed;
    const char* repeat;  // nullptr: none
    bool repeatAtLeastOnce;
    Special special;
};

const Layout kLayouts[] = {
    {0, 1, "s", nullptr, false, Special::None},
    {0, 2, "", nullptr, false, Special::None},
    {0, 3, "s", nullptr, false, Special::None},
    {0, 4, "", nullptr, false, Special::None},
    {0, 5, "", nullptr, false, Special::None},
    {1, 1, "i", nullptr, false, Special::None},
    {1, 2, "s", nullptr, false, Special::None},
    {1, 3, "e", nullptr, false, Special::VdcType},
    {1, 4, "i", nullptr, false, Special::Precision16},
    {1, 5, "eii", nullptr, false, Special::RealPrecision},
    {1, 6, "i", nullptr, false, Special::Precision16},
    {1, 7, "i", nullptr, false, Special::ColourPrecision},
    {1, 8, "i", nullptr, false, Special::Precision16},
    {1, 9, "k", nullptr, false, Special::None},
    {1, 10, "dd", nullptr, false, Special::None},
    {1, 11, "i", "xx", false, Special::ElementList},
    {1, 13, "", "s", false, Special::None},
    {1, 17, "pp", nullptr, false, Special::None},
    {2, 1, "er", nullptr, false, Special::None},
    {2, 2, "e", nullptr, false, Special::None},
    {2, 3, "e", nullptr, false, Special::None},
    {2, 4, "e", nullptr, false, Special::None},
    {2, 5, "e", nullptr, false, Special::None},
    {2, 6, "pp", nullptr, false, Special::None},
    {2, 7, "d", nullptr, false, Special::None},
    {3, 1, "i", nullptr, false, Special::Precision16},
    {3, 3, "c", nullptr, false, Special::None},
    {3, 4, "e", nullptr, false, Special::None},
    {3, 5, "pp", nullptr, false, Special::None},
    {3, 6, "e", nullptr, false, Special::None},
    {4, 1, "", "p", true, Special::None},
    {4, 2, "", "p", true, Special::None},
    {4, 3, "", "p", true, Special::None},
    {4, 4, "pes", nullptr, false, Special::FinalFlag},
    {4, 6, "es", nullptr, false, Special::FinalFlag},
    {4, 7, "", "p", true, Special::None},
    {4, 11, "pp", nullptr, false, Special::None},
    {4, 12, "pv", nullptr, false, Special::None},
    {4, 13, "ppp", nullptr, false, Special::None},
    {4, 14, "pppe", nullptr, false, Special::None},
    {4, 15, "pvvvvv", nullptr, false, Special::None},
    {4, 16, "pvvvvve", nullptr, false, Special::None},
    {4, 17, "ppp", nullptr, false, Special::None},
    {4, 18, "pppvvvv", nullptr, false, Special::None},
    {4, 19, "pppvvvve", nullptr, false, Special::None},
    {5, 1, "x", nullptr, false, Special::None},
    {5, 2, "x", nullptr, false, Special::None},
    {5, 3, "w", nullptr, false, Special::None},
    {5, 4, "c", nullptr, false, Special::None},
    {5, 5, "x", nullptr, false, Special::None},
    {5, 6, "x", nullptr, false, Special::None},
    {5, 7, "m", nullptr, false, Special::None},
    {5, 8, "c", nullptr, false, Special::None},
    {5, 9, "x", nullptr, false, Special::None},
    {5, 10, "x", nullptr, false, Special::None},
    {5, 11, "e", nullptr, false, Special::None},
    {5, 12, "r", nullptr, false, Special::None},
    {5, 13, "r", nullptr, false, Special::None},
    {5, 14, "c", nullptr, false, Special::None},
    {5, 15, "v", nullptr, false, Special::None},
    {5, 16, "vvvv", nullptr, false, Special::None},
    {5, 17, "e", nullptr, false, Special::None},
    {5, 18, "", nullptr, false, Special::TextAlignment},
    {5, 21, "x", nullptr, false, Special::None},
    {5, 22, "e", nullptr, false, Special::None},
    {5, 23, "c", nullptr, false, Special::None},
    {5, 24, "x", nullptr, false, Special::None},
    {5, 25, "x", nullptr, false, Special::None},
    {5, 26, "x", nullptr, false, Special::None},
    {5, 27, "x", nullptr, false, Special::None},
    {5, 28, "g", nullptr, false, Special::None},
    {5, 29, "c", nullptr, false, Special::None},
    {5, 30, "e", nullptr, false, Special::None},
    {5, 31, "p", nullptr, false, Special::None},
    {5, 34, "k", "d", false, Special::None},
    {6, 1, "is", nullptr, false, Special::None},
    {7, 1, "es", nullptr, false, Special::None},
    {7, 2, "is", nullptr, false, Special::None},
};

const Layout* FindLayout(std::uint8_t elementClass, std::uint8_t id) {
    for (const Layout& layout : kLayouts) {
        if (layout.elementClass == elementClass && layout.id == id) return &layout;
    }
    return nullptr;
}

// Names of enumeration values, for listings.
struct EnumName {
    std::uint8_t elementClass;
    std::uint8_t id;
    std::uint8_t index;  // position among the element's parameters
    std::int32_t value;
    const char* name;
};

const EnumName kEnumNames[] = {
    {1, 3, 0, 0, "integer"},      {1, 3, 0, 1, "real"},
    {1, 5, 0, 0, "floating"},     {1, 5, 0, 1, "fixed"},
    {2, 1, 0, 0, "abstract"},     {2, 1, 0, 1, "metric"},
    {2, 2, 0, 0, "indexed"},      {2, 2, 0, 1, "direct"},
    {2, 3, 0, 0, "absolute"},     {2, 3, 0, 1, "scaled"},
    {2, 4, 0, 0, "absolute"},     {2, 4, 0, 1, "scaled"},
    {2, 5, 0, 0, "absolute"},     {2, 5, 0, 1, "scaled"},
    {3, 4, 0, 0, "off"},          {3, 4, 0, 1, "on"},
    {3, 6, 0, 0, "off"},          {3, 6, 0, 1, "on"},
    {4, 4, 1, 0, "not final"},    {4, 4, 1, 1, "final"},
    {4, 6, 0, 0, "not final"},    {4, 6, 0, 1, "final"},
    {5, 11, 0, 0, "string"},      {5, 11, 0, 1, "character"},   {5, 11, 0, 2, "stroke"},
    {5, 17, 0, 0, "right"},       {5, 17, 0, 1, "left"},        {5, 17, 0, 2, "up"},
    {5, 17, 0, 3, "down"},
    {5, 18, 0, 0, "normal"},      {5, 18, 0, 1, "left"},        {5, 18, 0, 2, "centre"},
    {5, 18, 0, 3, "right"},       {5, 18, 0, 4, "continuous"},
    {5, 18, 1, 0, "normal"},      {5, 18, 1, 1, "top"},         {5, 18, 1, 2, "cap"},
    {5, 18, 1, 3, "half"},        {5, 18, 1, 4, "base"},        {5, 18, 1, 5, "bottom"},
    {5, 18, 1, 6, "continuous"},
    {5, 22, 0, 0, "hollow"},      {5, 22, 0, 1, "solid"},       {5, 22, 0, 2, "pattern"},
    {5, 22, 0, 3, "hatch"},       {5, 22, 0, 4, "empty"},
    {5, 30, 0, 0, "off"},         {5, 30, 0, 1, "on"},
};

const char* FindEnumName(std::uint8_t elementClass, std::uint8_t id, unsigned index, std::int32_t value) {
    for (const EnumName& e : kEnumNames) {
        if (e.elementClass == elementClass && e.id == id && e.index == index && e.value == value) return e.name;
    }
    return nullptr;
}

// --- Reading parameters -----------------------------------------------------------

#if defined(__MINGW32__)
// MinGW's printf archetype is the system DLL's, which lacks %zu; the C
// library's own formatter is used there (__USE_MINGW_ANSI_STDIO).
std::string Printf(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
#elif defined(__GNUC__)
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif

std::string Printf(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

const char* TypeName(char type) {
    switch (type) {
        case 'i': return "integer";
        case 'x': return "index";
        case 'e': return "enumeration";
        case 'k': return "colour index";
        case 'v': return "VDC";
        case 'p': return "point";
        case 'r': return "real";
        case 's': return "string";
        case 'd': return "direct colour";
        default: return "parameter";
    }
}

// Resolves the letters whose encoding depends on the types in force.
char ResolveType(char type, const CgmTypes& types) {
    switch (type) {
        case 'c': return types.directColour ? 'd' : 'k';
        case 'w': return types.scaledLineWidth ? 'r' : 'v';
        case 'm': return types.scaledMarkerSize ? 'r' : 'v';
        case 'g': return types.scaledEdgeWidth ? 'r' : 'v';
        default: return type;
    }
}

bool IsValidUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        if (c < 0x80) extra = 0;
        else if ((c & 0xE0) == 0xC0 && c >= 0xC2) extra = 1;
        else if ((c & 0xF0) == 0xE0) extra = 2;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4) extra = 3;
        else return false;
        if (extra > 0 && i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

// A string in double quotes: quotes and backslashes escaped, control bytes
// as \xNN, other bytes above 0x7F as they stand when the string is valid
// UTF-8 and as \xNN otherwise.
std::string QuoteString(const std::string& s) {
    bool utf8 = IsValidUtf8(s);
    std::string out = "\"";
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) {
            out += Printf("\\x%02X", c);
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

std::string FormatReal(std::int32_t whole, std::uint32_t fraction) {
    double value = static_cast<double>(whole) + static_cast<double>(fraction) / 65536.0;
    std::string s = Printf("%.6f", value);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s += '0';
    return s;
}

class ParamReader {
public:
    ParamReader(const CgmElement& element, const CgmTypes& types, std::string* text)
        : element_(element), types_(types), text_(text) {}

    std::size_t Left() const { return element_.params.size() - pos_; }
    const std::vector<std::int32_t>& Values() const { return values_; }
    const std::string& Error() const { return error_; }

    // Reads one parameter of the given type; false with an error when the
    // bytes left do not hold it.
    bool Read(char rawType) {
        char type = ResolveType(rawType, types_);
        ++params_;
        switch (type) {
            case 'i':
            case 'x':
            case 'e':
            case 'v': {
                if (!Need(type, 2)) return false;
                std::int32_t v = static_cast<std::int16_t>(Word());
                values_.push_back(v);
                std::string token = std::to_string(v);
                if (type == 'e') {
                    const char* name = FindEnumName(element_.elementClass, element_.id, params_ - 1, v);
                    if (name != nullptr) token += Printf(" [%s]", name);
                }
                Emit(token);
                return true;
            }
            case 'k': {
                if (!Need(type, 2)) return false;
                std::int32_t v = Word();
                values_.push_back(v);
                Emit(std::to_string(v));
                return true;
            }
            case 'p': {
                if (!Need(type, 4)) return false;
                std::int32_t x = static_cast<std::int16_t>(Word());
                std::int32_t y = static_cast<std::int16_t>(Word());
                values_.push_back(x);
                values_.push_back(y);
                Emit(Printf("(%d,%d)", static_cast<int>(x), static_cast<int>(y)));
                return true;
            }
            case 'r': {
                if (!Need(type, 4)) return false;
                std::int32_t whole = static_cast<std::int16_t>(Word());
                std::uint32_t fraction = Word();
                values_.push_back(whole);
                Emit(FormatReal(whole, fraction));
                return true;
            }
            case 'd': {
                unsigned bytes = types_.colourBits / 8;
                if (!Need(type, 3 * bytes)) return false;
                std::uint32_t c[3];
                for (std::uint32_t& component : c) {
                    component = 0;
                    for (unsigned b = 0; b < bytes; ++b) component = (component << 8) | element_.params[pos_++];
                }
                values_.push_back(0);
                Emit(Printf("rgb(%u,%u,%u)", static_cast<unsigned>(c[0]), static_cast<unsigned>(c[1]),
                            static_cast<unsigned>(c[2])));
                return true;
            }
            case 's': return ReadString();
            default:
                error_ = Printf("unknown parameter type '%c'", type);
                return false;
        }
    }

private:
    bool Need(char type, std::size_t bytes) {
        if (Left() >= bytes) return true;
        error_ = Printf("parameter %u (%s) needs %zu bytes, %zu left of %zu", params_, TypeName(type),
                        bytes, Left(), element_.params.size());
        return false;
    }

    std::uint16_t Word() {
        auto w = static_cast<std::uint16_t>((element_.params[pos_] << 8) | element_.params[pos_ + 1]);
        pos_ += 2;
        return w;
    }

    bool ReadString() {
        if (!Need('s', 1)) return false;
        std::size_t start = pos_;
        std::size_t count = element_.params[pos_++];
        std::string s;
        if (count < 255) {
            if (count > Left()) {
                error_ = Printf("string count %zu at parameter byte %zu runs past the element's %zu parameter bytes",
                                count, start, element_.params.size());
                return false;
            }
            s.assign(reinterpret_cast<const char*>(element_.params.data() + pos_), count);
            pos_ += count;
        } else {
            // Long string form: length words with a continuation flag in bit 15.
            bool more = true;
            while (more) {
                if (Left() < 2) {
                    error_ = Printf("long string at parameter byte %zu lacks its length word", start);
                    return false;
                }
                std::uint16_t w = Word();
                more = (w & 0x8000u) != 0;
                std::size_t n = w & 0x7FFFu;
                if (n > Left()) {
                    error_ = Printf("long string at parameter byte %zu announces %zu bytes, %zu left", start, n,
                                    Left());
                    return false;
                }
                s.append(reinterpret_cast<const char*>(element_.params.data() + pos_), n);
                pos_ += n;
            }
        }
        values_.push_back(static_cast<std::int32_t>(s.size()));
        Emit(QuoteString(s));
        return true;
    }

    void Emit(const std::string& token) {
        if (text_ == nullptr) return;
        if (!text_->empty()) *text_ += ' ';
        *text_ += token;
    }

    const CgmElement& element_;
    const CgmTypes& types_;
    std::string* text_;
    std::size_t pos_ = 0;
    unsigned params_ = 0;  // parameters read so far, the current one included
    std::vector<std::int32_t> values_;
    std::string error_;
};

// Checks the parameters of an element of known layout; with `text`, also
// formats them. Returns an empty string when they are well-formed.
std::string CheckParameters(const CgmElement& element, const Layout& layout, const CgmTypes& types,
                            std::string* text) {
    const std::size_t size = element.params.size();
    ParamReader reader(element, types, text);

    if (layout.special == Special::TextAlignment) {
        const char* form = nullptr;
        if (size == 8) form = "eeii";
        else if (size == 12) form = "eerr";
        else return Printf("%zu parameter bytes: neither the 8-byte form (four words) nor the 12-byte form "
                           "(two enumerations, two reals)", size);
        for (const char* t = form; *t != '\0'; ++t) {
            if (!reader.Read(*t)) return reader.Error();
        }
        return std::string();
    }

    for (const char* t = layout.fixed; *t != '\0'; ++t) {
        if (!reader.Read(*t)) return reader.Error();
    }
    std::size_t groups = 0;
    if (layout.repeat != nullptr) {
        while (reader.Left() > 0) {
            std::size_t before = reader.Left();
            for (const char* t = layout.repeat; *t != '\0'; ++t) {
                if (!reader.Read(*t)) {
                    return Printf("%zu bytes after the last whole group of %s (%s)", before,
                                  std::strlen(layout.repeat) == 1 ? TypeName(ResolveType(layout.repeat[0], types))
                                                                  : "parameters",
                                  reader.Error().c_str());
                }
            }
            ++groups;
        }
        if (layout.repeatAtLeastOnce && groups == 0) {
            return Printf("no %s", TypeName(ResolveType(layout.repeat[0], types)));
        }
    } else if (reader.Left() > 0) {
        return Printf("%zu bytes beyond its parameters", reader.Left());
    }

    const std::vector<std::int32_t>& v = reader.Values();
    switch (layout.special) {
        case Special::ElementList:
            if (v[0] < 0 || static_cast<std::size_t>(v[0]) != groups) {
                return Printf("the count says %d pairs, the element holds %zu", static_cast<int>(v[0]), groups);
            }
            break;
        case Special::Precision16:
            if (v[0] != 16) return Printf("declares %d bits; only 16 can be read", static_cast<int>(v[0]));
            break;
        case Special::RealPrecision:
            if (v[0] != 1 || v[1] != 16 || v[2] != 16) {
                return Printf("declares reals (%d, %d, %d); only fixed point with 16 + 16 bits can be read",
                              static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]));
            }
            break;
        case Special::VdcType:
            if (v[0] != 0) return Printf("declares VDC type %d; only integer VDC can be read", static_cast<int>(v[0]));
            break;
        case Special::ColourPrecision:
            if (v[0] != 8 && v[0] != 16 && v[0] != 24 && v[0] != 32) {
                return Printf("declares %d bits per colour component; 8, 16, 24 or 32 can be read",
                              static_cast<int>(v[0]));
            }
            break;
        case Special::FinalFlag: {
            std::size_t index = element.id == 4 ? 2 : 0;  // TEXT: after the point's two values
            if (v[index] != 0 && v[index] != 1) {
                return Printf("final flag %d is neither 0 nor 1", static_cast<int>(v[index]));
            }
            break;
        }
        default: break;
    }
    return std::string();
}

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t kShown = 24;
    std::string out = Printf("%zu byte%s:", bytes.size(), bytes.size() == 1 ? "" : "s");
    for (std::size_t i = 0; i < bytes.size() && i < kShown; ++i) out += Printf(" %02X", bytes[i]);
    if (bytes.size() > kShown) out += " ...";
    return out;
}

std::uint16_t BigWord(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint16_t LittleWord(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t LittleLong(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string ElementLabel(std::uint8_t elementClass, std::uint8_t id) {
    const char* name = CgmElementName(elementClass, id);
    if (std::strcmp(name, "UNKNOWN") != 0) return name;
    return Printf("element class %u id %u", static_cast<unsigned>(elementClass), static_cast<unsigned>(id));
}

}  // namespace

const char* CgmElementName(std::uint8_t elementClass, std::uint8_t id) {
    for (const ElementName& n : kNames) {
        if (n.elementClass == elementClass && n.id == id) return n.name;
    }
    return "UNKNOWN";
}

std::string FormatCgmParameters(const CgmElement& element) { return FormatCgmParameters(element, CgmTypes{}); }

std::string FormatCgmParameters(const CgmElement& element, const CgmTypes& types) {
    const Layout* layout = FindLayout(element.elementClass, element.id);
    if (layout == nullptr) return element.params.empty() ? std::string() : HexBytes(element.params);
    std::string text;
    std::string error = CheckParameters(element, *layout, types, &text);
    if (!error.empty()) return "malformed (" + error + "); " + HexBytes(element.params);
    if (layout->special == Special::ElementList) {
        // The count, then the (class, id) pairs.
        const std::vector<std::uint8_t>& p = element.params;
        text = std::to_string(static_cast<std::int16_t>(BigWord(p.data()))) + ":";
        for (std::size_t i = 2; i + 3 < p.size(); i += 4) {
            text += Printf(" (%d,%d)", static_cast<int>(static_cast<std::int16_t>(BigWord(p.data() + i))),
                           static_cast<int>(static_cast<std::int16_t>(BigWord(p.data() + i + 2))));
        }
    }
    return text;
}

void UpdateCgmTypes(CgmTypes& types, const CgmElement& element) {
    const Layout* layout = FindLayout(element.elementClass, element.id);
    if (layout == nullptr || element.params.size() < 2) return;
    if (!CheckParameters(element, *layout, types, nullptr).empty()) return;
    auto value = static_cast<std::int16_t>(BigWord(element.params.data()));
    if (element.elementClass == 1 && element.id == 7) types.colourBits = static_cast<unsigned>(value);
    if (element.elementClass != 2) return;
    switch (element.id) {
        case 2: types.directColour = value == 1; break;
        case 3: types.scaledLineWidth = value == 1; break;
        case 4: types.scaledMarkerSize = value == 1; break;
        case 5: types.scaledEdgeWidth = value == 1; break;
        default: break;
    }
}

std::string DescribeDecodeError(const CgmDecodeResult& result) {
    return "not a well-formed metafile at byte " + std::to_string(result.errorOffset) + ": " + result.error;
}

CgmDecodeResult DecodeCgm(const std::uint8_t* data, std::size_t size) {
    CgmDecodeResult result;
    CgmTypes types;
    std::size_t pos = 0;
    auto fail = [&result](std::size_t offset, std::string why) {
        result.ok = false;
        result.errorOffset = static_cast<std::uint32_t>(offset);
        result.error = std::move(why);
        return result;
    };
    if (data == nullptr || size == 0) return fail(0, "empty: no BEGIN METAFILE");

    while (pos < size) {
        const std::size_t start = pos;
        if (size - pos < 2) return fail(start, "truncated element header: 1 byte left");
        CgmElement element;
        element.offset = static_cast<std::uint32_t>(start);
        element.header = BigWord(data + pos);
        element.elementClass = static_cast<std::uint8_t>(element.header >> 12);
        element.id = static_cast<std::uint8_t>((element.header >> 5) & 0x7F);
        element.longForm = (element.header & 0x1F) == 31;
        pos += 2;
        const std::string label = ElementLabel(element.elementClass, element.id);

        if (!element.longForm) {
            std::size_t length = element.header & 0x1F;
            if (length > size - pos) {
                return fail(start, Printf("%s: parameter length %zu runs past the end of the data (%zu bytes left)",
                                          label.c_str(), length, size - pos));
            }
            element.params.assign(data + pos, data + pos + length);
            pos += length;
        } else {
            bool more = true;
            unsigned partition = 0;
            while (more) {
                ++partition;
                if (size - pos < 2) {
                    return fail(start, Printf("%s: long form without the length word of partition %u",
                                              label.c_str(), partition));
                }
                std::uint16_t word = BigWord(data + pos);
                pos += 2;
                more = (word & 0x8000u) != 0;
                std::size_t length = word & 0x7FFFu;
                if (length > size - pos) {
                    return fail(start,
                                Printf("%s: partition %u length %zu runs past the end of the data (%zu bytes left)",
                                       label.c_str(), partition, length, size - pos));
                }
                if (more && length % 2 != 0) {
                    return fail(start, Printf("%s: partition %u has odd length %zu but another partition follows",
                                              label.c_str(), partition, length));
                }
                element.params.insert(element.params.end(), data + pos, data + pos + length);
                pos += length;
            }
        }
        if (element.params.size() % 2 != 0) {
            if (pos >= size) {
                return fail(start, Printf("%s: missing zero byte after odd parameter length %zu at the end of the data",
                                          label.c_str(), element.params.size()));
            }
            if (data[pos] != 0) {
                return fail(start, Printf("%s: byte 0x%02X after odd parameter length %zu is not the zero pad byte",
                                          label.c_str(), data[pos], element.params.size()));
            }
            ++pos;
        }

        const bool isBegin = element.elementClass == 0 && element.id == 1;
        const bool isEnd = element.elementClass == 0 && element.id == 2;
        if (result.elements.empty() && !isBegin) {
            return fail(start, Printf("the metafile begins with %s, not BEGIN METAFILE", label.c_str()));
        }
        if (!result.elements.empty() && isBegin) return fail(start, "a second BEGIN METAFILE");

        if (const Layout* layout = FindLayout(element.elementClass, element.id)) {
            std::string error = CheckParameters(element, *layout, types, nullptr);
            if (!error.empty()) return fail(start, label + ": " + error);
        }
        UpdateCgmTypes(types, element);
        result.elements.push_back(std::move(element));

        if (isEnd) {
            if (pos < size) return fail(pos, Printf("%zu bytes after END METAFILE", size - pos));
            result.ok = true;
            return result;
        }
    }
    return fail(size, "the data end without END METAFILE");
}

std::vector<std::uint8_t> EncodeCgm(const std::vector<CgmElement>& elements) {
    std::vector<std::uint8_t> out;
    auto putWord = [&out](std::uint32_t w) {
        out.push_back(static_cast<std::uint8_t>((w >> 8) & 0xFF));
        out.push_back(static_cast<std::uint8_t>(w & 0xFF));
    };
    constexpr std::size_t kPartition = 32766;  // even, so the next length word stays aligned
    for (const CgmElement& e : elements) {
        const std::size_t n = e.params.size();
        const std::uint32_t classId = (static_cast<std::uint32_t>(e.elementClass & 0x0F) << 12) |
                                      (static_cast<std::uint32_t>(e.id & 0x7F) << 5);
        if (n <= 30 && !e.longForm) {
            putWord(classId | static_cast<std::uint32_t>(n));
            out.insert(out.end(), e.params.begin(), e.params.end());
        } else {
            putWord(classId | 31u);
            std::size_t done = 0;
            do {
                std::size_t chunk = n - done <= 0x7FFF ? n - done : kPartition;
                bool more = done + chunk < n;
                putWord((more ? 0x8000u : 0u) | static_cast<std::uint32_t>(chunk));
                out.insert(out.end(), e.params.begin() + static_cast<std::ptrdiff_t>(done),
                           e.params.begin() + static_cast<std::ptrdiff_t>(done + chunk));
                done += chunk;
            } while (done < n);
        }
        if (n % 2 != 0) out.push_back(0);
    }
    return out;
}

namespace {

constexpr std::uint16_t kRecordSignature = 0xFF93;
constexpr std::size_t kRecordSize = 18;

// The 18 bytes of a record at `p`, read little-endian.
EmbeddedMetafile ReadRecord(const std::uint8_t* p, std::size_t offset) {
    EmbeddedMetafile record;
    record.recordOffset = static_cast<std::uint32_t>(offset);
    record.signature = LittleWord(p);
    record.length = LittleLong(p + 2);
    record.fixedOne = LittleWord(p + 6);
    record.fixedZero = LittleWord(p + 8);
    record.extentX = LittleWord(p + 10);
    record.extentY = LittleWord(p + 12);
    record.displayWidth = LittleWord(p + 14);
    record.displayHeight = LittleWord(p + 16);
    return record;
}

// Why the metafile of a record is not one the tool can use (empty, or not
// well-formed); an empty string when it is well-formed. `number` is 1-based.
std::string CheckRecordMetafile(const std::uint8_t* metafile, std::size_t size, std::size_t number,
                                std::size_t offset) {
    const std::string label = "record " + std::to_string(number) + " at offset " + std::to_string(offset);
    if (size == 0) return label + ": its metafile is empty";
    CgmDecodeResult decoded = DecodeCgm(metafile, size);
    if (decoded.ok) return std::string();
    return label + ": malformed metafile at offset " + std::to_string(decoded.errorOffset) + ": " + decoded.error;
}

}  // namespace

RichTextFile ParseRichTextFile(const std::uint8_t* data, std::size_t size) {
    RichTextFile file;
    auto fail = [&file](std::size_t offset, std::string why) {
        file.ok = false;
        file.errorOffset = static_cast<std::uint32_t>(offset);
        file.error = std::move(why);
        return file;
    };
    if (data == nullptr || size < 2) return fail(0, "too short for the leading word");
    std::size_t pos = 0;
    if (LittleWord(data) != kRecordSignature) {
        file.leadingWord = LittleWord(data);
        if (file.leadingWord != 1) {
            return fail(0, Printf("the leading word is %u, not 1, and the file does not begin with a record "
                                  "signature 0xFF93",
                                  file.leadingWord));
        }
        file.hasLeadingWord = true;
        pos = 2;
    }

    while (pos < size) {
        if (pos % 2 != 0) {
            if (data[pos] != 0x3F) {
                return fail(pos, Printf("byte 0x%02X at an odd offset is not the pad byte 0x3F", data[pos]));
            }
            ++pos;
            if (pos == size) return fail(pos - 1, "the pad byte 0x3F is not followed by a record");
        }
        if (size - pos < kRecordSize) {
            return fail(pos, Printf("truncated record: %zu of its 18 bytes", size - pos));
        }
        EmbeddedMetafile record = ReadRecord(data + pos, pos);
        if (record.signature != kRecordSignature) {
            return fail(pos, Printf("record signature 0x%04X is not 0xFF93", record.signature));
        }
        if (record.length < kRecordSize) {
            return fail(pos, Printf("record length %u is less than the record's own 18 bytes",
                                    static_cast<unsigned>(record.length)));
        }
        if (record.length - kRecordSize > size - pos - kRecordSize) {
            return fail(pos, Printf("record length %u runs past the end of the file (%zu bytes from the record on)",
                                    static_cast<unsigned>(record.length), size - pos));
        }
        const std::uint8_t* metafile = data + pos + kRecordSize;
        const std::size_t metafileSize = record.length - kRecordSize;
        std::string why = CheckRecordMetafile(metafile, metafileSize, file.metafiles.size() + 1, pos);
        if (!why.empty()) return fail(pos, std::move(why));
        record.metafile.assign(metafile, metafile + metafileSize);
        pos += record.length;
        file.metafiles.push_back(std::move(record));
    }
    file.ok = true;
    return file;
}

}  // namespace picf
