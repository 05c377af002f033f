// Binary CGM writer: 16-bit words high byte first, strings with their
// alignment byte, and the fixed metafile prologue. Every byte goes to the
// temporary metafile through the host file write; the writer keeps only
// the count of bytes and the first failing write's status.
#pragma once

#include <array>
#include <cstdint>

#include "cgm/cgm_elements.h"
#include "host/host_types.h"

namespace picf {

// The most bytes one metafile record can announce (65535 - 18).
inline constexpr std::uint32_t METAFILE_BYTE_LIMIT = 65517;

// The metafile being written. Bytes past METAFILE_BYTE_LIMIT are counted
// but not written, so the file on disk never exceeds the limit. The count
// stops growing once past the limit, so no picture, however long, can
// bring it back under it.
struct CgmWriter {
    HostFile file;
    std::uint32_t bytesCounted;  // bytes of the metafile, up to METAFILE_BYTE_LIMIT + 1
    Status writeStatus;          // first failing write, 0 while none failed
};

CgmWriter MakeCgmWriter(HostFile file);

// Element header words: the element and the parameter length the filter
// writes it with (CGM_LONG_FORM for the long form).
inline constexpr std::uint16_t CGM_BEGIN_METAFILE = CgmHeaderWord(cgm::BEGIN_METAFILE, 0);  // | length
inline constexpr std::uint16_t CGM_END_METAFILE = CgmHeaderWord(cgm::END_METAFILE, 0);
inline constexpr std::uint16_t CGM_BEGIN_PICTURE = CgmHeaderWord(cgm::BEGIN_PICTURE, 0);  // | length
inline constexpr std::uint16_t CGM_BEGIN_PICTURE_BODY = CgmHeaderWord(cgm::BEGIN_PICTURE_BODY, 0);
inline constexpr std::uint16_t CGM_END_PICTURE = CgmHeaderWord(cgm::END_PICTURE, 0);
inline constexpr std::uint16_t CGM_METAFILE_DESCRIPTION = CgmHeaderWord(cgm::METAFILE_DESCRIPTION, 0);  // | length
inline constexpr std::uint16_t CGM_POLYLINE = CgmHeaderWord(cgm::POLYLINE, 8);  // two points
inline constexpr std::uint16_t CGM_TEXT = CgmHeaderWord(cgm::TEXT, CGM_LONG_FORM);
inline constexpr std::uint16_t CGM_POLYGON = CgmHeaderWord(cgm::POLYGON, CGM_LONG_FORM);
inline constexpr std::uint16_t CGM_LINE_COLOUR = CgmHeaderWord(cgm::LINE_COLOUR, 2);
inline constexpr std::uint16_t CGM_TEXT_FONT_INDEX = CgmHeaderWord(cgm::TEXT_FONT_INDEX, 2);
inline constexpr std::uint16_t CGM_TEXT_COLOUR = CgmHeaderWord(cgm::TEXT_COLOUR, 2);
inline constexpr std::uint16_t CGM_CHARACTER_HEIGHT = CgmHeaderWord(cgm::CHARACTER_HEIGHT, 2);
inline constexpr std::uint16_t CGM_CHARACTER_ORIENTATION = CgmHeaderWord(cgm::CHARACTER_ORIENTATION, 8);
inline constexpr std::uint16_t CGM_TEXT_ALIGNMENT_SHORT = CgmHeaderWord(cgm::TEXT_ALIGNMENT, 8);  // four words
inline constexpr std::uint16_t CGM_TEXT_ALIGNMENT = CgmHeaderWord(cgm::TEXT_ALIGNMENT, 12);       // E, E, R, R
inline constexpr std::uint16_t CGM_INTERIOR_STYLE = CgmHeaderWord(cgm::INTERIOR_STYLE, 2);
inline constexpr std::uint16_t CGM_FILL_COLOUR = CgmHeaderWord(cgm::FILL_COLOUR, 2);
inline constexpr std::uint16_t CGM_EDGE_VISIBILITY = CgmHeaderWord(cgm::EDGE_VISIBILITY, 2);

// Length of the fixed prologue in bytes.
inline constexpr std::uint32_t PROLOGUE_SIZE = 386;

// METAFILE ELEMENT LIST: header, length word, count and 48 (class, id) pairs.
inline constexpr std::uint16_t ELEMENT_LIST_WORDS = 99;
extern const std::array<std::uint16_t, ELEMENT_LIST_WORDS> kElementListTable;

// Writes the low 16 bits of value, high byte first: one 2-byte host write.
Status PutWord(CgmWriter& writer, std::int32_t value);
// Writes one zero byte when length is even (only bit 0 counts).
Status PadString(CgmWriter& writer, std::uint32_t length);
// Writes count bytes with one host write.
Status PutBytes(CgmWriter& writer, const void* data, std::uint32_t count);
// Writes the fixed 386-byte prologue; always returns 0.
Status WriteMetafilePrologue(CgmWriter& writer);
// Writes END PICTURE and END METAFILE.
void WriteMetafileEpilogue(CgmWriter& writer);

}  // namespace picf
