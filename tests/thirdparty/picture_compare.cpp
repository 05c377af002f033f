/*
 * Turns picture files into coarse ink measurements that can be compared although the pictures
 * differ in size. ReadPicture picks a reader by extension, and each reader fills the same Image.
 * InkCoverage then finds the background, gives every inked pixel a kind, and counts kinds per grid
 * cell inside the ink's box. CoverageDistance reduces two such vectors to one number. The two
 * readers written here load the whole file first and check its length before they index pixel
 * data.
 */
#include "tests/thirdparty/picture_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>

namespace picf::testing {

namespace {

// The length test must come first: with a shorter text the unsigned subtraction would wrap and
// compare would throw.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::uint8_t> FileBytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector, which both readers refuse by their size
    // checks.
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The next number of a pixmap header at `at`, past white space and comments.
bool HeaderNumber(const std::vector<std::uint8_t>& b, std::size_t& at, long& value) {
    while (at < b.size() && (std::isspace(b[at]) != 0 || b[at] == '#')) {
        // The comment skip stops on the newline itself, which the outer loop then takes as white
        // space.
        if (b[at] == '#') {
            while (at < b.size() && b[at] != '\n') ++at;
        } else {
            ++at;
        }
    }
    if (at >= b.size() || std::isdigit(b[at]) == 0) return false;
    // Digits are taken only while the value is below 100000, so it ends at 999999 at most and
    // cannot overflow a 32-bit long.
    value = 0;
    while (at < b.size() && std::isdigit(b[at]) != 0 && value < 100000) value = value * 10 + (b[at++] - '0');
    return true;
}

bool ReadPixmap(const std::string& path, Image& image) {
    const std::vector<std::uint8_t> b = FileBytes(path);
    if (b.size() < 2 || b[0] != 'P' || b[1] != '6') return false;
    std::size_t at = 2;
    long width = 0, height = 0, most = 0;
    if (!HeaderNumber(b, at, width) || !HeaderNumber(b, at, height) || !HeaderNumber(b, at, most) || most != 255) {
        return false;
    }
    // Exactly one byte separates the header from the pixels. Skipping all white space here would
    // swallow a first sample that happens to be 10 or 32.
    ++at;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (width <= 0 || height <= 0 || b.size() < at + 3 * count) return false;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i) image.pixels[i] = {b[at + 3 * i], b[at + 3 * i + 1], b[at + 3 * i + 2]};
    return true;
}

// Big-endian, so bytes 0, 0, 3, 0 give 768. The caller must have checked that four bytes exist at
// `at`.
std::uint32_t Big32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

// An uncompressed 8-bit Sun raster with an RGB colour map, rows padded to
// 16 bits.
bool ReadSunRaster(const std::string& path, Image& image) {
    const std::vector<std::uint8_t> b = FileBytes(path);
    if (b.size() < 32 || Big32(b, 0) != 0x59A66A95u) return false;
    const std::uint32_t width = Big32(b, 4), height = Big32(b, 8), depth = Big32(b, 12), type = Big32(b, 20),
                        mapType = Big32(b, 24), mapLength = Big32(b, 28);
    // A map of 768 bytes is three runs of 256, so no index byte can reach past it. The size limits
    // keep the products below small.
    if (depth != 8 || type > 1 || mapType != 1 || mapLength != 768 || width == 0 || height == 0 || width > 20000 ||
        height > 20000) {
        return false;
    }
    // Rounds up to an even count: a width of 5 takes 6 bytes a row, a width of 6 stays 6.
    const std::size_t row = (width + 1) / 2 * 2;
    const std::size_t data = 32 + mapLength;
    if (b.size() < data + row * height) return false;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t index = b[data + y * row + x];
            // The map holds all reds, then all greens, then all blues: index 10 reads bytes 42,
            // 298 and 554.
            image.pixels[y * width + x] = {b[32 + index], b[32 + 256 + index], b[32 + 512 + index]};
        }
    }
    return true;
}

