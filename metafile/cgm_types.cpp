// The layouts of the elements whose parameters are read, and one number of
// each parameter type read and written at the precision in force.
#include "metafile/cgm_types.h"

#include <array>
#include <cmath>

namespace picf {

namespace {

using R = CgmRule;

const CgmLayout kLayouts[] = {
    {cgm::BEGIN_METAFILE, "s", nullptr, false, R::None},
    {cgm::END_METAFILE, "", nullptr, false, R::None},
    {cgm::BEGIN_PICTURE, "s", nullptr, false, R::None},
    {cgm::BEGIN_PICTURE_BODY, "", nullptr, false, R::None},
    {cgm::END_PICTURE, "", nullptr, false, R::None},
    {cgm::BEGIN_FIGURE, "", nullptr, false, R::None},
    {cgm::END_FIGURE, "", nullptr, false, R::None},
    {cgm::METAFILE_VERSION, "i", nullptr, false, R::None},
    {cgm::METAFILE_DESCRIPTION, "s", nullptr, false, R::None},
    {cgm::VDC_TYPE, "e", nullptr, false, R::VdcType},
    {cgm::INTEGER_PRECISION, "i", nullptr, false, R::IntegerPrecision},
    {cgm::REAL_PRECISION, "eii", nullptr, false, R::RealPrecision},
    {cgm::INDEX_PRECISION, "i", nullptr, false, R::IntegerPrecision},
    {cgm::COLOUR_PRECISION, "i", nullptr, false, R::IntegerPrecision},
    {cgm::COLOUR_INDEX_PRECISION, "i", nullptr, false, R::IntegerPrecision},
    {cgm::MAXIMUM_COLOUR_INDEX, "k", nullptr, false, R::None},
    {cgm::COLOUR_VALUE_EXTENT, "dd", nullptr, false, R::None},
    {cgm::METAFILE_ELEMENT_LIST, "i", "xx", false, R::ElementList},
    {cgm::METAFILE_DEFAULTS_REPLACEMENT, "", nullptr, false, R::DefaultsReplacement},
    {cgm::FONT_LIST, "", "s", false, R::None},
    {cgm::CHARACTER_SET_LIST, "", "es", false, R::None},
    {cgm::CHARACTER_CODING_ANNOUNCER, "e", nullptr, false, R::None},
    {cgm::MAXIMUM_VDC_EXTENT, "pp", nullptr, false, R::None},
    {cgm::SCALING_MODE, "ef", nullptr, false, R::None},
    {cgm::COLOUR_SELECTION_MODE, "e", nullptr, false, R::None},
    {cgm::LINE_WIDTH_MODE, "e", nullptr, false, R::None},
    {cgm::MARKER_SIZE_MODE, "e", nullptr, false, R::None},
    {cgm::EDGE_WIDTH_MODE, "e", nullptr, false, R::None},
    {cgm::VDC_EXTENT, "pp", nullptr, false, R::None},
    {cgm::BACKGROUND_COLOUR, "d", nullptr, false, R::None},
    {cgm::LINE_AND_EDGE_TYPE_DEFINITION, "xw", "i", false, R::None},
    {cgm::VDC_INTEGER_PRECISION, "i", nullptr, false, R::IntegerPrecision},
    {cgm::VDC_REAL_PRECISION, "eii", nullptr, false, R::RealPrecision},
    {cgm::AUXILIARY_COLOUR, "c", nullptr, false, R::None},
    {cgm::TRANSPARENCY, "e", nullptr, false, R::None},
    {cgm::CLIP_RECTANGLE, "pp", nullptr, false, R::None},
    {cgm::CLIP_INDICATOR, "e", nullptr, false, R::None},
    {cgm::NEW_REGION, "", nullptr, false, R::None},
    {cgm::MITRE_LIMIT, "r", nullptr, false, R::None},
    {cgm::POLYLINE, "", "p", true, R::None},
    {cgm::DISJOINT_POLYLINE, "", "p", true, R::None},
    {cgm::POLYMARKER, "", "p", true, R::None},
    {cgm::TEXT, "pes", nullptr, false, R::FinalFlag},
    {cgm::RESTRICTED_TEXT, "vvpes", nullptr, false, R::FinalFlag},
    {cgm::APPEND_TEXT, "es", nullptr, false, R::FinalFlag},
    {cgm::POLYGON, "", "p", true, R::None},
    {cgm::POLYGON_SET, "", "pe", true, R::None},
    {cgm::RECTANGLE, "pp", nullptr, false, R::None},
    {cgm::CIRCLE, "pv", nullptr, false, R::None},
    {cgm::CIRCULAR_ARC_3_POINT, "ppp", nullptr, false, R::None},
    {cgm::CIRCULAR_ARC_3_POINT_CLOSE, "pppe", nullptr, false, R::None},
    {cgm::CIRCULAR_ARC_CENTRE, "pvvvvv", nullptr, false, R::None},
    {cgm::CIRCULAR_ARC_CENTRE_CLOSE, "pvvvvve", nullptr, false, R::None},
    {cgm::ELLIPSE, "ppp", nullptr, false, R::None},
    {cgm::ELLIPTICAL_ARC, "pppvvvv", nullptr, false, R::None},
    {cgm::ELLIPTICAL_ARC_CLOSE, "pppvvvve", nullptr, false, R::None},
    {cgm::POLYBEZIER, "x", "p", true, R::None},
    {cgm::LINE_BUNDLE_INDEX, "x", nullptr, false, R::None},
    {cgm::LINE_TYPE, "x", nullptr, false, R::None},
    {cgm::LINE_WIDTH, "w", nullptr, false, R::None},
    {cgm::LINE_COLOUR, "c", nullptr, false, R::None},
    {cgm::MARKER_BUNDLE_INDEX, "x", nullptr, false, R::None},
    {cgm::MARKER_TYPE, "x", nullptr, false, R::None},
    {cgm::MARKER_SIZE, "m", nullptr, false, R::None},
    {cgm::MARKER_COLOUR, "c", nullptr, false, R::None},
    {cgm::TEXT_BUNDLE_INDEX, "x", nullptr, false, R::None},
    {cgm::TEXT_FONT_INDEX, "x", nullptr, false, R::None},
    {cgm::TEXT_PRECISION, "e", nullptr, false, R::None},
    {cgm::CHARACTER_EXPANSION_FACTOR, "r", nullptr, false, R::None},
    {cgm::CHARACTER_SPACING, "r", nullptr, false, R::None},
    {cgm::TEXT_COLOUR, "c", nullptr, false, R::None},
    {cgm::CHARACTER_HEIGHT, "v", nullptr, false, R::None},
    {cgm::CHARACTER_ORIENTATION, "vvvv", nullptr, false, R::None},
    {cgm::TEXT_PATH, "e", nullptr, false, R::None},
    {cgm::TEXT_ALIGNMENT, "", nullptr, false, R::TextAlignment},
    {cgm::CHARACTER_SET_INDEX, "x", nullptr, false, R::None},
    {cgm::ALTERNATE_CHARACTER_SET_INDEX, "x", nullptr, false, R::None},
    {cgm::FILL_BUNDLE_INDEX, "x", nullptr, false, R::None},
    {cgm::INTERIOR_STYLE, "e", nullptr, false, R::None},
    {cgm::FILL_COLOUR, "c", nullptr, false, R::None},
    {cgm::HATCH_INDEX, "x", nullptr, false, R::None},
    {cgm::PATTERN_INDEX, "x", nullptr, false, R::None},
    {cgm::EDGE_BUNDLE_INDEX, "x", nullptr, false, R::None},
    {cgm::EDGE_TYPE, "x", nullptr, false, R::None},
    {cgm::EDGE_WIDTH, "g", nullptr, false, R::None},
    {cgm::EDGE_COLOUR, "c", nullptr, false, R::None},
    {cgm::EDGE_VISIBILITY, "e", nullptr, false, R::None},
    {cgm::FILL_REFERENCE_POINT, "p", nullptr, false, R::None},
    {cgm::PATTERN_SIZE, "vvvv", nullptr, false, R::None},
    {cgm::COLOUR_TABLE, "k", "d", false, R::None},
    {cgm::LINE_CAP, "xx", nullptr, false, R::None},
    {cgm::LINE_JOIN, "x", nullptr, false, R::None},
    {cgm::RESTRICTED_TEXT_TYPE, "x", nullptr, false, R::None},
    {cgm::EDGE_CAP, "xx", nullptr, false, R::None},
    {cgm::EDGE_JOIN, "x", nullptr, false, R::None},
    {cgm::ESCAPE, "is", nullptr, false, R::None},
    {cgm::MESSAGE, "es", nullptr, false, R::None},
    {cgm::APPLICATION_DATA, "is", nullptr, false, R::None},
};

// Integers a type of `bits` holds, signed or not.
bool FitsInteger(double value, unsigned bits, bool isSigned) {
    const double span = std::ldexp(1.0, static_cast<int>(bits));
    if (isSigned) return value >= -span / 2 && value < span / 2;
    return value >= 0 && value < span;
}

// Appends an integer of `bits`, rounded; false when it does not fit.
bool PushInteger(std::vector<std::uint8_t>& out, double value, unsigned bits, bool isSigned) {
    if (!std::isfinite(value)) return false;
    const double rounded = std::round(value);
    if (!FitsInteger(rounded, bits, isSigned)) return false;
    const auto whole = static_cast<std::int64_t>(rounded);
    PushBits(out, static_cast<std::uint32_t>(whole), bits);
    return true;
}

}  // namespace

const CgmLayout* FindCgmLayout(CgmElementId element) {
    // Every element of every parameter read asks: a table by class and id,
    // made once from kLayouts (its first layout of an element, as the
    // search through the list found it).
    static const std::array<const CgmLayout*, 16 * 128> byElement = [] {
        std::array<const CgmLayout*, 16 * 128> table{};
        for (const CgmLayout& layout : kLayouts) {
            if (layout.element.elementClass > 15 || layout.element.id > 127) continue;
            const CgmLayout*& slot = table[layout.element.elementClass * 128u + layout.element.id];
            if (slot == nullptr) slot = &layout;
        }
        return table;
    }();
    if (element.elementClass > 15 || element.id > 127) return nullptr;
    return byElement[element.elementClass * 128u + element.id];
}

char ResolveCgmType(char letter, const CgmTypes& types) {
    switch (letter) {
        case 'c': return types.directColour ? 'd' : 'k';
        case 'w': return types.lineWidthMode != 0 ? 'r' : 'v';
        case 'm': return types.markerSizeMode != 0 ? 'r' : 'v';
        case 'g': return types.edgeWidthMode != 0 ? 'r' : 'v';
        default: return letter;
    }
}

std::size_t CgmNumberBytes(char type, const CgmTypes& types) {
    switch (type) {
        case 'i': return types.integerBits / 8;
        case 'x': return types.indexBits / 8;
        case 'e': return 2;
        case 'k': return types.colourIndexBits / 8;
        case 'v': return types.realVdc ? types.vdcReal.bits / 8 : types.vdcIntegerBits / 8;
        case 'r': return types.real.bits / 8;
        case 'f': return 4;
        case 'u': return types.colourBits / 8;
        default: return 0;
    }
}

double CgmNumberAt(const std::uint8_t* p, char type, const CgmTypes& types) {
    switch (type) {
        case 'i': return SignedAt(p, types.integerBits);
        case 'x': return SignedAt(p, types.indexBits);
        case 'e': return SignedAt(p, 16);
        case 'k': return UnsignedAt(p, types.colourIndexBits);
        case 'v': return types.realVdc ? RealAt(p, types.vdcReal) : SignedAt(p, types.vdcIntegerBits);
        case 'r': return RealAt(p, types.real);
        case 'f': return RealAt(p, CgmRealFormat{false, 32});
        case 'u': return UnsignedAt(p, types.colourBits);
        default: return 0;
    }
}

bool PushCgmNumber(std::vector<std::uint8_t>& out, char type, double value, const CgmTypes& types) {
    switch (type) {
        case 'i': return PushInteger(out, value, types.integerBits, true);
        case 'x': return PushInteger(out, value, types.indexBits, true);
        case 'e': return PushInteger(out, value, 16, true);
        case 'k': return PushInteger(out, value, types.colourIndexBits, false);
        case 'v':
            return types.realVdc ? PushReal(out, value, types.vdcReal)
                                 : PushInteger(out, value, types.vdcIntegerBits, true);
        case 'r': return PushReal(out, value, types.real);
        case 'f': return PushReal(out, value, CgmRealFormat{false, 32});
        case 'u': return PushInteger(out, value, types.colourBits, false);
        default: return false;
    }
}

}  // namespace picf
