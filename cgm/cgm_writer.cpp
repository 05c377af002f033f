#include "cgm/cgm_writer.h"

#include <initializer_list>

#include "host/host.h"

namespace picf {

const std::uint16_t kElementListTable[ELEMENT_LIST_WORDS] = {
    0x117F, 0x00C2, 0x0030,
    // class 0
    0, 1, 0, 2, 0, 3, 0, 4, 0, 5,
    // class 1
    1, 1, 1, 2, 1, 3, 1, 4, 1, 5, 1, 6, 1, 8, 1, 9,
    // class 2
    2, 1, 2, 2, 2, 3, 2, 4, 2, 6,
    // class 3
    3, 1, 3, 4, 3, 6,
    // class 4
    4, 1, 4, 3, 4, 4, 4, 7, 4, 11, 4, 12, 4, 15, 4, 16, 4, 17, 4, 18, 4, 19,
    // class 5
    5, 2, 5, 3, 5, 4, 5, 6, 5, 7, 5, 8, 5, 10, 5, 14, 5, 15, 5, 16, 5, 18, 5, 22, 5, 23, 5, 24,
    // class 6, class 7
    6, 1, 7, 2,
};

CgmWriter MakeCgmWriter(HostFile file) { return CgmWriter{file, 0, STATUS_OK}; }

Status PutBytes(CgmWriter& writer, const void* data, std::uint32_t count) {
    std::uint32_t before = writer.bytesCounted;
    // A write that would carry the file past the limit is dropped whole,
    // and so is every later one: the count stays past the limit.
    if (count > METAFILE_BYTE_LIMIT || before > METAFILE_BYTE_LIMIT - count) {
        writer.bytesCounted = METAFILE_BYTE_LIMIT + 1;
        return STATUS_OK;
    }
    writer.bytesCounted = before + count;
    Status status = HostFileWrite(writer.file, data, count);
    if (status != STATUS_OK && writer.writeStatus == STATUS_OK) writer.writeStatus = status;
    return status;
}

Status PutWord(CgmWriter& writer, std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    std::uint8_t bytes[2] = {static_cast<std::uint8_t>((v >> 8) & 0xFF), static_cast<std::uint8_t>(v & 0xFF)};
    return PutBytes(writer, bytes, 2);
}

Status PadString(CgmWriter& writer, std::uint32_t length) {
    if ((length & 1u) != 0) return STATUS_OK;
    std::uint8_t zero = 0;
    return PutBytes(writer, &zero, 1);
}

namespace {

// A string element of the prologue: the literal goes through the host text
// format into a local buffer, its length sets the header.
void PutStringElement(CgmWriter& writer, std::uint16_t classAndId, const char* literal) {
    char buffer[64];
    HostTextFormat(buffer, sizeof buffer, literal);
    std::uint32_t n = HostStringLength(buffer);
    PutWord(writer, static_cast<std::int32_t>((n + 1) | classAndId));
    std::uint8_t count = static_cast<std::uint8_t>(n);
    PutBytes(writer, &count, 1);
    PutBytes(writer, buffer, n);
    PadString(writer, n);
}

void PutWords(CgmWriter& writer, std::initializer_list<std::uint16_t> words) {
    for (std::uint16_t w : words) PutWord(writer, w);
}

}  // namespace

Status WriteMetafilePrologue(CgmWriter& writer) {
    PutStringElement(writer, CGM_BEGIN_METAFILE, "TEMPMETA.GMF");
    PutWords(writer, {0x1022, 0x0001});                     // METAFILE VERSION 1
    PutStringElement(writer, CGM_METAFILE_DESCRIPTION, "Vellumine Metafile Version 1");
    PutWords(writer, {0x1062, 0x0000});                     // VDC TYPE integer
    PutWords(writer, {0x1082, 0x0010});                     // INTEGER PRECISION 16
    PutWords(writer, {0x10A6, 0x0001, 0x0010, 0x0010});     // REAL PRECISION fixed 16/16
    PutWords(writer, {0x10C2, 0x0010});                     // INDEX PRECISION 16
    PutWords(writer, {0x1102, 0x0010});                     // COLOUR INDEX PRECISION 16
    PutWords(writer, {0x1122, 0x0010});                     // MAXIMUM COLOUR INDEX 16
    for (std::uint16_t w : kElementListTable) PutWord(writer, w);
    PutStringElement(writer, CGM_BEGIN_PICTURE, "PrettyPicture");
    PutWords(writer, {0x2026, 0x0000, 0x0000, 0x0000});     // SCALING MODE abstract, 0.0
    PutWords(writer, {0x2042, 0x0000});                     // COLOUR SELECTION MODE indexed
    PutWords(writer, {0x2062, 0x0000});                     // LINE WIDTH MODE absolute
    PutWords(writer, {0x2082, 0x0000});                     // MARKER SIZE MODE absolute
    PutWords(writer, {0x20C8, 0x0000, 0x0000, 0x0C80, 0x0907});  // VDC EXTENT (0,0)-(3200,2311)
    PutWords(writer, {0x0080});                             // BEGIN PICTURE BODY
    PutWords(writer, {0x3022, 0x0010});                     // VDC INTEGER PRECISION 16
    PutWords(writer, {0x3082, 0x0001});                     // TRANSPARENCY on
    PutWords(writer, {0x30C2, 0x0000});                     // CLIP INDICATOR off
    PutWords(writer, {0x5082, 0x0007});                     // LINE COLOUR 7
    PutWords(writer, {0x5042, 0x0001});                     // LINE TYPE solid
    PutWords(writer, {0x5062, 0x0001});                     // LINE WIDTH 1
    PutWords(writer, {0x5142, 0x0001});                     // TEXT FONT INDEX 1
    PutWords(writer, {0x51C2, 0x0001});                     // TEXT COLOUR 1
    PutWords(writer, {0x524C, 0x0001, 0x0001, 0, 0, 0, 0});  // TEXT ALIGNMENT left, top, 0.0, 0.0
    PutWords(writer, {0x51E2, 0x04CF});                     // CHARACTER HEIGHT 1231
    PutWords(writer, {0x5208, 0x0000, 0x04CF, 0x04CF, 0x0000});  // CHARACTER ORIENTATION
    return STATUS_OK;
}

void WriteMetafileEpilogue(CgmWriter& writer) {
    PutWord(writer, CGM_END_PICTURE);
    PutWord(writer, CGM_END_METAFILE);
}

}  // namespace picf
