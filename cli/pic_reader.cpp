// The walk over a picture's digit stream (see pic_reader.h).
#include "cli/pic_reader.h"

namespace pic2cgm {

namespace {

constexpr std::uint8_t kSignature[PIC_SIGNATURE_BYTES] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44,
                                                          0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x09, 0x06};

// The digits of the picture behind the signature, read one at a time.
// Positions count digits from the first byte after the signature.
struct DigitCursor {
    const std::vector<std::uint8_t>& bytes;
    std::size_t digit = 0;

    std::size_t ByteAt() const { return PIC_SIGNATURE_BYTES + digit / 2; }
    bool Has(std::size_t count) const { return (bytes.size() - PIC_SIGNATURE_BYTES) * 2 >= digit + count; }
    unsigned Next() {
        std::uint8_t byte = bytes[ByteAt()];
        unsigned d = digit % 2 == 0 ? byte >> 4 : byte & 0x0F;
        ++digit;
        return d;
    }
    bool Skip(std::size_t count) {
        if (!Has(count)) return false;
        digit += count;
        return true;
    }
    void ToByteBoundary() { digit += digit % 2; }
};

// Skips the operands of a polygon instruction: a count digit k, then k + 1
// polygons of a 2-digit point count m and m + 1 points of 8 digits.
bool SkipPolygons(DigitCursor& c) {
    if (!c.Has(1)) return false;
    unsigned polygons = c.Next() + 1;
    for (unsigned p = 0; p < polygons; ++p) {
        if (!c.Has(2)) return false;
        unsigned points = c.Next() * 16;
        points += c.Next() + 1;
        if (!c.Skip(8u * points)) return false;
    }
    return true;
}

// Reads the operands of a text: the rest of the byte, a byte of rotation
// and alignment, a zero-terminated string; the walk goes on at the byte
// after its zero.
bool ReadText(DigitCursor& c, std::vector<std::string>& texts) {
    c.ToByteBoundary();
    if (!c.Skip(2)) return false;
    std::string text;
    for (;;) {
        if (!c.Has(2)) return false;
        std::uint8_t byte = c.bytes[c.ByteAt()];
        c.digit += 2;
        if (byte == 0) break;
        text += static_cast<char>(byte);
    }
    texts.push_back(text);
    return true;
}

// The digits of the operands of each fixed-size opcode.
constexpr std::uint8_t kOperandDigits[16] = {8, 8, 8, 0, 4, 1, 0, 2, 0, 0, 0, 1, 8, 0, 0, 0};

// Reads the operands of one instruction; false when the data end inside them.
bool ReadOperands(unsigned opcode, DigitCursor& c, PicSummary& summary) {
    if (opcode == 3 || opcode == 13) return SkipPolygons(c);
    if (opcode == PIC_OP_TEXT) return ReadText(c, summary.texts);
    return c.Skip(kOperandDigits[opcode]);
}

}  // namespace

bool HasPicSignature(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < PIC_SIGNATURE_BYTES) return false;
    for (std::size_t i = 0; i < PIC_SIGNATURE_BYTES; ++i) {
        if (bytes[i] != kSignature[i]) return false;
    }
    return true;
}

PicSummary ReadPicture(const std::vector<std::uint8_t>& bytes) {
    PicSummary summary;
    summary.signature = HasPicSignature(bytes);
    if (!summary.signature) return summary;
    DigitCursor c{bytes};
    while (c.Has(1)) {
        std::size_t at = c.ByteAt();
        unsigned opcode = c.Next();
        ++summary.counts[opcode];
        if (opcode == PIC_OP_END) {
            summary.ended = true;
            return summary;
        }
        if (!ReadOperands(opcode, c, summary)) {
            summary.error = std::string("the data end inside a ") + PicInstructionName(opcode) + " at byte " +
                            std::to_string(at);
            return summary;
        }
    }
    summary.error = "the data end before the end instruction";
    return summary;
}

const char* PicInstructionName(unsigned opcode) {
    static const char* const kNames[16] = {"move",  "scale", "line",   "polygon", "rotate", "sub-picture",
                                           "end",   "font",  "text",   "reset",   "no-op",  "colour",
                                           "character size", "edged polygon", "no-op", "no-op"};
    return opcode < 16 ? kNames[opcode] : "?";
}

}  // namespace pic2cgm
