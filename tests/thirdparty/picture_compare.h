// Comparing the preview of a producer's metafile with the producer's own
// picture of the same scene, which differ in framing, resolution, anti-
// aliasing and fonts: each picture's ink (pixels unlike its background)
// within the box that bounds it, measured cell by cell on a coarse grid.
#pragma once

#include <string>
#include <vector>

#include "tests/support/portable_support.h"

namespace picf::testing {

// Reads a PNG, a binary portable pixmap (P6, comments allowed) or an 8-bit
// colour-mapped Sun raster, by the path's extension; false when it cannot.
bool ReadPicture(const std::string& path, Image& image);

// The kinds of ink told apart: grey (black among it) and six hues.
inline constexpr std::size_t kInkKinds = 7;

// The share of each cell of a cells x cells grid over the ink's bounding
// box that is ink of each kind, kInkKinds values a cell, row by row from
// the top; the background is the most common colour, ink a pixel whose
// red, green or blue differs from it by more than a third of the range.
// Empty when there is no ink.
std::vector<double> InkCoverage(const Image& image, int cells);

// How far two coverages lie apart: the mean over the cells of the summed
// differences of their kinds (so ink of the wrong colour counts twice),
// 1 when either is empty or they differ in size.
double CoverageDistance(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace picf::testing
