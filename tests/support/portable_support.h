// Helpers of the portable-form and preview tests: metafiles made by the
// filter itself, a framing walk of metafile bytes that does not share code
// with the decoder, and the external viewers (office suite, browser) with
// the images they produce.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "metafile/cgm_palette.h"
#include "testkit/pic_builder.h"

namespace picf::testing {

using Bytes = std::vector<std::uint8_t>;

// Imports the picture through ImportPICToCD into a fresh rich-text file
// and returns its one metafile, the filter's exact bytes. utf8 turns the
// host's translation of the picture's code page (437 or 850) to UTF-8 on.
// Returns no bytes when the import fails.
Bytes ExactMetafile(const PicBuilder& pic, bool utf8 = false, std::uint16_t codePage = 437);
Bytes ExactMetafileOfFile(const Bytes& picFile, bool utf8 = false, std::uint16_t codePage = 437);

// One element as its bytes frame it.
struct RawElement {
    std::uint32_t offset;
    unsigned elementClass;
    unsigned id;
    bool longForm;
    bool partitioned;  // a long form whose first partition flag is set
    Bytes params;      // of all partitions
};

// Walks the element framing; nullopt when the bytes do not frame whole
// elements.
std::optional<std::vector<RawElement>> WalkElements(const Bytes& metafile);

// An RGB image, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    Rgb At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};
bool ReadPng(const std::string& path, Image& image);
bool ReadPpm(const std::string& path, Image& image);

// Colours within `tolerance` per component.
bool Near(const Rgb& a, const Rgb& b, int tolerance = 40);

// A program on PATH, empty when there is none.
std::string FindProgram(const std::string& name);

// Runs a command through the shell with a time limit, its output into
// `logPath`; returns its exit status (-1 when it could not run or timed out).
int RunCommand(const std::string& command, const std::string& logPath, int timeoutSeconds = 120);

// Headless browser: renders an SVG file to a PNG of the given size.
// Returns an empty string on success, else what went wrong.
std::string BrowserScreenshot(const std::string& browser, const std::string& svgPath, const std::string& pngPath,
                              int width, int height, const std::string& scratch);

// The SVG with the font names a FONT LIST puts ahead of the generic family
// (the portable form names Helvetica, Times and Courier) taken out, so that
// it compares with the SVG of a metafile that names no fonts.
std::string WithoutFontNames(const std::string& svg);

}  // namespace picf::testing