int Difference(const Rgb& a, const Rgb& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The kind of an ink colour: 0 for grey and black, 1 to 6 for the hue
// sectors of red, yellow, green, cyan, blue and magenta.
int KindOf(const Rgb& c) {
    const int most = std::max({c.r, c.g, c.b});
    const int least = std::min({c.r, c.g, c.b});
    // Besides sorting out greys, this keeps the divisor below from being zero.
    if (most - least < 64) return 0;
    double hue = 0;
    // Hue runs from 0 to 6 with red at 0, green at 2 and blue at 4. Adding 6 before the remainder
    // brings reds that lean to blue, which come out negative, into that range.
    if (most == c.r)
        hue = std::fmod(static_cast<double>(c.g - c.b) / (most - least) + 6, 6);
    else if (most == c.g)
        hue = static_cast<double>(c.b - c.r) / (most - least) + 2;
    else
        hue = static_cast<double>(c.r - c.g) / (most - least) + 4;
    // The half step centres each sector on its pure colour. For (255, 0, 40) the hue is 5.84,
    // which becomes 6.34, wraps to 0.34 and gives 1, red.
    return 1 + static_cast<int>(std::fmod(hue + 0.5, 6));
}

// Needs at least one pixel, since the result of max_element is dereferenced; InkCoverage checks
// that first. On a tie the smallest packed colour wins, as the map is ordered and max_element
// keeps the first.
Rgb MostCommon(const Image& image) {
    std::map<std::uint32_t, std::size_t> counts;
    for (const Rgb& p : image.pixels) ++counts[(std::uint32_t{p.r} << 16) | (std::uint32_t{p.g} << 8) | p.b];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return {static_cast<std::uint8_t>(most->first >> 16), static_cast<std::uint8_t>(most->first >> 8),
            static_cast<std::uint8_t>(most->first)};
}

}  // namespace

bool ReadPicture(const std::string& path, Image& image) {
    if (EndsWith(path, ".png")) return ReadPng(path, image);
    if (EndsWith(path, ".ppm")) return ReadPixmap(path, image);
    if (EndsWith(path, ".ras")) return ReadSunRaster(path, image);
    return false;
}

std::vector<double> InkCoverage(const Image& image, int cells) {
    if (image.pixels.empty() || cells <= 0) return {};
    const Rgb background = MostCommon(image);
    const std::size_t width = static_cast<std::size_t>(image.width);
    std::vector<int> kind(image.pixels.size(), -1);  // -1: no ink
    // The box starts inside out so that the first ink pixel sets all four sides. `right` stays -1
    // only when no pixel is ink.
    int left = image.width, right = -1, top = image.height, bottom = -1;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgb& p = image.At(x, y);
            // 85 is a third of 255; a difference of exactly 85 still counts as background.
            if (Difference(p, background) <= 85) continue;
            kind[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] = KindOf(p);
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return {};
    const auto cellCount = static_cast<std::size_t>(cells * cells);
    std::vector<double> inked(cellCount * kInkKinds, 0.0);
    std::vector<double> all(cellCount, 0.0);
    // Both ends belong to the box, hence the 1. Being doubles, these make the cell divisions below
    // fractional until the cast.
    const double w = right - left + 1, h = bottom - top + 1;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            // In a box 10 wide with 6 cells, offset 9 gives 5.4 and so cell 5. A box narrower than
            // the grid leaves gaps: 3 wide fills only cells 0, 2 and 4.
            const int cx = std::min(cells - 1, static_cast<int>((x - left) * cells / w));
            const int cy = std::min(cells - 1, static_cast<int>((y - top) * cells / h));
            const auto cell = static_cast<std::size_t>(cy * cells + cx);
            all[cell] += 1;
            const int k = kind[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
            if (k >= 0) inked[cell * kInkKinds + static_cast<std::size_t>(k)] += 1;
        }
    }
    // Cells that no pixel fell into get 0 instead of a division by zero. Index 16 is kind 2 of
    // cell 2.
    for (std::size_t i = 0; i < inked.size(); ++i)
        inked[i] = all[i / kInkKinds] > 0 ? inked[i] / all[i / kInkKinds] : 0;
    return inked;
}

double CoverageDistance(const std::vector<double>& a, const std::vector<double>& b) {
    // Two empty coverages also give 1, so pictures without ink do not pass as a match.
    if (a.empty() || a.size() != b.size()) return 1;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::fabs(a[i] - b[i]);
    // Divides by cells, not by values: one cell all red against one all blue gives 2, so the
    // result can exceed 1.
    return sum / static_cast<double>(a.size() / kInkKinds);
}

}  // namespace picf::testing
