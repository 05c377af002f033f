// Reading binary CGM back: element framing, parameter checks against the
// types this filter's metafiles declare, names and listings, re-encoding.
#include "metafile/cgm_decoder.h"

#include <cctype>
#include <cstring>

#include "metafile/cgm_bytes.h"
#include "metafile/text_format.h"
#include "metafile/utf8_text.h"

namespace picf {

namespace {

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
    ColourIndexPrecision, // 8, 16, 24 or 32 bits
    FinalFlag,       // the final flag of TEXT, RESTRICTED TEXT or APPEND TEXT is 0 or 1
};

struct Layout {
    CgmElementId element;
    const char* fixed;
    const char* repeat;  // nullptr: none
    bool repeatAtLeastOnce;
    Special special;
};

const Layout kLayouts[] = {
    {cgm::BEGIN_METAFILE, "s", nullptr, false, Special::None},
    {cgm::END_METAFILE, "", nullptr, false, Special::None},
    {cgm::BEGIN_PICTURE, "s", nullptr, false, Special::None},
    {cgm::BEGIN_PICTURE_BODY, "", nullptr, false, Special::None},
    {cgm::END_PICTURE, "", nullptr, false, Special::None},
    {cgm::METAFILE_VERSION, "i", nullptr, false, Special::None},
    {cgm::METAFILE_DESCRIPTION, "s", nullptr, false, Special::None},
    {cgm::VDC_TYPE, "e", nullptr, false, Special::VdcType},
    {cgm::INTEGER_PRECISION, "i", nullptr, false, Special::Precision16},
    {cgm::REAL_PRECISION, "eii", nullptr, false, Special::RealPrecision},
    {cgm::INDEX_PRECISION, "i", nullptr, false, Special::Precision16},
    {cgm::COLOUR_PRECISION, "i", nullptr, false, Special::ColourPrecision},
    {cgm::COLOUR_INDEX_PRECISION, "i", nullptr, false, Special::ColourIndexPrecision},
    {cgm::MAXIMUM_COLOUR_INDEX, "k", nullptr, false, Special::None},
    {cgm::COLOUR_VALUE_EXTENT, "dd", nullptr, false, Special::None},
    {cgm::METAFILE_ELEMENT_LIST, "i", "xx", false, Special::ElementList},
    {cgm::FONT_LIST, "", "s", false, Special::None},
    {cgm::MAXIMUM_VDC_EXTENT, "pp", nullptr, false, Special::None},
    {cgm::SCALING_MODE, "er", nullptr, false, Special::None},
    {cgm::COLOUR_SELECTION_MODE, "e", nullptr, false, Special::None},
    {cgm::LINE_WIDTH_MODE, "e", nullptr, false, Special::None},
    {cgm::MARKER_SIZE_MODE, "e", nullptr, false, Special::None},
    {cgm::EDGE_WIDTH_MODE, "e", nullptr, false, Special::None},
    {cgm::VDC_EXTENT, "pp", nullptr, false, Special::None},
    {cgm::BACKGROUND_COLOUR, "d", nullptr, false, Special::None},
    {cgm::VDC_INTEGER_PRECISION, "i", nullptr, false, Special::Precision16},
    {cgm::AUXILIARY_COLOUR, "c", nullptr, false, Special::None},
    {cgm::TRANSPARENCY, "e", nullptr, false, Special::None},
    {cgm::CLIP_RECTANGLE, "pp", nullptr, false, Special::None},
    {cgm::CLIP_INDICATOR, "e", nullptr, false, Special::None},
    {cgm::POLYLINE, "", "p", true, Special::None},
    {cgm::DISJOINT_POLYLINE, "", "p", true, Special::None},
    {cgm::POLYMARKER, "", "p", true, Special::None},
    {cgm::TEXT, "pes", nullptr, false, Special::FinalFlag},
    {cgm::RESTRICTED_TEXT, "vvpes", nullptr, false, Special::FinalFlag},
    {cgm::APPEND_TEXT, "es", nullptr, false, Special::FinalFlag},
    {cgm::POLYGON, "", "p", true, Special::None},
    {cgm::POLYGON_SET, "", "pe", true, Special::None},
    {cgm::RECTANGLE, "pp", nullptr, false, Special::None},
    {cgm::CIRCLE, "pv", nullptr, false, Special::None},
    {cgm::CIRCULAR_ARC_3_POINT, "ppp", nullptr, false, Special::None},
    {cgm::CIRCULAR_ARC_3_POINT_CLOSE, "pppe", nullptr, false, Special::None},
    {cgm::CIRCULAR_ARC_CENTRE, "pvvvvv", nullptr, false, Special::None},
    {cgm::CIRCULAR_ARC_CENTRE_CLOSE, "pvvvvve", nullptr, false, Special::None},
    {cgm::ELLIPSE, "ppp", nullptr, false, Special::None},
    {cgm::ELLIPTICAL_ARC, "pppvvvv", nullptr, false, Special::None},
    {cgm::ELLIPTICAL_ARC_CLOSE, "pppvvvve", nullptr, false, Special::None},
    {cgm::POLYBEZIER, "x", "p", true, Special::None},
    {cgm::LINE_BUNDLE_INDEX, "x", nullptr, false, Special::None},
    {cgm::LINE_TYPE, "x", nullptr, false, Special::None},
    {cgm::LINE_WIDTH, "w", nullptr, false, Special::None},
    {cgm::LINE_COLOUR, "c", nullptr, false, Special::None},
    {cgm::MARKER_BUNDLE_INDEX, "x", nullptr, false, Special::None},
    {cgm::MARKER_TYPE, "x", nullptr, false, Special::None},
    {cgm::MARKER_SIZE, "m", nullptr, false, Special::None},
    {cgm::MARKER_COLOUR, "c", nullptr, false, Special::None},
    {cgm::TEXT_BUNDLE_INDEX, "x", nullptr, false, Special::None},
    {cgm::TEXT_FONT_INDEX, "x", nullptr, false, Special::None},
    {cgm::TEXT_PRECISION, "e", nullptr, false, Special::None},
    {cgm::CHARACTER_EXPANSION_FACTOR, "r", nullptr, false, Special::None},
    {cgm::CHARACTER_SPACING, "r", nullptr, false, Special::None},
    {cgm::TEXT_COLOUR, "c", nullptr, false, Special::None},
    {cgm::CHARACTER_HEIGHT, "v", nullptr, false, Special::None},
    {cgm::CHARACTER_ORIENTATION, "vvvv", nullptr, false, Special::None},
    {cgm::TEXT_PATH, "e", nullptr, false, Special::None},
    {cgm::TEXT_ALIGNMENT, "", nullptr, false, Special::TextAlignment},
    {cgm::FILL_BUNDLE_INDEX, "x", nullptr, false, Special::None},
    {cgm::INTERIOR_STYLE, "e", nullptr, false, Special::None},
    {cgm::FILL_COLOUR, "c", nullptr, false, Special::None},
    {cgm::HATCH_INDEX, "x", nullptr, false, Special::None},
    {cgm::PATTERN_INDEX, "x", nullptr, false, Special::None},
    {cgm::EDGE_BUNDLE_INDEX, "x", nullptr, false, Special::None},
    {cgm::EDGE_TYPE, "x", nullptr, false, Special::None},
    {cgm::EDGE_WIDTH, "g", nullptr, false, Special::None},
    {cgm::EDGE_COLOUR, "c", nullptr, false, Special::None},
    {cgm::EDGE_VISIBILITY, "e", nullptr, false, Special::None},
    {cgm::FILL_REFERENCE_POINT, "p", nullptr, false, Special::None},
    {cgm::COLOUR_TABLE, "k", "d", false, Special::None},
    {cgm::ESCAPE, "is", nullptr, false, Special::None},
    {cgm::MESSAGE, "es", nullptr, false, Special::None},
    {cgm::APPLICATION_DATA, "is", nullptr, false, Special::None},
};

const Layout* FindLayout(CgmElementId element) {
    for (const Layout& layout : kLayouts) {
        if (layout.element == element) return &layout;
    }
    return nullptr;
}

// Names of enumeration values, for listings: the values 0, 1, ... of one
// parameter of an element.
struct EnumNames {
    CgmElementId element;
    std::uint8_t index;    // position among the element's parameters
    const char* names[7];  // by value; nullptr past the last
};

const EnumNames kEnumNames[] = {
    {cgm::VDC_TYPE, 0, {"integer", "real"}},
    {cgm::REAL_PRECISION, 0, {"floating", "fixed"}},
    {cgm::SCALING_MODE, 0, {"abstract", "metric"}},
    {cgm::COLOUR_SELECTION_MODE, 0, {"indexed", "direct"}},
    {cgm::LINE_WIDTH_MODE, 0, {"absolute", "scaled"}},
    {cgm::MARKER_SIZE_MODE, 0, {"absolute", "scaled"}},
    {cgm::EDGE_WIDTH_MODE, 0, {"absolute", "scaled"}},
    {cgm::TRANSPARENCY, 0, {"off", "on"}},
    {cgm::CLIP_INDICATOR, 0, {"off", "on"}},
    {cgm::TEXT, 1, {"not final", "final"}},
    {cgm::RESTRICTED_TEXT, 3, {"not final", "final"}},
    {cgm::APPEND_TEXT, 0, {"not final", "final"}},
    {cgm::TEXT_PRECISION, 0, {"string", "character", "stroke"}},
    {cgm::TEXT_PATH, 0, {"right", "left", "up", "down"}},
    {cgm::TEXT_ALIGNMENT, 0, {"normal", "left", "centre", "right", "continuous"}},
    {cgm::TEXT_ALIGNMENT, 1, {"normal", "top", "cap", "half", "base", "bottom", "continuous"}},
    {cgm::INTERIOR_STYLE, 0, {"hollow", "solid", "pattern", "hatch", "empty"}},
    {cgm::EDGE_VISIBILITY, 0, {"off", "on"}},
};

const char* FindEnumName(CgmElementId element, unsigned index, std::int32_t value) {
    constexpr std::int32_t kMost = sizeof kEnumNames[0].names / sizeof kEnumNames[0].names[0];
    if (value < 0 || value >= kMost) return nullptr;
    for (const EnumNames& e : kEnumNames) {
        if (e.element == element && e.index == index) return e.names[value];
    }
    return nullptr;
}

// --- Reading parameters -----------------------------------------------------------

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

// A string in double quotes: quotes and backslashes escaped, control bytes
// as \xNN, other bytes above 0x7F as they stand when the string is valid
// UTF-8 and as \xNN otherwise.
std::string QuoteString(const std::string& s) {
    bool utf8 = IsUtf8Text(s);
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
            case 'v': return ReadSignedWord(type);
            case 'k': return ReadColourIndex();
            case 'p': return ReadPoint();
            case 'r': return ReadReal();
            case 'd': return ReadDirectColour();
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
        std::uint16_t w = BigWord(element_.params.data() + pos_);
        pos_ += 2;
        return w;
    }

