// The CGM elements this project knows, each named once: a record of its
// class and id per element, and one table of them all with the standard's
// name as text. The writer's header words, the reader's layouts and
// listing, the portable pass and the preview all name elements through
// it. Standard library only, so the filter includes it as well as the tool
// side.
#pragma once

#include <cstddef>
#include <cstdint>

namespace picf {

// An element's identity: its class (0-15) and its id within the class (0-127).
struct CgmElementId {
    // The class comes first in the braces below, and both members are plain bytes, so the order is
    // easy to swap without a compile error: {4, 1} is POLYLINE while {1, 4} is INTEGER_PRECISION.
    // The type does not enforce the range. A class above 15 can be stored here, but only its low
    // four bits reach a header word.
    std::uint8_t elementClass;
    // An id is unique only together with its class: id 1 occurs in every class from 0 to 9 below.
    // Compare or look up the pair, not the id alone.
    std::uint8_t id;
    // Memberwise equality, true when class and id both match. It is constexpr so that
    // FindCgmElementName can run at compile time, and defaulting it needs C++20. No ordering
    // operator is declared, which is why the order check further down compares header words
    // instead of the structs.
    friend constexpr bool operator==(CgmElementId, CgmElementId) = default;
};

// The largest parameter length a header word holds itself.
inline constexpr std::uint16_t CGM_SHORT_FORM_LIMIT = 30;
// The length field that announces the long form: a length word follows.
inline constexpr std::uint16_t CGM_LONG_FORM = 31;

// The header word of `element` with the length field `length` (0 to
// CGM_SHORT_FORM_LIMIT, or CGM_LONG_FORM): class in bits 15-12, id in bits
// 11-5, length in bits 4-0. Bits of `length` above bit 4 are dropped.
constexpr std::uint16_t CgmHeaderWord(CgmElementId element, std::uint16_t length) {
    // Each field is masked before it is shifted, so an oversized value loses its high bits rather
    // than spilling into the field above. The unsigned literals make the arithmetic unsigned, and
    // the largest result, 0xFFFF, fits the return type. POLYLINE {4, 1} with length 8 gives 0x4000
    // | 0x0020 | 0x0008 = 0x4028; with CGM_LONG_FORM it gives 0x403F. The result is a number, so
    // byte order is for whoever stores it to settle.
    return static_cast<std::uint16_t>(((element.elementClass & 0x0Fu) << 12) | ((element.id & 0x7Fu) << 5) |
                                      (length & 0x1Fu));
}

// The element a header word names.
constexpr CgmElementId CgmHeaderElement(std::uint16_t header) {
    // The inverse of CgmHeaderWord for class and id, with the length bits shifted out and ignored.
    // The class needs no mask because only four bits remain after the shift by 12; the id does,
    // because the class bits still sit above it after the shift by 5. For 0x4028 the class is 4,
    // and 0x4028 >> 5 is 0x201, which masks to id 1. Any 16-bit word decodes to some pair,
    // including pairs that have no constant below.
    return CgmElementId{static_cast<std::uint8_t>(header >> 12), static_cast<std::uint8_t>((header >> 5) & 0x7Fu)};
}

// The length field of a header word: 0 to CGM_SHORT_FORM_LIMIT, or CGM_LONG_FORM.
constexpr std::uint16_t CgmHeaderLength(std::uint16_t header) { return static_cast<std::uint16_t>(header & 0x1Fu); }

namespace cgm {

// Delimiter elements (class 0).
inline constexpr CgmElementId NO_OP{0, 0};
// With length 0 its header word would be 0x0020. An all-zero word decodes to NO_OP with length 0
// instead, so a run of zero bytes reads as a series of no-ops and not as the start of a metafile.
inline constexpr CgmElementId BEGIN_METAFILE{0, 1};
inline constexpr CgmElementId END_METAFILE{0, 2};
inline constexpr CgmElementId BEGIN_PICTURE{0, 3};
// A picture has three marks, not two: the class 2 descriptor elements stand between BEGIN_PICTURE
// and this one, and the drawing follows it up to END_PICTURE. Code that tracks the state of a
// picture has to treat this as a separate step.
inline constexpr CgmElementId BEGIN_PICTURE_BODY{0, 4};
inline constexpr CgmElementId END_PICTURE{0, 5};
inline constexpr CgmElementId BEGIN_SEGMENT{0, 6};
inline constexpr CgmElementId END_SEGMENT{0, 7};
inline constexpr CgmElementId BEGIN_FIGURE{0, 8};
inline constexpr CgmElementId END_FIGURE{0, 9};
// The ids jump from 9 to 13 here. Ids 10 to 12 of class 0 have no constant and no table row, so
// FindCgmElementName returns nullptr for them. The values are file format codes and must not be
// renumbered to close the gap.
inline constexpr CgmElementId BEGIN_PROTECTION_REGION{0, 13};
inline constexpr CgmElementId END_PROTECTION_REGION{0, 14};
inline constexpr CgmElementId BEGIN_COMPOUND_LINE{0, 15};
inline constexpr CgmElementId END_COMPOUND_LINE{0, 16};
inline constexpr CgmElementId BEGIN_COMPOUND_TEXT_PATH{0, 17};
inline constexpr CgmElementId END_COMPOUND_TEXT_PATH{0, 18};
inline constexpr CgmElementId BEGIN_TILE_ARRAY{0, 19};
inline constexpr CgmElementId END_TILE_ARRAY{0, 20};
inline constexpr CgmElementId BEGIN_APPLICATION_STRUCTURE{0, 21};
// Works like BEGIN_PICTURE_BODY, one level down: it ends the introductory part of an application
// structure, where the class 9 attributes belong, and opens its content.
inline constexpr CgmElementId BEGIN_APPLICATION_STRUCTURE_BODY{0, 22};
inline constexpr CgmElementId END_APPLICATION_STRUCTURE{0, 23};

// Metafile descriptor elements (class 1).
inline constexpr CgmElementId METAFILE_VERSION{1, 1};
inline constexpr CgmElementId METAFILE_DESCRIPTION{1, 2};
inline constexpr CgmElementId VDC_TYPE{1, 3};
// The precision elements set the size in which later parameters of their kind are encoded, so they
// affect how the rest of the metafile is read. Skipping one as unimportant would make later values
// decode at the wrong width.
inline constexpr CgmElementId INTEGER_PRECISION{1, 4};
inline constexpr CgmElementId REAL_PRECISION{1, 5};
inline constexpr CgmElementId INDEX_PRECISION{1, 6};
inline constexpr CgmElementId COLOUR_PRECISION{1, 7};
inline constexpr CgmElementId COLOUR_INDEX_PRECISION{1, 8};
inline constexpr CgmElementId MAXIMUM_COLOUR_INDEX{1, 9};
inline constexpr CgmElementId COLOUR_VALUE_EXTENT{1, 10};
inline constexpr CgmElementId METAFILE_ELEMENT_LIST{1, 11};
// Its parameter data is itself a sequence of encoded elements, each with its own header word, so
// the header functions above apply inside it as well as at the top level.
inline constexpr CgmElementId METAFILE_DEFAULTS_REPLACEMENT{1, 12};
inline constexpr CgmElementId FONT_LIST{1, 13};
inline constexpr CgmElementId CHARACTER_SET_LIST{1, 14};
inline constexpr CgmElementId CHARACTER_CODING_ANNOUNCER{1, 15};
inline constexpr CgmElementId NAME_PRECISION{1, 16};
inline constexpr CgmElementId MAXIMUM_VDC_EXTENT{1, 17};
inline constexpr CgmElementId SEGMENT_PRIORITY_EXTENT{1, 18};
inline constexpr CgmElementId COLOUR_MODEL{1, 19};
inline constexpr CgmElementId COLOUR_CALIBRATION{1, 20};
inline constexpr CgmElementId FONT_PROPERTIES{1, 21};
inline constexpr CgmElementId GLYPH_MAPPING{1, 22};
inline constexpr CgmElementId SYMBOL_LIBRARY_LIST{1, 23};
inline constexpr CgmElementId PICTURE_DIRECTORY{1, 24};

// Picture descriptor elements (class 2).
inline constexpr CgmElementId SCALING_MODE{2, 1};
// Decides whether later colour parameters are indexes into the colour table or direct colour
// values. The same LINE_COLOUR element therefore has a different parameter layout depending on the
// mode in force.
inline constexpr CgmElementId COLOUR_SELECTION_MODE{2, 2};
// Not to be confused with LINE_WIDTH {5, 3}: this one selects the unit in which widths are given,
// the other carries a width. MARKER_SIZE_MODE and EDGE_WIDTH_MODE stand in the same relation to
// MARKER_SIZE and EDGE_WIDTH.
inline constexpr CgmElementId LINE_WIDTH_MODE{2, 3};
inline constexpr CgmElementId MARKER_SIZE_MODE{2, 4};
inline constexpr CgmElementId EDGE_WIDTH_MODE{2, 5};
inline constexpr CgmElementId VDC_EXTENT{2, 6};
inline constexpr CgmElementId BACKGROUND_COLOUR{2, 7};
inline constexpr CgmElementId DEVICE_VIEWPORT{2, 8};
inline constexpr CgmElementId DEVICE_VIEWPORT_MODE{2, 9};
inline constexpr CgmElementId DEVICE_VIEWPORT_MAPPING{2, 10};
inline constexpr CgmElementId LINE_REPRESENTATION{2, 11};
inline constexpr CgmElementId MARKER_REPRESENTATION{2, 12};
inline constexpr CgmElementId TEXT_REPRESENTATION{2, 13};
inline constexpr CgmElementId FILL_REPRESENTATION{2, 14};
inline constexpr CgmElementId EDGE_REPRESENTATION{2, 15};
inline constexpr CgmElementId INTERIOR_STYLE_MODE{2, 16};
inline constexpr CgmElementId LINE_AND_EDGE_TYPE_DEFINITION{2, 17};
inline constexpr CgmElementId HATCH_STYLE_DEFINITION{2, 18};
inline constexpr CgmElementId GEOMETRIC_PATTERN_DEFINITION{2, 19};
inline constexpr CgmElementId APPLICATION_STRUCTURE_DIRECTORY{2, 20};

// Control elements (class 3).
inline constexpr CgmElementId VDC_INTEGER_PRECISION{3, 1};
// Separate from REAL_PRECISION {1, 5}, which governs real parameters that are not coordinates.
// Their header words with length 0 are 0x3040 and 0x10A0. VDC_INTEGER_PRECISION and
// INTEGER_PRECISION are split in the same way, so a reader has to keep each pair of settings
// apart.
inline constexpr CgmElementId VDC_REAL_PRECISION{3, 2};
inline constexpr CgmElementId AUXILIARY_COLOUR{3, 3};
inline constexpr CgmElementId TRANSPARENCY{3, 4};
inline constexpr CgmElementId CLIP_RECTANGLE{3, 5};
inline constexpr CgmElementId CLIP_INDICATOR{3, 6};
inline constexpr CgmElementId LINE_CLIPPING_MODE{3, 7};
inline constexpr CgmElementId MARKER_CLIPPING_MODE{3, 8};
inline constexpr CgmElementId EDGE_CLIPPING_MODE{3, 9};
inline constexpr CgmElementId NEW_REGION{3, 10};
inline constexpr CgmElementId SAVE_PRIMITIVE_CONTEXT{3, 11};
inline constexpr CgmElementId RESTORE_PRIMITIVE_CONTEXT{3, 12};
// Ids 13 to 16 of class 3 have no constant here, so the numbering goes from 12 straight to 17. A
// header that carries one of them still decodes, but has no name in the table.
inline constexpr CgmElementId PROTECTION_REGION_INDICATOR{3, 17};
inline constexpr CgmElementId GENERALIZED_TEXT_PATH_MODE{3, 18};
inline constexpr CgmElementId MITRE_LIMIT{3, 19};
inline constexpr CgmElementId TRANSPARENT_CELL_COLOUR{3, 20};

// Graphical primitive elements (class 4).
inline constexpr CgmElementId POLYLINE{4, 1};
inline constexpr CgmElementId DISJOINT_POLYLINE{4, 2};
inline constexpr CgmElementId POLYMARKER{4, 3};
// Windows headers define a function-like macro called TEXT. Such a macro expands only when an
// opening parenthesis follows, so the brace here and the comma in the table row leave the name
// alone. Initialising it with parentheses would break the build wherever those headers come first.
inline constexpr CgmElementId TEXT{4, 4};
inline constexpr CgmElementId RESTRICTED_TEXT{4, 5};
inline constexpr CgmElementId APPEND_TEXT{4, 6};
inline constexpr CgmElementId POLYGON{4, 7};
inline constexpr CgmElementId POLYGON_SET{4, 8};
inline constexpr CgmElementId CELL_ARRAY{4, 9};
inline constexpr CgmElementId GENERALIZED_DRAWING_PRIMITIVE{4, 10};
inline constexpr CgmElementId RECTANGLE{4, 11};
inline constexpr CgmElementId CIRCLE{4, 12};
inline constexpr CgmElementId CIRCULAR_ARC_3_POINT{4, 13};
inline constexpr CgmElementId CIRCULAR_ARC_3_POINT_CLOSE{4, 14};
inline constexpr CgmElementId CIRCULAR_ARC_CENTRE{4, 15};
inline constexpr CgmElementId CIRCULAR_ARC_CENTRE_CLOSE{4, 16};
inline constexpr CgmElementId ELLIPSE{4, 17};
inline constexpr CgmElementId ELLIPTICAL_ARC{4, 18};
inline constexpr CgmElementId ELLIPTICAL_ARC_CLOSE{4, 19};
// The id, not the subject, fixes the position: this element has id 20 and so stands apart from
// CIRCULAR_ARC_CENTRE at 15. Moving its table row next to the related arcs would fail the order
// check.
inline constexpr CgmElementId CIRCULAR_ARC_CENTRE_REVERSED{4, 20};
inline constexpr CgmElementId CONNECTING_EDGE{4, 21};
inline constexpr CgmElementId HYPERBOLIC_ARC{4, 22};
inline constexpr CgmElementId PARABOLIC_ARC{4, 23};
inline constexpr CgmElementId NON_UNIFORM_B_SPLINE{4, 24};
inline constexpr CgmElementId NON_UNIFORM_RATIONAL_B_SPLINE{4, 25};
inline constexpr CgmElementId POLYBEZIER{4, 26};
inline constexpr CgmElementId POLYSYMBOL{4, 27};
inline constexpr CgmElementId BITONAL_TILE{4, 28};
inline constexpr CgmElementId TILE{4, 29};

// Attribute elements (class 5).
inline constexpr CgmElementId LINE_BUNDLE_INDEX{5, 1};
inline constexpr CgmElementId LINE_TYPE{5, 2};
inline constexpr CgmElementId LINE_WIDTH{5, 3};
inline constexpr CgmElementId LINE_COLOUR{5, 4};
inline constexpr CgmElementId MARKER_BUNDLE_INDEX{5, 5};
inline constexpr CgmElementId MARKER_TYPE{5, 6};
inline constexpr CgmElementId MARKER_SIZE{5, 7};
inline constexpr CgmElementId MARKER_COLOUR{5, 8};
inline constexpr CgmElementId TEXT_BUNDLE_INDEX{5, 9};
inline constexpr CgmElementId TEXT_FONT_INDEX{5, 10};
inline constexpr CgmElementId TEXT_PRECISION{5, 11};
inline constexpr CgmElementId CHARACTER_EXPANSION_FACTOR{5, 12};
inline constexpr CgmElementId CHARACTER_SPACING{5, 13};
inline constexpr CgmElementId TEXT_COLOUR{5, 14};
inline constexpr CgmElementId CHARACTER_HEIGHT{5, 15};
inline constexpr CgmElementId CHARACTER_ORIENTATION{5, 16};
inline constexpr CgmElementId TEXT_PATH{5, 17};
inline constexpr CgmElementId TEXT_ALIGNMENT{5, 18};
inline constexpr CgmElementId CHARACTER_SET_INDEX{5, 19};
inline constexpr CgmElementId ALTERNATE_CHARACTER_SET_INDEX{5, 20};
inline constexpr CgmElementId FILL_BUNDLE_INDEX{5, 21};
inline constexpr CgmElementId INTERIOR_STYLE{5, 22};
inline constexpr CgmElementId FILL_COLOUR{5, 23};
inline constexpr CgmElementId HATCH_INDEX{5, 24};
inline constexpr CgmElementId PATTERN_INDEX{5, 25};
inline constexpr CgmElementId EDGE_BUNDLE_INDEX{5, 26};
inline constexpr CgmElementId EDGE_TYPE{5, 27};
inline constexpr CgmElementId EDGE_WIDTH{5, 28};
inline constexpr CgmElementId EDGE_COLOUR{5, 29};
inline constexpr CgmElementId EDGE_VISIBILITY{5, 30};
inline constexpr CgmElementId FILL_REFERENCE_POINT{5, 31};
// The first id in this list that needs more than five bits: 32 << 5 is 0x0400, which gives header
// 0x5400 with length 0. The id mask must stay at seven bits; a five-bit mask like the one for the
// length would turn this id into 0.
inline constexpr CgmElementId PATTERN_TABLE{5, 32};
inline constexpr CgmElementId PATTERN_SIZE{5, 33};
inline constexpr CgmElementId COLOUR_TABLE{5, 34};
inline constexpr CgmElementId ASPECT_SOURCE_FLAGS{5, 35};
inline constexpr CgmElementId PICK_IDENTIFIER{5, 36};
inline constexpr CgmElementId LINE_CAP{5, 37};
inline constexpr CgmElementId LINE_JOIN{5, 38};
inline constexpr CgmElementId LINE_TYPE_CONTINUATION{5, 39};
inline constexpr CgmElementId LINE_TYPE_INITIAL_OFFSET{5, 40};
inline constexpr CgmElementId TEXT_SCORE_TYPE{5, 41};
inline constexpr CgmElementId RESTRICTED_TEXT_TYPE{5, 42};
inline constexpr CgmElementId INTERPOLATED_INTERIOR{5, 43};
// Ids 44 to 47 repeat for edges what 37 to 40 define for lines, in the same order and seven
// higher. They are separate elements, so a line cap or join does not set the edge's.
inline constexpr CgmElementId EDGE_CAP{5, 44};
inline constexpr CgmElementId EDGE_JOIN{5, 45};
inline constexpr CgmElementId EDGE_TYPE_CONTINUATION{5, 46};
inline constexpr CgmElementId EDGE_TYPE_INITIAL_OFFSET{5, 47};
inline constexpr CgmElementId SYMBOL_LIBRARY_INDEX{5, 48};
inline constexpr CgmElementId SYMBOL_COLOUR{5, 49};
inline constexpr CgmElementId SYMBOL_SIZE{5, 50};
// The highest id in the list, 51, is well inside the seven-bit field. Its header word with length
// 0 is 0x5660.
inline constexpr CgmElementId SYMBOL_ORIENTATION{5, 51};

// Escape element (class 6).
inline constexpr CgmElementId ESCAPE{6, 1};

// External elements (class 7).
inline constexpr CgmElementId MESSAGE{7, 1};
inline constexpr CgmElementId APPLICATION_DATA{7, 2};

// Segment control and segment attribute elements (class 8).
inline constexpr CgmElementId COPY_SEGMENT{8, 1};
// From class 8 on, the top bit of the header word is set, here 0x8040. Header words therefore have
// to stay unsigned: held in a signed 16-bit type this would be negative, and shifting it right by
// 12 would not give 8.
inline constexpr CgmElementId INHERITANCE_FILTER{8, 2};
inline constexpr CgmElementId CLIP_INHERITANCE{8, 3};
inline constexpr CgmElementId SEGMENT_TRANSFORMATION{8, 4};
inline constexpr CgmElementId SEGMENT_HIGHLIGHTING{8, 5};
inline constexpr CgmElementId SEGMENT_DISPLAY_PRIORITY{8, 6};
inline constexpr CgmElementId SEGMENT_PICK_PRIORITY{8, 7};

// Application structure descriptor elements (class 9).
inline constexpr CgmElementId APPLICATION_STRUCTURE_ATTRIBUTE{9, 1};

}  // namespace cgm

// An element with the standard's name for it, as listings print it.
struct NamedCgmElement {
    // The key of the row. Rows use the cgm constants rather than repeated numbers, so a code is
    // written in one place only.
    CgmElementId element;
    // Points to a string literal, so it lives as long as the program and must not be freed. The
    // text is stored because it cannot be derived from the identifier by turning underscores into
    // spaces: NO_OP prints as "NO-OP", and NON_UNIFORM_B_SPLINE as "NON-UNIFORM B-SPLINE". No row
    // holds a null name, so a null result from the lookup can only mean that the element was not
    // found.
    const char* name;
};

// Every element named in namespace cgm above, in class and id order.
inline constexpr NamedCgmElement CGM_ELEMENTS[] = {
    {cgm::NO_OP, "NO-OP"},
    {cgm::BEGIN_METAFILE, "BEGIN METAFILE"},
    {cgm::END_METAFILE, "END METAFILE"},
    {cgm::BEGIN_PICTURE, "BEGIN PICTURE"},
    {cgm::BEGIN_PICTURE_BODY, "BEGIN PICTURE BODY"},
    {cgm::END_PICTURE, "END PICTURE"},
    {cgm::BEGIN_SEGMENT, "BEGIN SEGMENT"},
    {cgm::END_SEGMENT, "END SEGMENT"},
    {cgm::BEGIN_FIGURE, "BEGIN FIGURE"},
    {cgm::END_FIGURE, "END FIGURE"},
    {cgm::BEGIN_PROTECTION_REGION, "BEGIN PROTECTION REGION"},
    {cgm::END_PROTECTION_REGION, "END PROTECTION REGION"},
    {cgm::BEGIN_COMPOUND_LINE, "BEGIN COMPOUND LINE"},
    {cgm::END_COMPOUND_LINE, "END COMPOUND LINE"},
    {cgm::BEGIN_COMPOUND_TEXT_PATH, "BEGIN COMPOUND TEXT PATH"},
    {cgm::END_COMPOUND_TEXT_PATH, "END COMPOUND TEXT PATH"},
    {cgm::BEGIN_TILE_ARRAY, "BEGIN TILE ARRAY"},
    {cgm::END_TILE_ARRAY, "END TILE ARRAY"},
    {cgm::BEGIN_APPLICATION_STRUCTURE, "BEGIN APPLICATION STRUCTURE"},
    {cgm::BEGIN_APPLICATION_STRUCTURE_BODY, "BEGIN APPLICATION STRUCTURE BODY"},
    {cgm::END_APPLICATION_STRUCTURE, "END APPLICATION STRUCTURE"},
    {cgm::METAFILE_VERSION, "METAFILE VERSION"},
    {cgm::METAFILE_DESCRIPTION, "METAFILE DESCRIPTION"},
    {cgm::VDC_TYPE, "VDC TYPE"},
    {cgm::INTEGER_PRECISION, "INTEGER PRECISION"},
    {cgm::REAL_PRECISION, "REAL PRECISION"},
    {cgm::INDEX_PRECISION, "INDEX PRECISION"},
    {cgm::COLOUR_PRECISION, "COLOUR PRECISION"},
    {cgm::COLOUR_INDEX_PRECISION, "COLOUR INDEX PRECISION"},
    {cgm::MAXIMUM_COLOUR_INDEX, "MAXIMUM COLOUR INDEX"},
    {cgm::COLOUR_VALUE_EXTENT, "COLOUR VALUE EXTENT"},
    {cgm::METAFILE_ELEMENT_LIST, "METAFILE ELEMENT LIST"},
    {cgm::METAFILE_DEFAULTS_REPLACEMENT, "METAFILE DEFAULTS REPLACEMENT"},
    {cgm::FONT_LIST, "FONT LIST"},
    {cgm::CHARACTER_SET_LIST, "CHARACTER SET LIST"},
    {cgm::CHARACTER_CODING_ANNOUNCER, "CHARACTER CODING ANNOUNCER"},
    {cgm::NAME_PRECISION, "NAME PRECISION"},
    {cgm::MAXIMUM_VDC_EXTENT, "MAXIMUM VDC EXTENT"},
    {cgm::SEGMENT_PRIORITY_EXTENT, "SEGMENT PRIORITY EXTENT"},
    {cgm::COLOUR_MODEL, "COLOUR MODEL"},
    {cgm::COLOUR_CALIBRATION, "COLOUR CALIBRATION"},
    {cgm::FONT_PROPERTIES, "FONT PROPERTIES"},
    {cgm::GLYPH_MAPPING, "GLYPH MAPPING"},
    {cgm::SYMBOL_LIBRARY_LIST, "SYMBOL LIBRARY LIST"},
    {cgm::PICTURE_DIRECTORY, "PICTURE DIRECTORY"},
    {cgm::SCALING_MODE, "SCALING MODE"},
    {cgm::COLOUR_SELECTION_MODE, "COLOUR SELECTION MODE"},
    {cgm::LINE_WIDTH_MODE, "LINE WIDTH MODE"},
    {cgm::MARKER_SIZE_MODE, "MARKER SIZE MODE"},
    {cgm::EDGE_WIDTH_MODE, "EDGE WIDTH MODE"},
    {cgm::VDC_EXTENT, "VDC EXTENT"},
    {cgm::BACKGROUND_COLOUR, "BACKGROUND COLOUR"},
    {cgm::DEVICE_VIEWPORT, "DEVICE VIEWPORT"},
    {cgm::DEVICE_VIEWPORT_MODE, "DEVICE VIEWPORT MODE"},
    {cgm::DEVICE_VIEWPORT_MAPPING, "DEVICE VIEWPORT MAPPING"},
    {cgm::LINE_REPRESENTATION, "LINE REPRESENTATION"},
    {cgm::MARKER_REPRESENTATION, "MARKER REPRESENTATION"},
    {cgm::TEXT_REPRESENTATION, "TEXT REPRESENTATION"},
    {cgm::FILL_REPRESENTATION, "FILL REPRESENTATION"},
    {cgm::EDGE_REPRESENTATION, "EDGE REPRESENTATION"},
    {cgm::INTERIOR_STYLE_MODE, "INTERIOR STYLE MODE"},
    {cgm::LINE_AND_EDGE_TYPE_DEFINITION, "LINE AND EDGE TYPE DEFINITION"},
    {cgm::HATCH_STYLE_DEFINITION, "HATCH STYLE DEFINITION"},
    {cgm::GEOMETRIC_PATTERN_DEFINITION, "GEOMETRIC PATTERN DEFINITION"},
    {cgm::APPLICATION_STRUCTURE_DIRECTORY, "APPLICATION STRUCTURE DIRECTORY"},
    {cgm::VDC_INTEGER_PRECISION, "VDC INTEGER PRECISION"},
    {cgm::VDC_REAL_PRECISION, "VDC REAL PRECISION"},
    {cgm::AUXILIARY_COLOUR, "AUXILIARY COLOUR"},
    {cgm::TRANSPARENCY, "TRANSPARENCY"},
    {cgm::CLIP_RECTANGLE, "CLIP RECTANGLE"},
    {cgm::CLIP_INDICATOR, "CLIP INDICATOR"},
    {cgm::LINE_CLIPPING_MODE, "LINE CLIPPING MODE"},
    {cgm::MARKER_CLIPPING_MODE, "MARKER CLIPPING MODE"},
    {cgm::EDGE_CLIPPING_MODE, "EDGE CLIPPING MODE"},
    {cgm::NEW_REGION, "NEW REGION"},
    {cgm::SAVE_PRIMITIVE_CONTEXT, "SAVE PRIMITIVE CONTEXT"},
    {cgm::RESTORE_PRIMITIVE_CONTEXT, "RESTORE PRIMITIVE CONTEXT"},
    {cgm::PROTECTION_REGION_INDICATOR, "PROTECTION REGION INDICATOR"},
    {cgm::GENERALIZED_TEXT_PATH_MODE, "GENERALIZED TEXT PATH MODE"},
    {cgm::MITRE_LIMIT, "MITRE LIMIT"},
    {cgm::TRANSPARENT_CELL_COLOUR, "TRANSPARENT CELL COLOUR"},
    {cgm::POLYLINE, "POLYLINE"},
    {cgm::DISJOINT_POLYLINE, "DISJOINT POLYLINE"},
    {cgm::POLYMARKER, "POLYMARKER"},
    {cgm::TEXT, "TEXT"},
    {cgm::RESTRICTED_TEXT, "RESTRICTED TEXT"},
    {cgm::APPEND_TEXT, "APPEND TEXT"},
    {cgm::POLYGON, "POLYGON"},
    {cgm::POLYGON_SET, "POLYGON SET"},
    {cgm::CELL_ARRAY, "CELL ARRAY"},
    {cgm::GENERALIZED_DRAWING_PRIMITIVE, "GENERALIZED DRAWING PRIMITIVE"},
    {cgm::RECTANGLE, "RECTANGLE"},
    {cgm::CIRCLE, "CIRCLE"},
    {cgm::CIRCULAR_ARC_3_POINT, "CIRCULAR ARC 3 POINT"},
    {cgm::CIRCULAR_ARC_3_POINT_CLOSE, "CIRCULAR ARC 3 POINT CLOSE"},
    {cgm::CIRCULAR_ARC_CENTRE, "CIRCULAR ARC CENTRE"},
    {cgm::CIRCULAR_ARC_CENTRE_CLOSE, "CIRCULAR ARC CENTRE CLOSE"},
    {cgm::ELLIPSE, "ELLIPSE"},
    {cgm::ELLIPTICAL_ARC, "ELLIPTICAL ARC"},
    {cgm::ELLIPTICAL_ARC_CLOSE, "ELLIPTICAL ARC CLOSE"},
    {cgm::CIRCULAR_ARC_CENTRE_REVERSED, "CIRCULAR ARC CENTRE REVERSED"},
    {cgm::CONNECTING_EDGE, "CONNECTING EDGE"},
    {cgm::HYPERBOLIC_ARC, "HYPERBOLIC ARC"},
    {cgm::PARABOLIC_ARC, "PARABOLIC ARC"},
    {cgm::NON_UNIFORM_B_SPLINE, "NON-UNIFORM B-SPLINE"},
    {cgm::NON_UNIFORM_RATIONAL_B_SPLINE, "NON-UNIFORM RATIONAL B-SPLINE"},
    {cgm::POLYBEZIER, "POLYBEZIER"},
    {cgm::POLYSYMBOL, "POLYSYMBOL"},
    {cgm::BITONAL_TILE, "BITONAL TILE"},
    {cgm::TILE, "TILE"},
    {cgm::LINE_BUNDLE_INDEX, "LINE BUNDLE INDEX"},
    {cgm::LINE_TYPE, "LINE TYPE"},
    {cgm::LINE_WIDTH, "LINE WIDTH"},
    {cgm::LINE_COLOUR, "LINE COLOUR"},
    {cgm::MARKER_BUNDLE_INDEX, "MARKER BUNDLE INDEX"},
    {cgm::MARKER_TYPE, "MARKER TYPE"},
    {cgm::MARKER_SIZE, "MARKER SIZE"},
    {cgm::MARKER_COLOUR, "MARKER COLOUR"},
    {cgm::TEXT_BUNDLE_INDEX, "TEXT BUNDLE INDEX"},
    {cgm::TEXT_FONT_INDEX, "TEXT FONT INDEX"},
    {cgm::TEXT_PRECISION, "TEXT PRECISION"},
    {cgm::CHARACTER_EXPANSION_FACTOR, "CHARACTER EXPANSION FACTOR"},
    {cgm::CHARACTER_SPACING, "CHARACTER SPACING"},
    {cgm::TEXT_COLOUR, "TEXT COLOUR"},
    {cgm::CHARACTER_HEIGHT, "CHARACTER HEIGHT"},
    {cgm::CHARACTER_ORIENTATION, "CHARACTER ORIENTATION"},
    {cgm::TEXT_PATH, "TEXT PATH"},
    {cgm::TEXT_ALIGNMENT, "TEXT ALIGNMENT"},
    {cgm::CHARACTER_SET_INDEX, "CHARACTER SET INDEX"},
    {cgm::ALTERNATE_CHARACTER_SET_INDEX, "ALTERNATE CHARACTER SET INDEX"},
    {cgm::FILL_BUNDLE_INDEX, "FILL BUNDLE INDEX"},
    {cgm::INTERIOR_STYLE, "INTERIOR STYLE"},
    {cgm::FILL_COLOUR, "FILL COLOUR"},
    {cgm::HATCH_INDEX, "HATCH INDEX"},
    {cgm::PATTERN_INDEX, "PATTERN INDEX"},
    {cgm::EDGE_BUNDLE_INDEX, "EDGE BUNDLE INDEX"},
    {cgm::EDGE_TYPE, "EDGE TYPE"},
    {cgm::EDGE_WIDTH, "EDGE WIDTH"},
    {cgm::EDGE_COLOUR, "EDGE COLOUR"},
    {cgm::EDGE_VISIBILITY, "EDGE VISIBILITY"},
    {cgm::FILL_REFERENCE_POINT, "FILL REFERENCE POINT"},
    {cgm::PATTERN_TABLE, "PATTERN TABLE"},
    {cgm::PATTERN_SIZE, "PATTERN SIZE"},
    {cgm::COLOUR_TABLE, "COLOUR TABLE"},
    {cgm::ASPECT_SOURCE_FLAGS, "ASPECT SOURCE FLAGS"},
    {cgm::PICK_IDENTIFIER, "PICK IDENTIFIER"},
    {cgm::LINE_CAP, "LINE CAP"},
    {cgm::LINE_JOIN, "LINE JOIN"},
    {cgm::LINE_TYPE_CONTINUATION, "LINE TYPE CONTINUATION"},
    {cgm::LINE_TYPE_INITIAL_OFFSET, "LINE TYPE INITIAL OFFSET"},
    {cgm::TEXT_SCORE_TYPE, "TEXT SCORE TYPE"},
    {cgm::RESTRICTED_TEXT_TYPE, "RESTRICTED TEXT TYPE"},
    {cgm::INTERPOLATED_INTERIOR, "INTERPOLATED INTERIOR"},
    {cgm::EDGE_CAP, "EDGE CAP"},
    {cgm::EDGE_JOIN, "EDGE JOIN"},
    {cgm::EDGE_TYPE_CONTINUATION, "EDGE TYPE CONTINUATION"},
    {cgm::EDGE_TYPE_INITIAL_OFFSET, "EDGE TYPE INITIAL OFFSET"},
    {cgm::SYMBOL_LIBRARY_INDEX, "SYMBOL LIBRARY INDEX"},
    {cgm::SYMBOL_COLOUR, "SYMBOL COLOUR"},
    {cgm::SYMBOL_SIZE, "SYMBOL SIZE"},
    {cgm::SYMBOL_ORIENTATION, "SYMBOL ORIENTATION"},
    {cgm::ESCAPE, "ESCAPE"},
    {cgm::MESSAGE, "MESSAGE"},
    {cgm::APPLICATION_DATA, "APPLICATION DATA"},
    {cgm::COPY_SEGMENT, "COPY SEGMENT"},
    {cgm::INHERITANCE_FILTER, "INHERITANCE FILTER"},
    {cgm::CLIP_INHERITANCE, "CLIP INHERITANCE"},
    {cgm::SEGMENT_TRANSFORMATION, "SEGMENT TRANSFORMATION"},
    {cgm::SEGMENT_HIGHLIGHTING, "SEGMENT HIGHLIGHTING"},
    {cgm::SEGMENT_DISPLAY_PRIORITY, "SEGMENT DISPLAY PRIORITY"},
    {cgm::SEGMENT_PICK_PRIORITY, "SEGMENT PICK PRIORITY"},
    {cgm::APPLICATION_STRUCTURE_ATTRIBUTE, "APPLICATION STRUCTURE ATTRIBUTE"},
};

// The standard's name of an element, e.g. "POLYLINE"; nullptr for an
// element CGM_ELEMENTS does not hold.
constexpr const char* FindCgmElementName(CgmElementId element) {
    // A linear scan from the first row, which does not use the sort order to stop early. An
    // unknown element therefore costs a pass over the whole table.
    for (const NamedCgmElement& entry : CGM_ELEMENTS) {
        // The first match is the only one, since the static_assert below rules out duplicates. The
        // values are compared unmasked: {20, 1} matches nothing here, although CgmHeaderWord would
        // cut its class to 4 and encode it as POLYLINE.
        if (entry.element == element) return entry.name;
    }
    // Reached for pairs such as {0, 10}, which a header word can carry but no row names. Callers
    // must test for null before they print the result.
    return nullptr;
}

// True when no two entries of CGM_ELEMENTS share a class and id, and each
// follows the one before it in class and id order.
constexpr bool CgmElementsAreOrdered() {
    // The array takes its length from its initialiser, so this count follows when rows are added
    // or removed.
    constexpr std::size_t count = sizeof CGM_ELEMENTS / sizeof CGM_ELEMENTS[0];
    // Starts at 1 because the first row has nothing before it, which also keeps i - 1 from
    // wrapping below zero. Checking neighbours is enough: if each row is strictly greater than the
    // one before, no two rows anywhere can be equal.
    for (std::size_t i = 1; i < count; ++i) {
        const CgmElementId before = CGM_ELEMENTS[i - 1].element;
        const CgmElementId here = CGM_ELEMENTS[i].element;
        // With length 0 on both sides, the header word works as a sort key with the class above
        // the id. END_APPLICATION_STRUCTURE gives 0x02E0 and METAFILE_VERSION 0x1020, so the step
        // into the next class still rises although the id falls from 23 to 1. The comparison
        // includes equality so that a repeated element fails as well as a misplaced one.
        if (CgmHeaderWord(before, 0) >= CgmHeaderWord(here, 0)) return false;
    }
    return true;
}
// Evaluated by the compiler wherever this header is included, at no cost at run time. A new
// element needs both a constant and a row at its place in the order. The check sees only the rows:
// it does not compare them with the constants in namespace cgm, and it does not look at the name
// texts.
static_assert(CgmElementsAreOrdered(), "CGM_ELEMENTS names each element once, in class and id order");

}  // namespace picf
