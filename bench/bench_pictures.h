// The pictures the benchmarks measure, made the same way in every program.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "testkit/pic_builder.h"

namespace picf::bench {

// About 60 KiB of picture data (59,765 bytes): 56 polygons of 256 points
// with a text after each, laid out so that the metafile (62,666 bytes)
// stays within one metafile record.
inline std::vector<std::uint8_t> LargePicture() {
    picf::testing::PicBuilder pic;
    pic.CharSize(80, 120);
    for (unsigned i = 0; i < 56; ++i) {
        std::vector<std::pair<unsigned, unsigned>> points;
        for (unsigned k = 0; k < 256; ++k) points.push_back({(i * 37 + k * 11) % 3200, (i * 53 + k * 7) % 2311});
        pic.Colour(i % 7).Polygons(i % 2 == 1, {points});
        pic.Move(100 + i * 50, 200 + i * 30)
            .Text(i % 4, 1 + i % 4, "Label " + std::to_string(i) + " of the benchmark picture");
    }
    return pic.End().File();
}

// A small deterministic sequence for the drawings below.
struct Sequence {
    unsigned state;
    unsigned Next(unsigned range) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % range;
    }
};

// A drawing of lines, polygons of 4 to 64 points, texts and colours, most
// of it in fifteen sub-pictures, each called once under a scale and a turn
// of its own, after a frame and a few shapes the main stream draws as
// they stand. `seed` varies the shapes. Every digit the conversion reads
// is read once, as in a picture without repeats; the metafile (about
// 20 KB) stays well within one metafile record.
inline std::vector<std::uint8_t> DrawingPicture(unsigned seed) {
    constexpr unsigned kParts = 15;
    picf::testing::PicBuilder b;
    Sequence r{seed};
    auto shapes = [&b, &r](unsigned polygons, unsigned width, unsigned height) {
        for (unsigned p = 0; p < polygons; ++p) {
            std::vector<std::pair<unsigned, unsigned>> points;
            const unsigned n = 4 + r.Next(61);
            for (unsigned k = 0; k < n; ++k) points.push_back({r.Next(width), r.Next(height)});
            b.Colour(r.Next(7)).Polygons(p % 2 == 1, {points});
            b.Move(r.Next(width), r.Next(height))
                .Line(r.Next(width), r.Next(height))
                .Line(r.Next(width), r.Next(height));
        }
    };
    b.ReserveTable();
    b.CharSize(40, 60).Colour(1).Move(50, 50).Line(3150, 50).Line(3150, 2260).Line(50, 2260).Line(50, 50);
    b.Move(1600, 2200).Text(0, 4, "Drawing " + std::to_string(seed));
    shapes(4, 3200, 2311);
    for (unsigned i = 0; i < kParts; ++i) {
        b.Reset().Scale(0x0080 + r.Next(0x0100), 0x0080 + r.Next(0x0100)).Rotate(r.Next(65536));
        b.Move(200 + r.Next(2800), 200 + r.Next(1900)).Sub(i);
    }
    b.End();
    for (unsigned i = 0; i < kParts; ++i) {
        b.AlignToByte();
        b.SetTableEntry(i, b.ByteOffset());
        shapes(6, 800, 600);
        b.Font(r.Next(2)).Move(r.Next(800), r.Next(600));
        b.Text(r.Next(4), 1 + r.Next(8), "Part " + std::to_string(seed * 100 + i)).End();
    }
    return b.File();
}

}  // namespace picf::bench
