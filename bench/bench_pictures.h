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

}  // namespace picf::bench