    // An integer, index, enumeration (with its name, where it has one) or VDC.
    bool ReadSignedWord(char type) {
        if (!Need(type, 2)) return false;
        std::int32_t v = static_cast<std::int16_t>(Word());
        values_.push_back(v);
        std::string token = std::to_string(v);
        if (type == 'e') {
            const char* name = FindEnumName(ElementIdOf(element_), params_ - 1, v);
            if (name != nullptr) token += Printf(" [%s]", name);
        }
        Emit(token);
        return true;
    }

    // An unsigned index of the colour index precision in force.
    bool ReadColourIndex() {
        const unsigned bytes = types_.colourIndexBits / 8;
        if (!Need('k', bytes)) return false;
        std::uint32_t index = 0;
        for (unsigned b = 0; b < bytes; ++b) index = (index << 8) | element_.params[pos_++];
        auto v = static_cast<std::int32_t>(index & 0x7FFFFFFFu);
        values_.push_back(v);
        Emit(std::to_string(v));
        return true;
    }

    bool ReadPoint() {
        if (!Need('p', 4)) return false;
        std::int32_t x = static_cast<std::int16_t>(Word());
        std::int32_t y = static_cast<std::int16_t>(Word());
        values_.push_back(x);
        values_.push_back(y);
        Emit(Printf("(%d,%d)", static_cast<int>(x), static_cast<int>(y)));
        return true;
    }

