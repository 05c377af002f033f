// Helpers of the conversion-core tests: running one conversion over a
// picture in a scratch directory, building expected metafile bytes, and
// showing bytes as hex so that a mismatch reads well.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/default_calls.h"
#include "host/host.h"
#include "pic/interpreter.h"
#include "pic/pic_context.h"
#include "testkit/pic_builder.h"
#include "testkit/test_files.h"

namespace picf::testing {

using Bytes = std::vector<std::uint8_t>;

// "00 2D 0C ..." for messages and comparisons.
std::string Hex(const Bytes& bytes);
std::string Hex(const std::uint8_t* data, std::size_t size);

// Expected metafile bytes, element by element.
class Cgm {
public:
    Cgm& Word(std::int32_t v) {
        auto u = static_cast<std::uint32_t>(v);
        bytes_.push_back(static_cast<std::uint8_t>((u >> 8) & 0xFF));
        bytes_.push_back(static_cast<std::uint8_t>(u & 0xFF));
        return *this;
    }
    Cgm& Words(std::initializer_list<std::int32_t> ws) {
        for (std::int32_t w : ws) Word(w);
        return *this;
    }
    Cgm& Byte(std::uint8_t b) {
        bytes_.push_back(b);
        return *this;
    }
    Cgm& Raw(const Bytes& b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    // A metafile point: x, then the negation of the context's y.
    Cgm& Polyline(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
        return Words({0x4028, x0, y0, x1, y1});
    }
    Cgm& Colour(std::int32_t index) { return Words({0x5082, index, 0x51C2, index, 0x52E2, index}); }
    Cgm& FontIndex(std::int32_t index) { return Words({0x5142, index}); }
    Cgm& CharHeight(std::int32_t h) { return Words({0x51E2, h}); }
    Cgm& InteriorSolid() { return Words({0x52C2, 1}); }
    Cgm& EdgeVisibility(std::int32_t on) { return Words({0x53C2, on}); }
    Cgm& PolygonHeader(std::int32_t points) { return Words({0x40FF, 4 * points}); }
    Cgm& Alignment(std::int32_t h, std::int32_t v, std::int32_t c1, std::int32_t c2) {
        return Words({0x5248, h, v, c1, c2});
    }
    Cgm& Orientation(std::int32_t xu, std::int32_t yu, std::int32_t xb, std::int32_t yb) {
        return Words({0x5208, xu, yu, xb, yb});
    }
    // TEXT with the count-byte string form (m <= 254) or the long form.
    Cgm& Text(std::int32_t x, std::int32_t y, const std::string& s) {
        std::size_t m = s.size();
        bool longForm = m >= 255;
        Words({0x409F, static_cast<std::int32_t>((longForm ? 9 : 7) + m), x, y, 1});
        if (longForm) {
            Byte(255).Word(static_cast<std::int32_t>(m));
        } else {
            Byte(static_cast<std::uint8_t>(m));
        }
        for (char c : s) Byte(static_cast<std::uint8_t>(c));
        if (m % 2 == 0) Byte(0);
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// The prologue as the metafile frame defines it, built from its element
// table (independently of the writer).
Bytes ExpectedPrologue();
inline const Bytes kEpilogue = {0x00, 0xA0, 0x00, 0x40};

// Font preferences with records 0 and 1 configured and the map {0, 1}.
struct Fonts {
    FontPreference table[FONT_TABLE_SIZE] = {};
    std::uint32_t map[FONT_MAP_SIZE] = {0, 1};
    Fonts() {
        table[0].bytes[1] = 1;
        table[1].bytes[1] = 1;
    }
};

struct Conversion {
    Status status = 0;
    bool created = false;  // the temporary metafile was created
    Bytes metafile;        // its bytes, when created
};

// Writes `file` as a PIC file into the current scratch directory (which
// must exist), opens it, runs CheckPicHeader, closes everything and reads
// the temporary metafile back. The metafile is removed afterwards.
Conversion RunCheckPicHeader(const ScratchDir& dir, const Bytes& file, const Fonts& fonts = Fonts());

// The same in a scratch directory of its own.
Conversion Convert(const Bytes& file, const Fonts& fonts = Fonts());
inline Conversion Convert(const PicBuilder& pic, const Fonts& fonts = Fonts()) { return Convert(pic.File(), fonts); }

// The body of a metafile: what lies between the prologue and the epilogue.
// Adds a test failure (and returns what it can) when the frame is wrong.
Bytes Body(const Bytes& metafile);

// A context over in-memory picture data, as a conversion would set it up
// with the whole file in the first chunk, without a file behind it.
PicContext ContextOver(const Bytes& data);

}  // namespace picf::testing
