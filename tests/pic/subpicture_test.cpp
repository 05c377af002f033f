// Sub-pictures: the table at the start of the picture data, the pending
// transform, each level's own stream and current point, and the bounds on
// depth and on the work a picture can fan out into.
#include <gtest/gtest.h>

#include "tests/support/core_support.h"
#include "testkit/fault_host.h"

namespace picf::testing {
namespace {

// A picture with the sub-picture table reserved at its start.
class SubPictures {
public:
    SubPictures() { pic.ReserveTable(); }
    // Starts sub-picture i at the next byte of the picture data.
    PicBuilder& Start(unsigned i) {
        pic.AlignToByte();
        pic.SetTableEntry(i, pic.ByteOffset());
        return pic;
    }
    // Pads with do-nothing digits up to the given digit position.
    PicBuilder& PadTo(std::size_t digit) {
        EXPECT_LE(pic.DigitCount(), digit);
        while (pic.DigitCount() < digit) pic.Digit(10);
        return pic;
    }
    PicBuilder pic;
};

// The body without the table's polygon (INTERIOR STYLE, EDGE VISIBILITY,
// POLYGON with 9 points: 48 bytes).
Bytes BodyAfterTable(const Bytes& metafile) {
    Bytes body = Body(metafile);
    if (body.size() < 48) {
        ADD_FAILURE() << "no table polygon in " << Hex(body);
        return {};
    }
    EXPECT_EQ(Hex(Bytes(body.begin(), body.begin() + 12)), "52 C2 00 01 53 C2 00 00 40 FF 00 24");
    return Bytes(body.begin() + 48, body.end());
}

struct SubCase {
    const char* what;
    SubPictures picture;
    Bytes body;
};

std::vector<SubCase> TransformCases() {
    std::vector<SubCase> cases;
    {
        SubCase c{"scale then two calls: both scaled", {}, {}};
        c.picture.pic.Scale(0x200, 0x300).Sub(0).Sub(0).End();
        c.picture.Start(0).Line(10, 10).End();
        c.body = Cgm().Polyline(0, 0, 20, 30).Polyline(0, 0, 20, 30).bytes();
        cases.push_back(std::move(c));
    }
    {
        SubCase c{"scale, reset, call: not scaled", {}, {}};
        c.picture.pic.Scale(0x200, 0x300).Reset().Sub(0).End();
        c.picture.Start(0).Line(10, 10).End();
        c.body = Cgm().Polyline(0, 0, 10, 10).bytes();
        cases.push_back(std::move(c));
    }
    {
        SubCase c{"nesting: the parent's matrix first, then the pending one", {}, {}};
        c.picture.pic.Scale(0x300, 0x300).Sub(0).End();
        c.picture.Start(0).Scale(0x200, 0x100).Sub(1).Line(1, 1).End();
        c.picture.Start(1).Line(10, 10).End();
        c.body = Cgm().Polyline(0, 0, 60, 30).Polyline(0, 0, 3, 3).bytes();
        cases.push_back(std::move(c));
    }
    {
        SubCase c{"a call leaves the parent's pending scale for the next call", {}, {}};
        c.picture.pic.Scale(0x200, 0x200).Sub(0).Sub(1).End();
        c.picture.Start(0).Scale(0x400, 0x400).End();
        c.picture.Start(1).Line(1, 1).End();
        c.body = Cgm().Polyline(0, 0, 2, 2).bytes();
        cases.push_back(std::move(c));
    }
    {
        SubCase c{"the parent goes on from its own current point", {}, {}};
        c.picture.pic.Move(100, 100).Sub(0).Line(200, 200).End();
        c.picture.Start(0).Move(5, 5).Line(7, 7).End();
        c.body = Cgm().Polyline(5, 5, 7, 7).Polyline(100, 100, 200, 200).bytes();
        cases.push_back(std::move(c));
    }
    {
        SubCase c{"a sub-picture starts at 0,0", {}, {}};
        c.picture.pic.Move(100, 100).Sub(0).End();
        c.picture.Start(0).Line(7, 7).End();
        c.body = Cgm().Polyline(0, 0, 7, 7).bytes();
        cases.push_back(std::move(c));
    }
    {
        SubCase c{"character size is written unscaled", {}, {}};
        c.picture.pic.Scale(0x200, 0x200).Sub(0).End();
        c.picture.Start(0).CharSize(10, 20).End();
        c.body = Cgm().CharHeight(20).bytes();
        cases.push_back(std::move(c));
    }
    {
        SubCase c{"a scale of zero lands every point on the origin", {}, {}};
        c.picture.pic.Scale(0, 0).Sub(0).End();
        c.picture.Start(0).Line(10, 20).End();
        c.body = Cgm().Polyline(0, 0, 0, 0).bytes();
        cases.push_back(std::move(c));
    }
    {
        SubCase c{"scale then rotate: scaled first", {}, {}};
        c.picture.pic.Scale(0x200, 0x100).Rotate(16384).Sub(0).End();
        c.picture.Start(0).Line(1000, 0).Line(0, 1000).End();
        c.body = Cgm().Polyline(0, 0, 0, 2000).Polyline(0, 2000, -1000, 0).bytes();
        cases.push_back(std::move(c));
    }
    {
        SubCase c{"rotate then scale: rotated first", {}, {}};
        c.picture.pic.Rotate(16384).Scale(0x200, 0x100).Sub(0).End();
        c.picture.Start(0).Line(1000, 0).End();
        c.body = Cgm().Polyline(0, 0, 0, 1000).bytes();
        cases.push_back(std::move(c));
    }
    {
        SubCase c{"a colour written by a sub-picture stays in force", {}, {}};
        c.picture.pic.Sub(0).Line(1, 1).End();
        c.picture.Start(0).Colour(3).End();
        c.body = Cgm().Colour(4).Polyline(0, 0, 1, 1).bytes();
        cases.push_back(std::move(c));
    }
    {
        SubCase c{"a sub-picture may lie inside the main picture's code", {}, {}};
        c.picture.pic.Sub(0).Digit(10);
        c.picture.Start(0).Line(3, 4).End();  // the main picture runs it too, and ends there
        c.body = Cgm().Polyline(0, 0, 3, 4).Polyline(0, 0, 3, 4).bytes();
        cases.push_back(std::move(c));
    }
    return cases;
}

TEST(DrawSubpicture, TransformsAndCurrentPoints) {
    for (SubCase& c : TransformCases()) {
        Conversion r = Convert(c.picture.pic);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(Hex(BodyAfterTable(r.metafile)), Hex(c.body)) << c.what;
    }
}

// Picture data given byte by byte: a call of sub-picture `index` in byte
// 0, an end instruction in byte 1, the table entries in bytes 6 on.
Bytes RawTablePicture(unsigned index, const std::vector<std::uint16_t>& entries, std::size_t dataLength) {
    Bytes data(dataLength, 0xAA);
    data[0] = static_cast<std::uint8_t>(0x50 | index);
    data[1] = 0x6A;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (6 + 2 * i < data.size()) data[6 + 2 * i] = static_cast<std::uint8_t>(entries[i] & 0xFF);
        if (7 + 2 * i < data.size()) data[7 + 2 * i] = static_cast<std::uint8_t>(entries[i] >> 8);
    }
    Bytes file = PicSignatureBytes();
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

TEST(DrawSubpicture, TableEntriesAndStartsOutsideTheDataAreInvalid) {
    struct Case {
        const char* what;
        Bytes file;
        Status status;
    };
    // Entry 1 (bytes 8-9) points at byte 1, the end instruction.
    const Case cases[] = {
        {"entry inside the data", RawTablePicture(1, {0, 1}, 10), 0},
        {"entry whose bytes lie beyond the data", RawTablePicture(2, {0, 1, 1}, 10), PIC_INVALID_SHOWN},
        {"entry with one byte in the data", RawTablePicture(1, {0, 1}, 9), PIC_INVALID_SHOWN},
        {"table entirely beyond a short picture", RawTablePicture(0, {1}, 4), PIC_INVALID_SHOWN},
        {"start at the last byte of the file",
         [] {
             Bytes f = RawTablePicture(0, {11}, 12);
             f.back() = 0x6A;
             return f;
         }(),
         0},
        {"start at the end of the file", RawTablePicture(0, {12}, 12), PIC_INVALID_SHOWN},
        {"start far beyond the file", RawTablePicture(0, {0xFFFF}, 12), PIC_INVALID_SHOWN},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        FaultHost host;
        Conversion r = RunCheckPicHeader(dir, c.file);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(host.LiveBlocks(), 0u) << c.what;
        EXPECT_EQ(Body(r.metafile), Bytes{}) << c.what;
    }
}

TEST(DrawSubpicture, ASubPictureInALaterChunkReadsFromTheFileAndLeavesTheParentsStream) {
    SubPictures p;
    p.pic.Sub(0);
    p.PadTo(2044).Line(7, 7).End();  // the parent's line runs across the chunk boundary
    ASSERT_LT(p.pic.ByteOffset(), 1500u);
    p.PadTo(3000);
    p.Start(0).Line(3, 3).End();
    Conversion r = Convert(p.pic);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Hex(BodyAfterTable(r.metafile)), Hex(Cgm().Polyline(0, 0, 3, 3).Polyline(0, 0, 7, 7).bytes()));
}

TEST(DrawSubpicture, TheTableComesFromTheFirstChunkWhateverTheBufferHolds) {
    // Sub-picture 0 is hidden in the points of a polygon in the first
    // chunk; the parent calls it from the second chunk.
    SubPictures p;
    p.pic.Digit(3).Digit(0).Field(1, 2);
    p.pic.SetTableEntry(0, p.pic.ByteOffset());
    for (unsigned d : {2u, 0u, 0u, 0u, 5u, 0u, 0u, 0u, 5u, 6u, 10u, 10u, 10u, 10u, 10u, 10u}) p.pic.Digit(d);
    p.PadTo(2100).Sub(0).Line(2, 2).End();
    Conversion r = Convert(p.pic);
    EXPECT_EQ(r.status, 0);
    Cgm expected;
    expected.InteriorSolid().EdgeVisibility(0).Words({0x40FF, 8, 0x2000, 0x5000, 0x56AA, 0xAAAA});
    expected.Polyline(0, 0, 5, 5).Polyline(0, 0, 2, 2);
    EXPECT_EQ(Hex(BodyAfterTable(r.metafile)), Hex(expected.bytes()));
}

TEST(DrawSubpicture, AnInBufferCopyRunsOnIntoTheNextChunk) {
    SubPictures p;
    p.pic.Sub(0).Line(9, 9).End();
    p.PadTo(2040);
    p.Start(0).Line(0x1234, 0x5678).End();  // bytes 1020 to 1024
    Conversion r = Convert(p.pic);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Hex(BodyAfterTable(r.metafile)), Hex(Cgm().Polyline(0, 0, 0x1234, 0x5678).Polyline(0, 0, 9, 9).bytes()));
}