    // A 32-bit fixed-point real; its whole part is the value kept.
    bool ReadReal() {
        if (!Need('r', 4)) return false;
        std::int32_t whole = static_cast<std::int16_t>(Word());
        std::uint32_t fraction = Word();
        values_.push_back(whole);
        Emit(FormatReal(whole, fraction));
        return true;
    }

    // Three components of the colour precision in force; the value kept is 0.
    bool ReadDirectColour() {
        unsigned bytes = types_.colourBits / 8;
        if (!Need('d', 3 * bytes)) return false;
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

    bool ReadString() {
        if (!Need('s', 1)) return false;
        const std::size_t start = pos_;
        std::string s;
        const CgmStringScan scan = ScanCgmString(element_.params.data(), element_.params.size(), start, &s);
        if (scan.fault != CgmStringFault::None) {
            error_ = StringError(scan, start);
            return false;
        }
        pos_ = scan.end;
        values_.push_back(static_cast<std::int32_t>(s.size()));
        Emit(QuoteString(s));
        return true;
    }

    std::string StringError(const CgmStringScan& scan, std::size_t start) const {
        switch (scan.fault) {
            case CgmStringFault::CountPastEnd:
                return Printf("string count %zu at parameter byte %zu runs past the element's %zu parameter bytes",
                              scan.length, start, element_.params.size());
            case CgmStringFault::NoLengthWord:
                return Printf("long string at parameter byte %zu lacks its length word", start);
            case CgmStringFault::PartitionPastEnd:
                return Printf("long string at parameter byte %zu announces %zu bytes, %zu left", start, scan.length,
                              scan.left);
            default: return Printf("string at parameter byte %zu has no count byte", start);
        }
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

// Reads the parameters of a TEXT ALIGNMENT in whichever form their length
// shows.
std::string ReadTextAlignment(ParamReader& reader, std::size_t size) {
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

// Reads the layout's repeating group up to the end of the parameters and
// sets `groups` to the whole groups read.
std::string ReadGroups(ParamReader& reader, const Layout& layout, const CgmTypes& types, std::size_t& groups) {
    groups = 0;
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
    return std::string();
}

// Checks the values a layout's special rule restricts; `v` holds the values
// read, `groups` the whole repeating groups.
std::string CheckSpecialValues(const CgmElement& element, Special special, const std::vector<std::int32_t>& v,
                               std::size_t groups) {
    switch (special) {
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
        case Special::ColourIndexPrecision:
            if (v[0] != 8 && v[0] != 16 && v[0] != 24 && v[0] != 32) {
                return Printf("declares %d-bit colour indices; 8, 16, 24 or 32 can be read", static_cast<int>(v[0]));
            }
            break;
        case Special::FinalFlag: {
            // After the point's two values in TEXT, after the box and the
            // point in RESTRICTED TEXT.
            std::size_t index = IsElement(element, cgm::TEXT) ? 2 : IsElement(element, cgm::RESTRICTED_TEXT) ? 4 : 0;
            if (v[index] != 0 && v[index] != 1) {
                return Printf("final flag %d is neither 0 nor 1", static_cast<int>(v[index]));
            }
            break;
        }
        default: break;
    }
    return std::string();
}

// Checks the parameters of an element of known layout; with `text`, also
// formats them. Returns an empty string when they are well-formed.
std::string CheckParameters(const CgmElement& element, const Layout& layout, const CgmTypes& types,
                            std::string* text) {
    ParamReader reader(element, types, text);
    if (layout.special == Special::TextAlignment) return ReadTextAlignment(reader, element.params.size());
    for (const char* t = layout.fixed; *t != '\0'; ++t) {
        if (!reader.Read(*t)) return reader.Error();
    }
    std::size_t groups = 0;
    if (layout.repeat != nullptr) {
        std::string error = ReadGroups(reader, layout, types, groups);
        if (!error.empty()) return error;
    } else if (reader.Left() > 0) {
        return Printf("%zu bytes beyond its parameters", reader.Left());
    }
    return CheckSpecialValues(element, layout.special, reader.Values(), groups);
}

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t kShown = 24;
    std::string out = Printf("%zu byte%s:", bytes.size(), bytes.size() == 1 ? "" : "s");
    for (std::size_t i = 0; i < bytes.size() && i < kShown; ++i) out += Printf(" %02X", bytes[i]);
    if (bytes.size() > kShown) out += " ...";
    return out;
}

// The element's name for messages, or its class and id when it has none.
std::string ElementLabel(const CgmElement& element) {
    if (const char* name = FindCgmElementName(ElementIdOf(element))) return name;
    return Printf("element class %u id %u", static_cast<unsigned>(element.elementClass),
                  static_cast<unsigned>(element.id));
}

// --- Reading elements ---------------------------------------------------------------

// The metafile being decoded and the position reached in it.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

std::size_t Left(const Input& in) { return in.size - in.pos; }

// The short form's parameters: as many bytes as the header's length field says.
std::string ReadShortForm(Input& in, CgmElement& element) {
    const std::size_t length = CgmHeaderLength(element.header);
    if (length > Left(in)) {
        return Printf("%s: parameter length %zu runs past the end of the data (%zu bytes left)",
                      ElementLabel(element).c_str(), length, Left(in));
    }
    element.params.assign(in.data + in.pos, in.data + in.pos + length);
    in.pos += length;
    return std::string();
}

// The long form's parameters: partitions of a length word (bit 15 set when
// another partition follows) and their bytes, joined.
std::string ReadLongForm(Input& in, CgmElement& element) {
    bool more = true;
    unsigned partition = 0;
    while (more) {
        ++partition;
        if (Left(in) < 2) {
            return Printf("%s: long form without the length word of partition %u", ElementLabel(element).c_str(),
                          partition);
        }
        const std::uint16_t word = BigWord(in.data + in.pos);
        in.pos += 2;
        more = (word & 0x8000u) != 0;
        const std::size_t length = word & 0x7FFFu;
        if (length > Left(in)) {
            return Printf("%s: partition %u length %zu runs past the end of the data (%zu bytes left)",
                          ElementLabel(element).c_str(), partition, length, Left(in));
        }
        if (more && length % 2 != 0) {
            return Printf("%s: partition %u has odd length %zu but another partition follows",
                          ElementLabel(element).c_str(), partition, length);
        }
        element.params.insert(element.params.end(), in.data + in.pos, in.data + in.pos + length);
        in.pos += length;
    }
    return std::string();
}

// The zero byte after an odd parameter length.
std::string SkipPadByte(Input& in, const CgmElement& element) {
    if (element.params.size() % 2 == 0) return std::string();
    if (Left(in) == 0) {
        return Printf("%s: missing zero byte after odd parameter length %zu at the end of the data",
                      ElementLabel(element).c_str(), element.params.size());
    }
    if (in.data[in.pos] != 0) {
        return Printf("%s: byte 0x%02X after odd parameter length %zu is not the zero pad byte",
                      ElementLabel(element).c_str(), in.data[in.pos], element.params.size());
    }
    ++in.pos;
    return std::string();
}

// Reads the element at in.pos: its header word, its parameters and the pad
// byte after an odd length. An error says what is wrong with its framing.
std::string ReadElement(Input& in, CgmElement& element) {
    if (Left(in) < 2) return "truncated element header: 1 byte left";
    element.offset = static_cast<std::uint32_t>(in.pos);
    element.header = BigWord(in.data + in.pos);
    element.elementClass = CgmHeaderElement(element.header).elementClass;
    element.id = CgmHeaderElement(element.header).id;
    element.longForm = CgmHeaderLength(element.header) == CGM_LONG_FORM;
    in.pos += 2;
    std::string error = element.longForm ? ReadLongForm(in, element) : ReadShortForm(in, element);
    return error.empty() ? SkipPadByte(in, element) : error;
}

// Checks an element read whole: BEGIN METAFILE first and only there, and
// parameters that fit the element's layout under the types in force.
std::string CheckElement(const CgmElement& element, bool first, const CgmTypes& types) {
    const bool isBegin = IsElement(element, cgm::BEGIN_METAFILE);
    if (first && !isBegin) {
        return Printf("the metafile begins with %s, not BEGIN METAFILE", ElementLabel(element).c_str());
    }
    if (!first && isBegin) return "a second BEGIN METAFILE";
    const Layout* layout = FindLayout(ElementIdOf(element));
    if (layout == nullptr) return std::string();
    std::string error = CheckParameters(element, *layout, types, nullptr);
    return error.empty() ? error : ElementLabel(element) + ": " + error;
}

// The result marked as failed at `offset` for `why`.
CgmDecodeResult Failed(CgmDecodeResult& result, std::size_t offset, std::string why) {
    result.ok = false;
    result.errorOffset = static_cast<std::uint32_t>(offset);
    result.error = std::move(why);
    return result;
}

bool IsWhiteSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// True when the bytes at `at` spell `word`, letters in either case.
bool HasWordAt(const std::uint8_t* data, std::size_t size, std::size_t at, const char* word) {
    const std::size_t length = std::strlen(word);
    if (size - at < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (std::toupper(data[at + i]) != word[i]) return false;
    }
    return true;
}

// True when the data begin, after white space, with BEGMF or BEGIN
// METAFILE (any case, white space or underscores between the two words):
// the first element of the clear-text encoding. A binary metafile begins
// with a zero byte, so the two cannot be confused.
bool IsClearText(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    while (at < size && IsWhiteSpace(data[at])) ++at;
    if (HasWordAt(data, size, at, "BEGMF")) return true;
    if (!HasWordAt(data, size, at, "BEGIN")) return false;
    at += 5;
    const std::size_t gap = at;
    while (at < size && (IsWhiteSpace(data[at]) || data[at] == '_')) ++at;
    return at > gap && HasWordAt(data, size, at, "METAFILE");
}

// Reads the NO-OP elements that follow END METAFILE at in.pos, to the end
// of the data, into `noOps`; false when anything else follows or they do
// not frame whole elements.
bool ReadTrailingNoOps(Input& in, std::vector<CgmElement>& noOps) {
    while (in.pos < in.size) {
        CgmElement element;
        if (!ReadElement(in, element).empty() || !IsElement(element, cgm::NO_OP)) return false;
        noOps.push_back(std::move(element));
    }
    return true;
}

// The result of a metafile read up to its END METAFILE at in.pos: ok, with
// the NO-OP elements (zero words among them) that may follow it; not ok
// when anything else follows.
CgmDecodeResult Finished(CgmDecodeResult& result, Input& in) {
    const std::size_t end = in.pos;
    std::vector<CgmElement> noOps;
    if (!ReadTrailingNoOps(in, noOps)) {
        return Failed(result, end, Printf("%zu bytes after END METAFILE", in.size - end));
    }
    for (CgmElement& e : noOps) result.elements.push_back(std::move(e));
    result.ok = true;
    return result;
}

}  // namespace

const char* CgmElementName(std::uint8_t elementClass, std::uint8_t id) {
    const char* name = FindCgmElementName(CgmElementId{elementClass, id});
    return name != nullptr ? name : "UNKNOWN";
}

std::string FormatCgmParameters(const CgmElement& element) { return FormatCgmParameters(element, CgmTypes{}); }

std::string FormatCgmParameters(const CgmElement& element, const CgmTypes& types) {
    const Layout* layout = FindLayout(ElementIdOf(element));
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
    const Layout* layout = FindLayout(ElementIdOf(element));
    if (layout == nullptr || element.params.size() < 2) return;
    if (!CheckParameters(element, *layout, types, nullptr).empty()) return;
    auto value = static_cast<std::int16_t>(BigWord(element.params.data()));
    if (IsElement(element, cgm::COLOUR_PRECISION)) types.colourBits = static_cast<unsigned>(value);
    if (IsElement(element, cgm::COLOUR_INDEX_PRECISION)) types.colourIndexBits = static_cast<unsigned>(value);
    if (IsElement(element, cgm::COLOUR_SELECTION_MODE)) types.directColour = value == 1;
    if (IsElement(element, cgm::LINE_WIDTH_MODE)) types.scaledLineWidth = value == 1;
    if (IsElement(element, cgm::MARKER_SIZE_MODE)) types.scaledMarkerSize = value == 1;
    if (IsElement(element, cgm::EDGE_WIDTH_MODE)) types.scaledEdgeWidth = value == 1;
}

std::string DescribeDecodeError(const CgmDecodeResult& result) {
    if (result.clearText) return result.error;
    return "not a well-formed metafile at byte " + std::to_string(result.errorOffset) + ": " + result.error;
}

CgmDecodeResult DecodeCgm(const std::uint8_t* data, std::size_t size) {
    CgmDecodeResult result;
    if (data == nullptr || size == 0) return Failed(result, 0, "empty: no BEGIN METAFILE");
    if (IsClearText(data, size)) {
        result.clearText = true;
        return Failed(result, 0, CGM_CLEAR_TEXT_ERROR);
    }
    CgmTypes types;
    Input in{data, size, 0};
    while (in.pos < size) {
        const std::size_t start = in.pos;
        CgmElement element;
        std::string error = ReadElement(in, element);
        if (error.empty()) error = CheckElement(element, result.elements.empty(), types);
        if (!error.empty()) return Failed(result, start, std::move(error));
        UpdateCgmTypes(types, element);
        const bool isEnd = IsElement(element, cgm::END_METAFILE);
        result.elements.push_back(std::move(element));
        if (isEnd) return Finished(result, in);
    }
    return Failed(result, size, "the data end without END METAFILE");
}

std::vector<std::uint8_t> EncodeCgm(const std::vector<CgmElement>& elements) {
    std::vector<std::uint8_t> out;
    constexpr std::size_t kPartition = 32766;  // even, so the next length word stays aligned
    for (const CgmElement& e : elements) {
        const std::size_t n = e.params.size();
        if (n <= CGM_SHORT_FORM_LIMIT && !e.longForm) {
            PushWord(out, CgmHeaderWord(ElementIdOf(e), static_cast<std::uint16_t>(n)));
            out.insert(out.end(), e.params.begin(), e.params.end());
        } else {
            PushWord(out, CgmHeaderWord(ElementIdOf(e), CGM_LONG_FORM));
            std::size_t done = 0;
            do {
                std::size_t chunk = n - done <= 0x7FFF ? n - done : kPartition;
                bool more = done + chunk < n;
                PushWord(out, static_cast<std::int32_t>((more ? 0x8000u : 0u) | chunk));
                out.insert(out.end(), e.params.begin() + static_cast<std::ptrdiff_t>(done),
                           e.params.begin() + static_cast<std::ptrdiff_t>(done + chunk));
                done += chunk;
            } while (done < n);
        }
        if (n % 2 != 0) out.push_back(0);
    }
    return out;
}

}  // namespace picf
