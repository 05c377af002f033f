// Writes the sample PIC pictures shipped in samples/:
//   chart.pic    a bar chart: title, axes with tick labels drawn by a
//                sub-picture that calls another for the grid, bars as
//                filled polygons in three colours, a legend sub-picture,
//                a badge drawn by a sub-picture at twice its size
//   sales.pic    the same chart with every text upright (its axis title
//                above the axis), for viewers that refuse turned text
//   fan.pic      one petal sub-picture called eight times, each call
//                turned a little further, in changing colours
//   minimal.pic  a picture whose first instruction is the end
// Usage: make_samples DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testkit/pic_builder.h"

namespace {

using picf::testing::PicBuilder;
using Polygon = std::vector<std::pair<unsigned, unsigned>>;

Polygon Rectangle(unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Starts a sub-picture at the next byte and records it in the table.
void BeginSubpicture(PicBuilder& pic, unsigned entry) {
    pic.AlignToByte();
    pic.SetTableEntry(entry, pic.ByteOffset());
}

// The picture data opens with a polygons instruction whose operand holds
// the sub-picture table (data bytes 6-37). Each of its points is a pair of
// table entries, so the charts use only the even entries and leave the odd
// ones 0: every point then lies on the x axis and the polygon has no area.
std::vector<std::uint8_t> Chart(bool turnedAxisTitle) {
    PicBuilder pic;
    pic.ReserveTable();

    // The upright chart sits higher, clear of the bottom edge that some
    // viewers crop when they fit the picture to a wide page.
    const unsigned baseY = turnedAxisTitle ? 400 : 900;
    const unsigned perHundred = turnedAxisTitle ? 300 : 200;
    const unsigned left = 400;
    const unsigned right = 2300;
    const unsigned top = 1900;
    // Units sold per quarter and region; perHundred VDC per 100 units.
    const unsigned sales[4][3] = {{120, 90, 60}, {180, 130, 95}, {240, 150, 170}, {310, 210, 260}};
    const char* regions[3] = {"North", "South", "West"};

    // Title.
    pic.Colour(0).Font(1).CharSize(70, 110).Move(1600, 2130).Text(0, 4, "Quarterly Sales 1989");
    // Axes, grid, ticks and tick labels.
    pic.Sub(0);
    // Bars: one polygons instruction per region, one polygon per quarter.
    for (unsigned region = 0; region < 3; ++region) {
        std::vector<Polygon> bars;
        for (unsigned quarter = 0; quarter < 4; ++quarter) {
            unsigned x0 = left + 100 + quarter * 470 + region * 110;
            unsigned height = sales[quarter][region] * perHundred / 100;
            bars.push_back(Rectangle(x0, baseY, x0 + 100, baseY + height));
        }
        pic.Colour(region + 1).Polygons(true, bars);
    }
    // Quarter labels below the axis and the axis title, turned by 90 degrees.
    pic.Colour(0).Font(0).CharSize(50, 80);
    for (unsigned quarter = 0; quarter < 4; ++quarter) {
        std::string label = "Q" + std::to_string(quarter + 1);
        pic.Move(left + 100 + quarter * 470 + 165, baseY - 30).Text(0, 2, label);
    }
    if (turnedAxisTitle) {
        pic.Move(170, 1150).Text(1, 4, "Units sold");
    } else {
        pic.Move(left, top + 60).Text(0, 7, "Units sold");
    }
    // Legend, then the badge at twice the size it is drawn in.
    pic.Sub(2);
    pic.Scale(512, 512).Sub(4).Reset();
    pic.End();

    // 0: axes, grid (sub-picture 6), ticks and their labels.
    BeginSubpicture(pic, 0);
    pic.Sub(6);
    pic.Colour(0).Move(left, baseY).Line(left, top).Move(left, baseY).Line(right, baseY);
    pic.Font(0).CharSize(40, 60);
    for (unsigned step = 1; step <= 5; ++step) {
        unsigned y = baseY + perHundred * step;
        pic.Move(left - 30, y).Line(left, y);
        pic.Move(left - 45, y - 30).Text(0, 8, std::to_string(100 * step));
    }
    pic.End();

    // 6: horizontal grid lines.
    BeginSubpicture(pic, 6);
    pic.Colour(6);
    for (unsigned step = 1; step <= 5; ++step) {
        unsigned y = baseY + perHundred * step;
        pic.Move(left, y).Line(right, y);
    }
    pic.End();

    // 2: legend: a frame, a swatch and a name per region.
    BeginSubpicture(pic, 2);
    pic.Colour(0).Move(2420, 1420).Line(2900, 1420).Line(2900, 1820).Line(2420, 1820).Line(2420, 1420);
    pic.Font(0).CharSize(45, 70);
    for (unsigned region = 0; region < 3; ++region) {
        unsigned y = 1700 - region * 120;
        pic.Colour(region + 1).Polygons(true, {Rectangle(2460, y, 2540, y + 60)});
        pic.Colour(0).Move(2580, y).Text(0, 7, regions[region]);
    }
    pic.End();

    // 4: a diamond badge, drawn at half size around (1450, 1060).
    BeginSubpicture(pic, 4);
    pic.Colour(4).Polygons(true, {{{1450, 1030}, {1480, 1060}, {1450, 1090}, {1420, 1060}}});
    pic.Colour(5).Polygons(false, {{{1450, 1045}, {1465, 1060}, {1450, 1075}, {1435, 1060}}});
    pic.End();

    return pic.File();
}

std::vector<std::uint8_t> Fan() {
    PicBuilder pic;
    pic.ReserveTable();
    pic.Colour(0).Font(1).CharSize(60, 90).Move(1600, 2150).Text(0, 4, "Fan");
    // Eight calls of the petal, each turned 2048 units (about 11.25 degrees)
    // further: rotations gather in the pending transform until the reset.
    for (unsigned petal = 0; petal < 8; ++petal) {
        pic.Colour(petal % 6 + 1).Sub(0).Rotate(2048);
    }
    pic.End();

    BeginSubpicture(pic, 0);
    pic.Polygons(true, {{{300, 0}, {1400, 150}, {2000, 0}, {1400, 50}}});
    pic.End();
    return pic.File();
}

std::vector<std::uint8_t> Minimal() { return PicBuilder().End().File(); }

bool Write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_samples: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples DIR\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    bool ok = Write(dir / "chart.pic", Chart(true));
    ok = Write(dir / "sales.pic", Chart(false)) && ok;
    ok = Write(dir / "fan.pic", Fan()) && ok;
    ok = Write(dir / "minimal.pic", Minimal()) && ok;
    return ok ? 0 : 1;
}
