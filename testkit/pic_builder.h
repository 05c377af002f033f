// Assembles PIC pictures digit by digit for tests, benchmarks and the
// fuzz corpus.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "pic/pic_format.h"

namespace picf::testing {

inline const std::vector<std::uint8_t>& PicSignatureBytes() {
    static const std::vector<std::uint8_t> kSignature(std::begin(PicSignature), std::end(PicSignature));
    return kSignature;
}

class PicBuilder {
public:
    // One digit (0-15).
    PicBuilder& Digit(unsigned d) {
        digits_.push_back(static_cast<std::uint8_t>(d & 0xF));
        return *this;
    }
    // An n-digit field, most significant digit first.
    PicBuilder& Field(unsigned value, unsigned n) {
        for (unsigned i = n; i > 0; --i) Digit((value >> (4 * (i - 1))) & 0xF);
        return *this;
    }
    PicBuilder& Move(unsigned x, unsigned y) { return Digit(PIC_OP_MOVE).Field(x, 4).Field(y, 4); }
    PicBuilder& Scale(unsigned sx, unsigned sy) { return Digit(PIC_OP_SCALE).Field(sx, 4).Field(sy, 4); }
    PicBuilder& Line(unsigned x, unsigned y) { return Digit(PIC_OP_LINE).Field(x, 4).Field(y, 4); }
    PicBuilder& Rotate(unsigned a) { return Digit(PIC_OP_ROTATE).Field(a, 4); }
    PicBuilder& Sub(unsigned i) { return Digit(PIC_OP_SUB_PICTURE).Digit(i); }
    PicBuilder& End() { return Digit(PIC_OP_END); }
    PicBuilder& Font(unsigned f) { return Digit(PIC_OP_FONT).Field(f, 2); }
    PicBuilder& Reset() { return Digit(PIC_OP_RESET); }
    PicBuilder& Colour(unsigned d) { return Digit(PIC_OP_COLOUR).Digit(d); }
    PicBuilder& CharSize(unsigned w, unsigned h) { return Digit(PIC_OP_CHARACTER_SIZE).Field(w, 4).Field(h, 4); }
    // Opcode 3 (edge 0) or 13 (edge 1): each polygon a list of points.
    PicBuilder& Polygons(bool edged, const std::vector<std::vector<std::pair<unsigned, unsigned>>>& polygons) {
        Digit(edged ? PIC_OP_EDGED_POLYGON : PIC_OP_POLYGON).Digit(static_cast<unsigned>(polygons.size() - 1));
        for (const auto& poly : polygons) {
            Field(static_cast<unsigned>(poly.size() - 1), 2);
            for (const auto& p : poly) Field(p.first, 4).Field(p.second, 4);
        }
        return *this;
    }
    // Opcode 8: the operand starts at the next byte; when the opcode is a
    // high digit, its byte's low digit is `filler`.
    PicBuilder& Text(unsigned rotation, unsigned alignment, const std::string& text, unsigned filler = 0) {
        Digit(PIC_OP_TEXT);
        if (digits_.size() % 2 != 0) Digit(filler);
        Digit(rotation).Digit(alignment);
        for (unsigned char c : text) Field(c, 2);
        return Field(0, 2);
    }
    // Pads to a byte boundary with the given digit.
    PicBuilder& AlignToByte(unsigned filler = 10) {
        if (digits_.size() % 2 != 0) Digit(filler);
        return *this;
    }
    // A polygons instruction over picture-data bytes 0-37 whose points hold
    // the sub-picture table (bytes 6-37); patch entries with SetTableEntry.
    // It draws one 9-point polygon: (0,0), then the table's words.
    PicBuilder& ReserveTable() {
        Digit(PIC_OP_POLYGON).Digit(0).Field(8, 2);
        for (int i = 0; i < 9; ++i) Field(0, 4).Field(0, 4);
        return *this;
    }
    void SetTableEntry(unsigned i, unsigned byteOffset) { patches_.push_back({6 + 2 * i, byteOffset}); }
    std::size_t DigitCount() const { return digits_.size(); }
    // Picture-data byte at which the next digit goes (rounded up).
    unsigned ByteOffset() const { return static_cast<unsigned>((digits_.size() + 1) / 2); }

    // The picture data; an odd digit count is padded with digit `pad`.
    std::vector<std::uint8_t> Data(unsigned pad = 10) const {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < digits_.size(); i += 2) {
            unsigned hi = digits_[i];
            unsigned lo = i + 1 < digits_.size() ? digits_[i + 1] : (pad & 0xF);
            bytes.push_back(static_cast<std::uint8_t>((hi << 4) | lo));
        }
        for (const auto& patch : patches_) {
            if (patch.first + 1 < bytes.size()) {
                bytes[patch.first] = static_cast<std::uint8_t>(patch.second & 0xFF);
                bytes[patch.first + 1] = static_cast<std::uint8_t>((patch.second >> 8) & 0xFF);
            }
        }
        return bytes;
    }
    // The whole file: signature, then the picture data.
    std::vector<std::uint8_t> File(unsigned pad = 10) const {
        std::vector<std::uint8_t> file = PicSignatureBytes();
        std::vector<std::uint8_t> data = Data(pad);
        file.insert(file.end(), data.begin(), data.end());
        return file;
    }

private:
    std::vector<std::uint8_t> digits_;
    std::vector<std::pair<unsigned, unsigned>> patches_;
};

}  // namespace picf::testing
