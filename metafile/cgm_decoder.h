// Reading binary CGM back: splits a metafile into its elements, checks that
// each is well-formed for the parameter types this metafile declares, names
// them, and encodes elements again. Used by the tool's dump, extract,
// convert and render commands and by the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cgm/cgm_elements.h"

namespace picf {

struct CgmElement {
    std::uint32_t offset;       // byte offset of the header word in the metafile
    std::uint16_t header;       // the header word as read
    std::uint8_t elementClass;  // 0-15
    std::uint8_t id;            // 0-127
    bool longForm;              // length field 31 and a length word
    std::vector<std::uint8_t> params;  // parameter bytes, partitions joined, no pad byte
};

struct CgmDecodeResult {
    std::vector<CgmElement> elements;  // every element read before an error
    bool ok = false;                   // the whole input was well-formed, ending in END METAFILE
    std::uint32_t errorOffset = 0;     // where the malformed element starts
    std::string error;                 // what is wrong with it
    bool clearText = false;            // the input is a clear-text metafile (error CGM_CLEAR_TEXT_ERROR)
};

// The one line that refuses a clear-text metafile.
inline constexpr const char* CGM_CLEAR_TEXT_ERROR = "a clear-text CGM: only the binary encoding is read";

// The element's identity: its class and id.
inline CgmElementId ElementIdOf(const CgmElement& element) { return CgmElementId{element.elementClass, element.id}; }

// True when `element` is the element `which`.
inline bool IsElement(const CgmElement& element, CgmElementId which) { return ElementIdOf(element) == which; }

// Decodes a whole metafile. Checks framing (lengths, partitions, the zero
// byte after an odd length, nothing but NO-OP elements after END
// METAFILE), that it begins with BEGIN METAFILE and ends with END METAFILE
// (then the NO-OP elements, zero words among them, that some producers
// write after it; they are kept in `elements`), and that the parameters of
// every element it knows have the length their types need (strings by
// their count byte or long form, the two TEXT ALIGNMENT forms). A
// clear-text metafile (BEGMF or BEGIN METAFILE, in any case, after white
// space) is refused at byte 0 with clearText set and CGM_CLEAR_TEXT_ERROR.
CgmDecodeResult DecodeCgm(const std::uint8_t* data, std::size_t size);

// "not a well-formed metafile at byte N: reason", for a result that is not
// ok; CGM_CLEAR_TEXT_ERROR alone for a clear-text metafile.
std::string DescribeDecodeError(const CgmDecodeResult& result);

// The standard's name of an element, e.g. "POLYLINE"; "UNKNOWN" if none.
const char* CgmElementName(std::uint8_t elementClass, std::uint8_t id);

// The parameters of an element as text for listings, e.g.
// "(100,200) (300,400)" for POLYLINE or "\"TEMPMETA.GMF\"" for BEGIN METAFILE.
// Assumes the types in force at the start of a metafile (indexed colour,
// 8-bit colour components, absolute widths and sizes).
std::string FormatCgmParameters(const CgmElement& element);

// The parameter types that change within a metafile: the encoding of a
// colour, of a colour index, of a direct colour's components and of
// widths and sizes. The integer, index, real and VDC precisions are fixed
// (16-bit integers, 32-bit fixed-point reals, integer VDC); a metafile
// that declares others is reported as one this decoder cannot read.
struct CgmTypes {
    unsigned colourBits = 8;         // COLOUR PRECISION, bits per component
    unsigned colourIndexBits = 16;   // COLOUR INDEX PRECISION: 8, 16, 24 or 32
    bool directColour = false;       // COLOUR SELECTION MODE 1
    bool scaledLineWidth = false;    // LINE WIDTH MODE 1
    bool scaledMarkerSize = false;   // MARKER SIZE MODE 1
    bool scaledEdgeWidth = false;    // EDGE WIDTH MODE 1
};

// As above, with the types in force at the element.
std::string FormatCgmParameters(const CgmElement& element, const CgmTypes& types);

// Applies an element that sets one of the types (COLOUR PRECISION, COLOUR
// INDEX PRECISION, COLOUR SELECTION MODE, the width and size modes) to `types`; other elements
// leave it as it is. A listing calls it after each element it prints.
void UpdateCgmTypes(CgmTypes& types, const CgmElement& element);

// Encodes elements: short form for parameters up to 30 bytes, long form
// beyond (or when `longForm` is set), with the zero byte after an odd
// length. The header word is formed from class, id and length; the
// element's `header` and `offset` are not used. A long form carries at most
// 32767 bytes in one partition, so only parameters longer than that are
// split, into partitions of 32766 bytes and a last one.
std::vector<std::uint8_t> EncodeCgm(const std::vector<CgmElement>& elements);

}  // namespace picf