TEST(DrawSubpicture, AnIndexDigitInTheNextChunkIsReadAfterTheCopysBlockIsTaken) {
    for (bool subInSecondChunk : {true, false}) {
        SubPictures p;
        if (!subInSecondChunk) {
            // Sub-picture 0 hides in this polygon's points: 2 0000 0003 6, a
            // line to (0, 3) and the end.
            p.pic.Digit(3).Digit(0).Field(1, 2);
            p.pic.SetTableEntry(0, p.pic.ByteOffset());
            p.pic.Field(0x2000, 4).Field(0x0000, 4).Field(0x36AA, 4).Field(0xAAAA, 4);
        }
        p.PadTo(2047).Sub(0).Line(8, 8).End();  // opcode 5 ends the first chunk, its index starts the second
        if (subInSecondChunk) {
            p.Start(0).Line(3, 3).End();
        }
        ScratchDir dir;
        FaultHost host;
        Conversion r = RunCheckPicHeader(dir, p.pic.File());
        EXPECT_EQ(r.status, 0);
        Cgm expected;
        if (subInSecondChunk) {
            expected.Polyline(0, 0, 3, 3);
        } else {
            expected.InteriorSolid()
                .EdgeVisibility(0)
                .Words({0x40FF, 8, 0x2000, 0, 0x36AA, 0xAAAA})
                .Polyline(0, 0, 0, 3);
        }
        expected.Polyline(0, 0, 8, 8);
        EXPECT_EQ(Hex(BodyAfterTable(r.metafile)), Hex(expected.bytes())) << (subInSecondChunk ? "second" : "first");
        // The copy's block is allocated before the read that loads the index's chunk.
        std::vector<Op> order;
        for (const Call& c : host.Calls())
            if ((c.op == Op::MemAlloc && c.tag == TAG_CONTEXT) || (c.op == Op::FileRead && c.size != 17))
                order.push_back(c.op);
        ASSERT_GE(order.size(), 4u);
        EXPECT_EQ(order[0], Op::MemAlloc);  // the conversion's context
        EXPECT_EQ(order[1], Op::FileRead);  // the first chunk
        EXPECT_EQ(order[2], Op::MemAlloc);  // the copy
        EXPECT_EQ(order[3], Op::FileRead);  // the second chunk, for the index
    }
}

