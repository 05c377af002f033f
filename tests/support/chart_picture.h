// A bar chart as a PIC picture, with upright text only: a title, axis
// labels, four bars in four colours, a legend. The portable-form checks
// open it in the office suite and in the browser and probe its pixels.
#pragma once

#include <array>
#include <string>

#include "testkit/pic_builder.h"

namespace picf::testing {

struct ChartBar {
    unsigned colour;  // PIC colour number: metafile colour index colour + 1
    unsigned left, right, height;
    const char* label;
};

// Bars stand on the x axis at y 400, from x 500 on.
inline constexpr unsigned kChartAxisY = 400;
inline constexpr unsigned kChartAxisX = 400;
inline const std::array<ChartBar, 4> kChartBars = {{
    {1, 550, 850, 900, "North"},     // red
    {2, 1050, 1350, 1400, "South"},  // green
    {3, 1550, 1850, 600, "East"},    // blue
    {6, 2050, 2350, 1200, "West"},   // orange
}};
inline const char* const kChartTitle = "Sales by region";

inline PicBuilder ChartPicture() {
    PicBuilder pic;
    auto rect = [](unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
        return std::vector<std::pair<unsigned, unsigned>>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    };
    // Title, centred above the plot.
    pic.Colour(0).CharSize(50, 110).Move(1600, 2050).Text(0, 4, kChartTitle);
    // Axes in black.
    pic.Move(kChartAxisX, kChartAxisY).Line(2600, kChartAxisY);
    pic.Move(kChartAxisX, kChartAxisY).Line(kChartAxisX, 1950);
    // Value axis: ticks and labels right-aligned left of the axis.
    pic.CharSize(35, 70);
    for (unsigned v = 0; v <= 1500; v += 500) {
        pic.Move(kChartAxisX - 30, kChartAxisY + v).Line(kChartAxisX, kChartAxisY + v);
        pic.Move(kChartAxisX - 50, kChartAxisY + v).Text(0, 8, std::to_string(v / 10));
    }
    pic.Move(kChartAxisX, 1990).Text(0, 7, "Units");
    // Bars, edged ones and plain ones, with their labels under them.
    for (std::size_t i = 0; i < kChartBars.size(); ++i) {
        const ChartBar& bar = kChartBars[i];
        pic.Colour(bar.colour).Polygons(i % 2 == 0, {rect(bar.left, kChartAxisY, bar.right, kChartAxisY + bar.height)});
        pic.Colour(0).Move((bar.left + bar.right) / 2, kChartAxisY - 40).Text(0, 2, bar.label);
    }
    pic.Move(1600, 150).Text(0, 4, "Region");
    // Legend: a swatch and a name per bar.
    for (std::size_t i = 0; i < kChartBars.size(); ++i) {
        const ChartBar& bar = kChartBars[i];
        unsigned y = 1800 - static_cast<unsigned>(i) * 150;
        pic.Colour(bar.colour).Polygons(true, {rect(2700, y, 2800, y + 100)});
        pic.Colour(0).Move(2850, y).Text(0, 7, bar.label);
    }
    pic.End();
    return pic;
}

}  // namespace picf::testing
