// The rich-text output file the filter embeds its metafiles in, read back
// for the tool's dump, extract and render commands and for the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace picf {

// A rich-text output file: the leading word 1 (bytes 01 00), then per
// import one 18-byte record and its metafile. A file the filter creates
// begins with the leading word; a file it first appended to while empty
// begins with the first record (bytes 93 FF) and has none.
struct EmbeddedMetafile {
    std::uint32_t recordOffset;  // where the record starts in the file
    std::uint16_t signature;
    std::uint32_t length;  // metafile bytes + 18
    std::uint16_t fixedOne, fixedZero, extentX, extentY, displayWidth, displayHeight;
    std::vector<std::uint8_t> metafile;
};

struct RichTextFile {
    bool hasLeadingWord = false;    // the file begins with the leading word 1
    std::uint16_t leadingWord = 0;  // the first word when it is not a record's signature: 1 when hasLeadingWord
    std::vector<EmbeddedMetafile> metafiles;  // every record read before an error
    bool ok = false;
    std::uint32_t errorOffset = 0;
    std::string error;
};

// Reads a rich-text output file as this filter writes it. Records begin at
// offset 2 after the leading word, or at offset 0 when the file begins with
// a record's signature; anything else fails at offset 0. A pad byte 0x3F
// before a record at an odd offset is skipped (a well-formed metafile has
// an even length, so in a file that reads well every record stands at an
// even offset). Each record's metafile must be well-formed by DecodeCgm: an
// empty or malformed one fails at the record's offset, with an error such
// as "record 3 at offset 812: its metafile is empty" or "record 3 at offset
// 812: malformed metafile at offset 40: <DecodeCgm's error>" (1-based
// record number; the second offset is within the metafile). The records
// before the failing one stay in `metafiles`; the failing one is not added.
RichTextFile ParseRichTextFile(const std::uint8_t* data, std::size_t size);

}  // namespace picf