TEST(DrawSubpicture, TextInsideASubPictureReadsItsOwnOperand) {
    SubPictures p;
    p.pic.Sub(0).Line(9, 9).End();
    p.Start(0).Move(100, 200).Text(0, 2, "AB").Line(1, 1).Digit(10).Text(0, 4, "C").End();
    Conversion r = Convert(p.pic);
    EXPECT_EQ(r.status, 0);
    Cgm expected;
    expected.Alignment(2, 1, 0, 0).Orientation(0, 1, 1, 0).Text(100, 200, "AB");
    expected.Polyline(100, 200, 1, 1);
    expected.Alignment(2, 5, 0, 0).Orientation(0, 1, 1, 0).Text(1, 1, "C");
    expected.Polyline(0, 0, 9, 9);
    EXPECT_EQ(Hex(BodyAfterTable(r.metafile)), Hex(expected.bytes()));
}

TEST(DrawSubpicture, ACallAfterTextStillFindsTheTable) {
    SubPictures p;
    p.pic.Text(0, 7, "HI").Sub(0).Text(0, 8, "J").End();
    p.Start(0).Line(4, 4).End();
    Conversion r = Convert(p.pic);
    EXPECT_EQ(r.status, 0);
    Cgm expected;
    expected.Alignment(1, 5, 0, 0).Orientation(0, 1, 1, 0).Text(0, 0, "HI");
    expected.Polyline(0, 0, 4, 4);
    expected.Alignment(3, 5, 0, 0).Orientation(0, 1, 1, 0).Text(0, 0, "J");
    EXPECT_EQ(Hex(BodyAfterTable(r.metafile)), Hex(expected.bytes()));
}

