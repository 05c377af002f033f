// The portable form of a metafile: the filter's metafile rewritten so that
// common CGM readers open it and show it in the intended colours. The
// metafile is decoded, its elements rewritten, and the result encoded again
// (short form up to 30 parameter bytes, long form beyond, never partitioned):
//
//  - each TEXT ALIGNMENT of four 16-bit words becomes the standard form of
//    two enumerations and two reals of the declared precision (32-bit fixed
//    point); the enumerations stay as they are, the two further words become
//    the whole parts of the reals, with fraction 0;
//  - BACKGROUND COLOUR (the palette's index 0) is added to the picture
//    descriptor, just before BEGIN PICTURE BODY, and a COLOUR TABLE for
//    indices 0 to 16 just after it;
//  - METAFILE ELEMENT LIST is replaced by one that names every element the
//    rewritten file contains (itself included), by class and id;
//  - a TEXT whose string is longer than 127 bytes becomes a TEXT with the
//    first 127 bytes and final flag 0, followed by APPEND TEXT elements of at
//    most 127 bytes, the last carrying the original final flag; a string
//    that is valid UTF-8 is cut between characters only;
//  - every string is written with its count byte (0 to 127).
//
// Everything else stays: geometry, text content and the order of elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "metafile/cgm_decoder.h"
#include "metafile/cgm_palette.h"

namespace picf {

// The longest string the portable form writes in one element.
inline constexpr std::size_t PORTABLE_STRING_LIMIT = 127;

struct PortableResult {
    bool ok = false;
    std::vector<std::uint8_t> metafile;  // the portable form, when ok
    std::string error;                   // why the input could not be rewritten
};

// Rewrites a whole metafile (as the filter writes it, or already portable:
// the pass is idempotent). Fails, with the decoder's reason, on a metafile
// that is not well-formed.
PortableResult MakePortableCgm(const std::uint8_t* data, std::size_t size, const Palette& palette);
inline PortableResult MakePortableCgm(const std::vector<std::uint8_t>& metafile, const Palette& palette) {
    return MakePortableCgm(metafile.data(), metafile.size(), palette);
}

// The element-level pass behind MakePortableCgm.
std::vector<CgmElement> MakePortableElements(const std::vector<CgmElement>& elements, const Palette& palette);

}  // namespace picf
