// Binary CGM writer: 16-bit words high byte first, strings with their
// alignment byte, and the fixed metafile prologue. Every byte goes to the
// temporary metafile through the host file write; the writer keeps only
// the count of bytes and the first failing write's status.
#pragma once

#include <cstdint>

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

// Element header words.
inline constexpr std::uint16_t CGM_BEGIN_METAFILE = 0x0020;        // | length
inline constexpr std::uint16_t CGM_END_METAFILE = 0x0040;
inline constexpr std::uint16_t CGM_BEGIN_PICTURE = 0x0060;         // | length
inline constexpr std::uint16_t CGM_BEGIN_PICTURE_BODY = 0x0080;
inline constexpr std::uint16_t CGM_END_PICTURE = 0x00A0;
inline constexpr std::uint16_t CGM_METAFILE_DESCRIPTION = 0x1040;  // | length
inline constexpr std::uint16_t CGM_POLYLINE = 0x4028;
inline constexpr std::uint16_t CGM_TEXT = 0x409F;
inline constexpr std::uint16_t CGM_POLYGON = 0x40FF;
inline constexpr std::uint16_t CGM_LINE_COLOUR = 0x5082;
inline constexpr std::uint16_t CGM_TEXT_FONT_INDEX = 0x5142;
inline constexpr std::uint16_t CGM_TEXT_COLOUR = 0x51C2;
inline constexpr std::uint16_t CGM_CHARACTER_HEIGHT = 0x51E2;
inline constexpr std::uint16_t CGM_CHARACTER_ORIENTATION = 0x5208;
inline constexpr std::uint16_t CGM_TEXT_ALIGNMENT_SHORT = 0x5248;  // four words
inline constexpr std::uint16_t CGM_TEXT_ALIGNMENT = 0x524C;        // E, E, R, R
inline constexpr std::uint16_t CGM_INTERIOR_STYLE = 0x52C2;
inline constexpr std::uint16_t CGM_FILL_COLOUR = 0x52E2;
inline constexpr std::uint16_t CGM_EDGE_VISIBILITY = 0x53C2;

// Length of the fixed prologue in bytes.
inline constexpr std::uint32_t PROLOGUE_SIZE = 386;

// METAFILE ELEMENT LIST: header, length word, count and 48 (class, id) pairs.
inline constexpr std::uint16_t ELEMENT_LIST_WORDS = 99;
extern const std::uint16_t kElementListTable[ELEMENT_LIST_WORDS];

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