TEST(DrawSubpicture, SixteenLevelsRunAndASeventeenthIsInvalid) {
    for (bool tooDeep : {false, true}) {
        SubPictures p;
        p.pic.Sub(0).End();
        for (unsigned i = 0; i < 15; ++i) p.Start(i).Sub(i + 1).End();
        if (tooDeep) {
            p.Start(15).Sub(0).End();
        } else {
            p.Start(15).Line(1, 1).End();
        }
        ScratchDir dir;
        FaultHost host;
        Conversion r = RunCheckPicHeader(dir, p.pic.File());
        EXPECT_EQ(r.status, tooDeep ? PIC_INVALID_SHOWN : 0) << (tooDeep ? "17 levels" : "16 levels");
        EXPECT_EQ(host.LiveBlocks(), 0u);
        std::uint32_t contexts = 0;
        for (const Call& c : host.Calls())
            if (c.op == Op::MemAlloc && c.tag == TAG_CONTEXT) ++contexts;
        if (!tooDeep) {
            EXPECT_EQ(contexts, 1u + 16u);  // the conversion's own and one per level
            EXPECT_EQ(Hex(BodyAfterTable(r.metafile)), Hex(Cgm().Polyline(0, 0, 1, 1).bytes()));
        }
    }
}

TEST(DrawSubpicture, ASubPictureCallingItselfEnds) {
    SubPictures p;
    p.pic.Sub(0).End();
    p.Start(0).Line(1, 1).Sub(0).End();
    ScratchDir dir;
    FaultHost host;
    Conversion r = RunCheckPicHeader(dir, p.pic.File());
    EXPECT_EQ(r.status, PIC_INVALID_SHOWN);
    EXPECT_EQ(host.LiveBlocks(), 0u);
    Cgm lines;
    for (int i = 0; i < 16; ++i) lines.Polyline(0, 0, 1, 1);
    EXPECT_EQ(Hex(BodyAfterTable(r.metafile)), Hex(lines.bytes()));
}

