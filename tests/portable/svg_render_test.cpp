// The SVG preview, read as text: what it draws for the elements the filter
// writes, in either form of the metafile.
#include <gtest/gtest.h>

#include "cgm/cgm_portable.h"
#include "cgm/svg_render.h"
#include "tests/portable/chart_picture.h"
#include "tests/portable/portable_support.h"

namespace picf::testing {
namespace {

// EXPECT is used since ASSERT cannot return from a function with a result. After a failure the
// caller still gets a string, possibly empty.
std::string Svg(const PicBuilder& pic, const SvgOptions& options = SvgOptions()) {
    Bytes exact = ExactMetafile(pic);
    EXPECT_FALSE(exact.empty());
    SvgResult svg = RenderSvg(exact, options);
    EXPECT_TRUE(svg.ok) << svg.error;
    return svg.svg;
}

bool Has(const std::string& svg, const std::string& part) { return svg.find(part) != std::string::npos; }

TEST(SvgPreview, ViewBoxIsTheVdcExtentWithYUp) {
    PicBuilder pic;
    std::string svg = Svg(pic.End());
    // The height follows from the extent: 960 x 2311 / 3200 = 693.3, written as 693. The group
    // below negates y, so the picture occupies -2311 to 0 and the view box has to start at -2311.
    EXPECT_TRUE(Has(svg, "width=\"960\" height=\"693\" viewBox=\"0 -2311 3200 2311\"")) << svg;
    EXPECT_TRUE(Has(svg, "<rect x=\"0\" y=\"-2311\" width=\"3200\" height=\"2311\" fill=\"#ffffff\"/>"));
    EXPECT_TRUE(Has(svg, "<g transform=\"matrix(1 0 0 -1 0 0)\""));
}

TEST(SvgPreview, LinesAndPolygonsInPaletteColours) {
    PicBuilder pic;
    pic.Line(100, 200);  // initial line colour 7
    pic.Colour(1).Move(10, 20).Line(300, 400);
    pic.Colour(2).Polygons(false, {{{0, 0}, {50, 0}, {50, 60}}});
    pic.Colour(3).Polygons(true, {{{5, 5}, {6, 7}, {8, 9}, {1, 2}}});
    std::string svg = Svg(pic.End());
    // Colour(n) shows as palette entry n + 1: Colour(1) gives p[2], Colour(2) p[3] and Colour(3)
    // p[4]. The first line comes before any Colour and uses entry 7.
    const Palette& p = DefaultPalette();
    // One preview pixel of 3200 / 960 VDC is the finest line.
    EXPECT_TRUE(Has(svg, "<polyline points=\"0,0 100,200\" fill=\"none\" stroke=\"" + RgbHex(p[7]) +
                             "\" stroke-width=\"3.333\"/>"))
        << svg;
    EXPECT_TRUE(Has(svg, "<polyline points=\"10,20 300,400\" fill=\"none\" stroke=\"" + RgbHex(p[2]) + "\""));
    EXPECT_TRUE(Has(svg, "<polygon points=\"0,0 50,0 50,60\" fill=\"" + RgbHex(p[3]) + "\" stroke=\"none\"/>"));
    // Edges in the default edge colour, index 1.
    EXPECT_TRUE(Has(svg, "<polygon points=\"5,5 6,7 8,9 1,2\" fill=\"" + RgbHex(p[4]) + "\" stroke=\"" +
                             RgbHex(p[1]) + "\""));
}

struct RotationCase {
    unsigned r;
    const char* matrix;
};

// The first pair of matrix numbers is the base vector and the second is the up vector negated. For
// r 1, base (0, 1) and up (-1, 0) give 0 1 1 0. The negation undoes the y flip of the surrounding
// group, which would otherwise mirror the letters.
TEST(SvgPreview, TextFollowsCharacterOrientation) {
    const RotationCase cases[] = {
        {0, "matrix(1 0 0 -1 500 600)"},   // upright
        {1, "matrix(0 1 1 0 500 600)"},    // upward
        {2, "matrix(-1 0 0 1 500 600)"},   // upside down
        {3, "matrix(0 -1 -1 0 500 600)"},  // downward
    };
    for (const RotationCase& c : cases) {
        PicBuilder pic;
        // Code 7 leaves the text position unchanged, so 500 600 appears in each matrix. The font
        // size is 144 / 0.72 = 200.
        pic.CharSize(100, 144).Move(500, 600).Text(c.r, 7, "Rot");
        std::string svg = Svg(pic.End());
        EXPECT_TRUE(Has(svg, "<text transform=\"" + std::string(c.matrix) + "\"")) << "r " << c.r << "\n" << svg;
        EXPECT_TRUE(Has(svg, "font-size=\"200\"")) << "cap height 144 is 0.72 of the font size";
        EXPECT_TRUE(Has(svg, ">Rot</text>"));
    }
}

// Baseline and position are kept as text because they are compared with the SVG as written, to
// three decimals.
struct AlignCase {
    unsigned code;
    const char* anchor;
    const char* baseline;  // the baseline's offset below the alignment point
    const char* at;        // where the text stands, after the position change
};

TEST(SvgPreview, TextAlignmentCodes) {
    // charHeight 120: font size 166.667, top 0.8 and bottom -0.2 of it.
    const AlignCase cases[] = {
        {1, "start", "-33.333", "100 140"},  // continuous -120 kept to the bottom
        {2, "middle", "133.333", "100 200"},
        {3, "end", "133.333", "100 140"},    // continuous 1: the top
        {4, "middle", "-33.333", "100 200"},
        {7, "start", "-33.333", "100 200"},
        {8, "end", "-33.333", "100 200"},
    };
    // The font size is 120 / 0.72 = 166.667. Text hung from its top has its baseline 0.8 x 166.667
    // = 133.333 below the point, and text standing on its bottom has it 0.2 x 166.667 = 33.333
    // above, hence the minus sign.
    for (const AlignCase& c : cases) {
        PicBuilder pic;
        pic.CharSize(80, 120).Move(100, 200).Text(0, c.code, "Al");
        std::string svg = Svg(pic.End());
        // The attributes are matched as one unbroken run, so a change in their order or spacing in
        // the renderer breaks this test too.
        std::string expected = "matrix(1 0 0 -1 " + std::string(c.at) + ")\" y=\"" + c.baseline +
                               "\" font-family=\"sans-serif\" data-font-index=\"1\" font-size=\"166.667\" text-anchor=\"" +
                               c.anchor + "\"";
        EXPECT_TRUE(Has(svg, expected)) << "code " << c.code << "\n" << svg;
    }
}

TEST(SvgPreview, FontIndexColourAndCharacters) {
    PicBuilder pic;
    // Font(n) selects font index n + 1, so Font(0) gives index 1. The string holds three
    // characters that must be escaped in XML.
    pic.Colour(4).Font(1).Text(0, 7, "a<b&c\"d").Font(0).Text(0, 7, std::string("\x84\xE1", 2));
    std::string svg = Svg(pic.End());
    EXPECT_TRUE(Has(svg, "font-family=\"serif\" data-font-index=\"2\"")) << svg;
    EXPECT_TRUE(Has(svg, "fill=\"" + RgbHex(DefaultPalette()[5]) + "\" xml:space=\"preserve\">a&lt;b&amp;c&quot;d</text>"));
    // Code page 437: a-umlaut and sharp s.
    EXPECT_TRUE(Has(svg, "data-font-index=\"1\"")) << svg;
    EXPECT_TRUE(Has(svg, ">\xC3\xA4\xC3\x9F</text>")) << svg;
}

// At 300 characters the first text is past the 254 that a one-byte count can give, so the reader
// has to handle longer strings in both forms. The second text adds a rotation.
TEST(SvgPreview, BothFormsOfAMetafileLookTheSame) {
    PicBuilder longText;
    longText.CharSize(30, 60).Move(10, 1000).Text(0, 7, std::string(300, 'q')).Text(1, 3, "side").End();
    for (const PicBuilder& pic : {ChartPicture(), longText}) {
        Bytes exact = ExactMetafile(pic);
        // The portable file carries the palette given here. It has to be the one that RenderSvg
        // uses by default, or the two previews would differ in colour.
        PortableResult portable = MakePortableCgm(exact, DefaultPalette());
        ASSERT_TRUE(portable.ok);
        SvgResult a = RenderSvg(exact);
        SvgResult b = RenderSvg(portable.metafile);
        ASSERT_TRUE(a.ok && b.ok);
        EXPECT_EQ(a.svg, b.svg);
    }
    // The long text is one string in the preview.
    std::string svg = RenderSvg(ExactMetafile(longText)).svg;
    EXPECT_TRUE(Has(svg, ">" + std::string(300, 'q') + "</text>"));
}

TEST(SvgPreview, PaletteAndTheFilesOwnColourTable) {
    PicBuilder pic;
    pic.Colour(1).Line(10, 10).End();
    Bytes exact = ExactMetafile(pic);
    SvgOptions options;
    // Entry 0 is the background and entry 2 is what Colour(1) draws with. Distinct values for each
    // show which palette was used.
    options.palette[0] = {1, 2, 3};
    options.palette[2] = {4, 5, 6};
    SvgResult fromPalette = RenderSvg(exact, options);
    ASSERT_TRUE(fromPalette.ok);
    EXPECT_TRUE(Has(fromPalette.svg, "fill=\"#010203\"/>"));
    EXPECT_TRUE(Has(fromPalette.svg, "stroke=\"#040506\""));
    // A portable file carries its colours: they win over the options.
    Palette own = DefaultPalette();
    own[0] = {7, 8, 9};
    own[2] = {10, 11, 12};
    PortableResult portable = MakePortableCgm(exact, own);
    ASSERT_TRUE(portable.ok);
    SvgResult fromFile = RenderSvg(portable.metafile, options);
    ASSERT_TRUE(fromFile.ok);
    EXPECT_TRUE(Has(fromFile.svg, "fill=\"#070809\"/>"));
    EXPECT_TRUE(Has(fromFile.svg, "stroke=\"#0a0b0c\""));
}

TEST(SvgPreview, MalformedMetafilesAreRefused) {
    PicBuilder pic;
    pic.Colour(2).Line(10, 10).Polygons(true, {{{1, 1}, {5, 5}, {9, 1}}}).Text(0, 7, "ok").End();
    Bytes exact = ExactMetafile(pic);
    // Every proper prefix is tried, from the empty input to one byte short. That includes cuts
    // between two elements, so a metafile made of whole elements but without its end has to be
    // refused too, with a message.
    for (std::size_t n = 0; n < exact.size(); ++n) {
        SvgResult svg = RenderSvg(exact.data(), n);
        EXPECT_FALSE(svg.ok) << n;
        EXPECT_FALSE(svg.error.empty());
    }
}

}  // namespace
}  // namespace picf::testing