// A picture whose sub-pictures execute 4,194,303 + `ends` instructions:
// sub-picture 1 is 1023 instructions (1022 that do nothing, then the end),
// sub-picture 0 calls it 64 times, sub-picture 2 is only an end. The main
// picture calls 0 63 times, 1 64 times and 2 `ends` times:
// 63 x (64 x 1024 + 1) + 64 x 1023 + ends.
PicBuilder FanOut(unsigned ends) {
    SubPictures p;
    for (int i = 0; i < 63; ++i) p.pic.Sub(0);
    for (int i = 0; i < 64; ++i) p.pic.Sub(1);
    for (unsigned i = 0; i < ends; ++i) p.pic.Sub(2);
    p.pic.Line(1, 1).End();
    PicBuilder& zero = p.Start(0);
    for (int i = 0; i < 64; ++i) zero.Sub(1);
    zero.End();
    PicBuilder& one = p.Start(1);
    for (int i = 0; i < 1022; ++i) one.Digit(10);
    one.End();
    p.Start(2).End();
    EXPECT_LE(p.pic.ByteOffset(), 1024u);
    return p.pic;
}

TEST(DrawSubpicture, AtMost4194304InstructionsRunInsideSubPictures) {
    Conversion atBound = Convert(FanOut(1));
    EXPECT_EQ(atBound.status, 0);
    EXPECT_EQ(Hex(BodyAfterTable(atBound.metafile)), Hex(Cgm().Polyline(0, 0, 1, 1).bytes()));

    ScratchDir dir;
    FaultHost host;
    Conversion pastBound = RunCheckPicHeader(dir, FanOut(2).File());
    EXPECT_EQ(pastBound.status, PIC_INVALID_SHOWN);
    EXPECT_EQ(host.LiveBlocks(), 0u);
    EXPECT_EQ(BodyAfterTable(pastBound.metafile), Bytes{});  // the main picture's line never came
}

TEST(DrawSubpicture, APictureThatFansOutEndsQuickly) {
    // Each level calls the next 15 times: 15^15 calls if nothing stopped it.
    SubPictures p;
    p.pic.Sub(0).End();
    for (unsigned i = 0; i < 15; ++i) {
        PicBuilder& level = p.Start(i);
        for (int k = 0; k < 15; ++k) level.Sub(i + 1);
        level.End();
    }
    p.Start(15).End();
    Conversion r = Convert(p.pic);
    EXPECT_EQ(r.status, PIC_INVALID_SHOWN);
}

}  // namespace
}  // namespace picf::testing

namespace picf::testing {
namespace {

// The words of the elements of a metafile body: for each element its
// header's class and id and its parameter words.
struct BodyElement {
    std::uint16_t classAndId;
    std::vector<std::uint16_t> words;
};

std::vector<BodyElement> ElementsOf(const Bytes& body) {
    std::vector<BodyElement> elements;
    std::size_t at = 0;
    auto word = [&body](std::size_t i) { return static_cast<std::uint16_t>((body[i] << 8) | body[i + 1]); };
    while (at + 2 <= body.size()) {
        const std::uint16_t header = word(at);
        at += 2;
        std::size_t length = header & 0x1F;
        if (length == 31) {
            length = word(at) & 0x7FFF;
            at += 2;
        }
        BodyElement e{static_cast<std::uint16_t>(header & 0xFFE0), {}};
        for (std::size_t i = 0; i + 1 < length; i += 2) e.words.push_back(word(at + i));
        at += length + (length % 2);
        elements.push_back(std::move(e));
    }
    return elements;
}

// The points of a polygon come out as the same points drawn one by one
// as lines: from either digit of a byte, plain, under a scale and a turn,
// and under six nested scales of 256, past which the larger coordinates
// are rounded by the host; across chunks of the picture and blocks of the
// metafile.
TEST(DrawPolygons, PointsComeOutAsTheSamePointsDrawnOneByOne) {
    constexpr unsigned kPolygons = 6;
    constexpr unsigned kPoints = 256;
    struct Transform {
        const char* name;
        bool turned;
        unsigned nestedScales;  // sub-pictures, each scaling the next by 0xFFFF / 256
    };
    const Transform transforms[] = {{"plain", false, 0}, {"turned", true, 0}, {"six scales of 256", false, 6}};
    for (bool odd : {false, true}) {
        for (const Transform& transform : transforms) {
            SCOPED_TRACE(std::string(odd ? "from a low digit, " : "from a high digit, ") + transform.name);
            std::vector<std::vector<std::pair<unsigned, unsigned>>> polygons;
            for (unsigned p = 0; p < kPolygons; ++p) {
                std::vector<std::pair<unsigned, unsigned>> points;
                for (unsigned k = 0; k < kPoints; ++k) {
                    const unsigned h = (p * kPoints + k) * 2654435761u;
                    points.push_back({(h >> 16) & 0xFFFF, (h >> 3) & 0xFFFF});
                }
                polygons.push_back(points);
            }
            PicBuilder b;
            b.ReserveTable();
            if (transform.turned) b.Scale(0x0155, 0x00C0).Rotate(20000);
            if (transform.nestedScales > 0) b.Scale(0xFFFF, 0xFFFF);
            b.Sub(0).End();
            for (unsigned level = 1; level < transform.nestedScales; ++level) {
                b.AlignToByte();
                b.SetTableEntry(level - 1, b.ByteOffset());
                b.Scale(0xFFFF, 0xFFFF).Sub(level).End();
            }
            const unsigned drawing = transform.nestedScales > 0 ? transform.nestedScales - 1 : 0;
            b.AlignToByte();
            b.SetTableEntry(drawing, b.ByteOffset());
            for (const auto& points : polygons) {
                if (odd) b.Digit(10);
                b.Polygons(false, {points});
                b.Move(points[0].first, points[0].second);
                for (unsigned k = 1; k < kPoints; ++k) b.Line(points[k].first, points[k].second);
            }
            b.End();
            Conversion r = Convert(b);
            ASSERT_EQ(r.status, 0u);
            // The polygons after the table's own, and each polygon's 255
            // lines: the first one's start, then every end.
            std::vector<std::uint16_t> drawn;
            std::vector<std::uint16_t> lines;
            unsigned polygonsSeen = 0;
            unsigned linesSeen = 0;
            for (const BodyElement& e : ElementsOf(Body(r.metafile))) {
                if (e.classAndId == (CGM_POLYGON & 0xFFE0) && polygonsSeen++ > 0)
                    drawn.insert(drawn.end(), e.words.begin(), e.words.end());
                if (e.classAndId != (CGM_POLYLINE & 0xFFE0) || e.words.size() != 4) continue;
                if (linesSeen++ % (kPoints - 1) == 0) lines.insert(lines.end(), e.words.begin(), e.words.begin() + 2);
                lines.insert(lines.end(), e.words.begin() + 2, e.words.end());
            }
            ASSERT_EQ(drawn.size(), 2u * kPolygons * kPoints);
            EXPECT_TRUE(drawn == lines);
        }
    }
}

}  // namespace
}  // namespace picf::testing
