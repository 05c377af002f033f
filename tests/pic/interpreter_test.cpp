// The interpreter: the signature check, every opcode's elements, polygons,
// the ends of the stream and the size bound of the temporary metafile.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/core_support.h"
#include "testkit/fault_host.h"

namespace picf::testing {
namespace {

// With nothing drawn, the metafile is the 386-byte prologue followed directly by the 4-byte
// epilogue, which gives 390. Other tests build on this frame size, so a change to either part also
// changes the sizes they expect.
TEST(CheckPicHeader, EndOnlyPictureGivesThe390ByteMetafile) {
    Conversion c = Convert(PicBuilder().End());
    ASSERT_EQ(c.status, 0);
    ASSERT_TRUE(c.created);
    ASSERT_EQ(c.metafile.size(), 390u);
    EXPECT_EQ(Hex(c.metafile.data(), 20), "00 2D 0C 54 45 4D 50 4D 45 54 41 2E 47 4D 46 00 10 22 00 01");
    EXPECT_EQ(Body(c.metafile), Bytes{});
}

// A wrong signature and a short one fail differently. A file long enough to compare, or an empty
// one, gives PIC_INVALID_SHOWN, while 1 or 16 bytes end in the host's read error because the
// signature is 17 bytes long. In each case the failure must come before the output file is
// created.
TEST(CheckPicHeader, RejectsBadSignaturesWithoutAConversion) {
    struct Case {
        const char* what;
        Bytes file;
        Status status;
    };
    Bytes firstWrong = PicBuilder().End().File();
    firstWrong[0] = 0x02;
    Bytes lastWrong = PicBuilder().End().File();
    // Index 16 is the last signature byte, so this case fails only if the comparison covers the
    // full length.
    lastWrong[16] = 0x07;
    const Case cases[] = {
        {"empty file", {}, PIC_INVALID_SHOWN},
        {"first byte differs", firstWrong, PIC_INVALID_SHOWN},
        {"last signature byte differs", lastWrong, PIC_INVALID_SHOWN},
        {"1 byte", Bytes(1, 0x01), PIC_HOST_READ_PAST_END},
        {"16 bytes", Bytes(PicSignatureBytes().begin(), PicSignatureBytes().end() - 1), PIC_HOST_READ_PAST_END},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        // A new host for each case keeps the call counts and live blocks of one case out of the
        // next.
        FaultHost host;
        Conversion r = RunCheckPicHeader(dir, c.file);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_FALSE(r.created) << c.what;
        EXPECT_EQ(host.CountOf(Op::FileCreate), 0u) << c.what;
        // Other allocations are allowed here, so the loop looks for the context's tag instead of
        // expecting no MemAlloc at all.
        for (const Call& call : host.Calls())
            EXPECT_FALSE(call.op == Op::MemAlloc && call.tag == TAG_CONTEXT) << c.what << ": a context was allocated";
        EXPECT_EQ(host.LiveBlocks(), 0u) << c.what;
    }
}

// An empty file is refused before the first read or allocation. That is why it reports an invalid
// picture and not the read error that a 1-byte file gets.
TEST(CheckPicHeader, EmptyFileReadsAndAllocatesNothing) {
    ScratchDir dir;
    FaultHost host;
    Conversion r = RunCheckPicHeader(dir, {});
    EXPECT_EQ(r.status, PIC_INVALID_SHOWN);
    EXPECT_EQ(host.CountOf(Op::MemAlloc), 0u);
    EXPECT_EQ(host.CountOf(Op::FileRead), 0u);
}

struct OpcodeCase {
    const char* what;
    PicBuilder pic;  // without the end instruction
    Bytes body;
};

// Returns the bytes by value, so they outlive the temporary Cgm they were built in.
Bytes B(const Cgm& c) { return c.bytes(); }

// Each row pairs one picture with the exact bytes expected between prologue and epilogue. A
// polygon of several points is expected as the word 0x40FF, then the byte count of its
// coordinates, then the coordinates: three points of two 2-byte words give 12. Colours and fonts
// are written one higher than they are read, so colour 6 becomes index 7, and values outside the
// range become index 1.
std::vector<OpcodeCase> OpcodeCases() {
    return {
        {"move writes nothing", PicBuilder().Move(100, 200), {}},
        {"a first line starts at 0,0", PicBuilder().Line(100, 200), B(Cgm().Polyline(0, 0, 100, 200))},
        {"line after move", PicBuilder().Move(10, 20).Line(30, 40), B(Cgm().Polyline(10, 20, 30, 40))},
        {"lines chain through the current point", PicBuilder().Line(1, 2).Line(3, 4),
         B(Cgm().Polyline(0, 0, 1, 2).Polyline(1, 2, 3, 4))},
        {"coordinates are 4-digit and unsigned", PicBuilder().Move(0xFFF6, 0x8000).Line(0, 0),
         B(Cgm().Polyline(0xFFF6, 0x8000, 0, 0))},
        {"scale writes nothing", PicBuilder().Scale(0x200, 0x200).Line(5, 5), B(Cgm().Polyline(0, 0, 5, 5))},
        {"rotate writes nothing", PicBuilder().Rotate(0x4000).Line(5, 5), B(Cgm().Polyline(0, 0, 5, 5))},
        {"reset writes nothing", PicBuilder().Reset(), {}},
        {"opcodes 10, 14 and 15 take only their digit", PicBuilder().Digit(10).Digit(14).Digit(15).Line(1, 1),
         B(Cgm().Polyline(0, 0, 1, 1))},
        {"polygons: one polygon of one point", PicBuilder().Polygons(false, {{{7, 9}}}),
         B(Cgm().InteriorSolid().EdgeVisibility(0).PolygonHeader(1).Words({7, 9}))},
        {"edged polygons", PicBuilder().Polygons(true, {{{1, 2}, {3, 4}, {5, 6}}, {{8, 9}}}),
         B(Cgm()
               .InteriorSolid()
               .EdgeVisibility(1)
               .Words({0x40FF, 12, 1, 2, 3, 4, 5, 6})
               .EdgeVisibility(1)
               .PolygonHeader(1)
               .Words({8, 9}))},
        {"polygons leave the current point", PicBuilder().Move(3, 3).Polygons(false, {{{9, 9}}}).Line(4, 4),
         B(Cgm().InteriorSolid().EdgeVisibility(0).PolygonHeader(1).Words({9, 9}).Polyline(3, 3, 4, 4))},
        {"colour 0", PicBuilder().Colour(0), B(Cgm().Colour(1))},
        {"colour 6", PicBuilder().Colour(6), B(Cgm().Colour(7))},
        {"colour 7 falls back to index 1", PicBuilder().Colour(7), B(Cgm().Colour(1))},
        {"colour 15 falls back to index 1", PicBuilder().Colour(15), B(Cgm().Colour(1))},
        {"font 0", PicBuilder().Font(0), B(Cgm().FontIndex(1))},
        {"font 1", PicBuilder().Font(1), B(Cgm().FontIndex(2))},
        {"font 2 falls back to index 1", PicBuilder().Font(2), B(Cgm().FontIndex(1))},
        {"font FF falls back to index 1", PicBuilder().Font(0xFF), B(Cgm().FontIndex(1))},
        {"character size writes the height as read", PicBuilder().CharSize(0x64, 0xC8), B(Cgm().CharHeight(0xC8))},
        {"character size FFFF", PicBuilder().CharSize(1, 0xFFFF), B(Cgm().CharHeight(0xFFFF))},
    };
}

TEST(RunPicture, EveryOpcodeWritesItsElements) {
    // The reference is not const because End() is called on the stored builder to finish the
    // picture. The temporary vector stays alive for the whole loop.
    for (OpcodeCase& c : OpcodeCases()) {
        Conversion r = Convert(c.pic.End());
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(Hex(Body(r.metafile)), Hex(c.body)) << c.what;
    }
}

TEST(RunPicture, OperandsMayStartOnEitherNibble) {
    // The same line after an odd and after an even number of digits.
    Conversion odd = Convert(PicBuilder().Digit(10).Line(0x1234, 0x5678).End());
    // Digit(10) is an instruction without operands, so it only shifts what follows by one nibble.
    // With one of them the line's opcode is the second digit, with two it is the third, and its
    // operands move to the other half of the byte.
    Conversion even = Convert(PicBuilder().Digit(10).Digit(10).Line(0x1234, 0x5678).End());
    EXPECT_EQ(Hex(Body(odd.metafile)), Hex(Cgm().Polyline(0, 0, 0x1234, 0x5678).bytes()));
    EXPECT_EQ(Hex(Body(even.metafile)), Hex(Body(odd.metafile)));
}

// Font 1 is looked up through map[1], and byte 1 of the record found there decides whether the
// font counts as configured. The index written follows the font, not the record: records 1, 5 and
// 19 all give index 2. An entry outside the table must give index 1 without a record being read.
TEST(RunPicture, FontTestUsesTheFontTableThroughTheMap) {
    struct Case {
        const char* what;
        std::uint32_t map1;
        bool record1Configured;
        unsigned font;
        std::int32_t index;
    };
    const Case cases[] = {
        {"configured", 1, true, 1, 2},
        {"not configured", 1, false, 1, 1},
        {"mapped to another configured record", 5, true, 1, 2},
        {"map entry 19, the last record", 19, true, 1, 2},
        {"map entry 20 is past the table", 20, true, 1, 1},
        {"map entry far past the table", 0xFFFFFFFFu, true, 1, 1},
        {"font 2 ignores the map", 1, true, 2, 1},
    };
    for (const Case& c : cases) {
        Fonts fonts;
        // Record 1 starts out unconfigured, so the cases mapped to records 5 and 19 pass only if
        // the map is really followed.
        fonts.table[1].bytes[1] = 0;
        fonts.map[1] = c.map1;
        // The bound check keeps the test itself from writing outside fonts.table when the map
        // entry is 20 or 0xFFFFFFFF.
        if (c.record1Configured && c.map1 < FONT_TABLE_SIZE) fonts.table[c.map1].bytes[1] = 1;
        Conversion r = Convert(PicBuilder().Font(c.font).End(), fonts);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(Hex(Body(r.metafile)), Hex(Cgm().FontIndex(c.index).bytes())) << c.what;
    }
}

TEST(DrawPolygons, SixteenPolygonsOf256PointsEachHaveTheirOwnEdgeVisibility) {
    std::vector<std::vector<std::pair<unsigned, unsigned>>> polygons(16);
    Cgm expected;
    expected.InteriorSolid();
    for (unsigned p = 0; p < 16; ++p) {
        // The interior style is expected once per instruction, but the edge visibility again
        // before every polygon. 256 points of 4 bytes make the 1024.
        expected.EdgeVisibility(1).Words({0x40FF, 1024});
        for (unsigned i = 0; i < 256; ++i) {
            // The x values run from 0 to 4095 without repeating, so a point that is lost, doubled
            // or out of order changes the body.
            polygons[p].push_back({p * 256 + i, 0xFFFF - i});
            expected.Words({static_cast<std::int32_t>(p * 256 + i), static_cast<std::int32_t>(0xFFFF - i)});
        }
    }
    PicBuilder pic;
    pic.Polygons(true, polygons).End();
    // 16 x 256 points of 8 digits are already 32768, which equals 2048 x 16. The opcode and the
    // counts push the total above it.
    ASSERT_GT(pic.DigitCount(), 2048u * 16);  // runs across many chunks
    Conversion r = Convert(pic);
    ASSERT_EQ(r.status, 0);
    Bytes body = Body(r.metafile);
    ASSERT_EQ(body.size(), expected.bytes().size());
    // Compared as one truth value, so a mismatch does not print some 16 KB of bytes.
    EXPECT_TRUE(body == expected.bytes());
}

TEST(RunPicture, DigitsAfterTheEndAreNeverRead) {
    PicBuilder pic;
    // If these digits were read, the cut operand would turn the status into PIC_INVALID_SHOWN.
    pic.Line(1, 1).End().Digit(2).Digit(1);  // an incomplete line after the end
    Conversion r = Convert(pic);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Hex(Body(r.metafile)), Hex(Cgm().Polyline(0, 0, 1, 1).bytes()));
}

// What was drawn before the data ran out stays in the metafile, so every case checks the partial
// body as well as the status.
TEST(RunPicture, DataEndingWithoutTheEndInstructionIsInvalid) {
    struct Case {
        const char* what;
        Bytes file;
        Bytes body;
    };
    Bytes inField = PicBuilder().Line(1, 1).File();
    inField.push_back(0x21);  // a line whose point is cut short
    inField.push_back(0x23);
    Bytes cutPolygon = PicBuilder().Polygons(false, {{{1, 1}, {2, 2}}}).File();
    // The cut takes the end of the second point. The header has already announced 8 bytes by then,
    // but only the first point follows it, because a point is written only once both its
    // coordinates have been read.
    cutPolygon.resize(cutPolygon.size() - 2);
    const Case cases[] = {
        {"no picture data", PicBuilder().File(), {}},
        {"at an instruction boundary", PicBuilder().Line(1, 1).Digit(10).File(), B(Cgm().Polyline(0, 0, 1, 1))},
        {"inside an operand", inField, B(Cgm().Polyline(0, 0, 1, 1))},
        {"inside a polygon", cutPolygon, B(Cgm().InteriorSolid().EdgeVisibility(0).Words({0x40FF, 8, 1, 1}))},
    };
    for (const Case& c : cases) {
        Conversion r = Convert(c.file);
        EXPECT_EQ(r.status, PIC_INVALID_SHOWN) << c.what;
        ASSERT_TRUE(r.created) << c.what;
        EXPECT_EQ(Hex(Body(r.metafile)), Hex(c.body)) << c.what;  // still framed by the epilogue
    }
}

TEST(ConvertPicture, TextBeforeAnyCharacterSizeUsesThePrologueHeight) {
    // Alignment 1 moves the text down by half the character height.
    Conversion r = Convert(PicBuilder().Move(100, 1000).Text(0, 1, "A").End());
    ASSERT_EQ(r.status, 0);
    Cgm expected;
    // The height in force is 1231, and half of it in whole numbers is 615, so the text's y goes
    // from 1000 to 385.
    expected.Alignment(1, 6, 0, -1231).Orientation(0, 1, 1, 0).Text(100, 1000 - 615, "A");
    EXPECT_EQ(Hex(Body(r.metafile)), Hex(expected.bytes()));
}

// Pictures whose metafiles come out at a chosen size: three polygon
// instructions of 16 x 256 points, then lines and fonts to fill up.
PicBuilder PictureOfMetafileSize(std::uint32_t size, Cgm* expectedBody) {
    const std::uint32_t frame = 390;
    // 4 bytes of interior style, then for each polygon 4 of edge visibility, 4 of header and
    // length, and 1024 of points: 16516 in all.
    const std::uint32_t bigPolygons = 4 + 16 * (8 + 1024);
    std::uint32_t rest = size - frame - 3 * bigPolygons;
    // Fonts add 4 bytes each, so they cannot make up a remainder of 2, but one 10-byte line can.
    // For 65516 the rest is 15578, which takes one line and 3892 fonts; for 65518 it is 15580,
    // which takes 3895 fonts and no line.
    std::uint32_t lines = (rest % 4 == 0) ? 0 : 1;
    rest -= 10 * lines;
    EXPECT_EQ(rest % 4, 0u);
    PicBuilder pic;
    std::vector<std::vector<std::pair<unsigned, unsigned>>> polygons(
        16, std::vector<std::pair<unsigned, unsigned>>(256, {3, 5}));
    for (int i = 0; i < 3; ++i) {
        pic.Polygons(false, polygons);
        expectedBody->InteriorSolid();
        for (int p = 0; p < 16; ++p) {
            expectedBody->EdgeVisibility(0).Words({0x40FF, 1024});
            for (int k = 0; k < 256; ++k) expectedBody->Words({3, 5});
        }
    }
    for (std::uint32_t i = 0; i < lines; ++i) {
        pic.Line(1, 1);
        expectedBody->Polyline(0, 0, 1, 1);
    }
    for (std::uint32_t i = 0; i < rest / 4; ++i) {
        pic.Font(0);
        expectedBody->FontIndex(1);
    }
    return pic.End();
}

// The metafile is made of 2-byte words, so 65516 is the largest size that can occur within the
// limit of 65517.
TEST(ConvertPicture, AMetafileOfUpTo65517BytesIsWrittenWhole) {
    Cgm body;
    Conversion r = Convert(PictureOfMetafileSize(65516, &body));
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.metafile.size(), 65516u);
    EXPECT_TRUE(Body(r.metafile) == body.bytes());
}

TEST(ConvertPicture, ALargerMetafileIsCutAtTheLimitAndReportedTooLarge) {
    Cgm body;
    PicBuilder pic = PictureOfMetafileSize(65518, &body);
    // The metafile as it would be without a limit. The output must be its beginning, short of just
    // the last word, so even the first half of the epilogue is still there.
    Bytes expected = ExpectedPrologue();
    expected.insert(expected.end(), body.bytes().begin(), body.bytes().end());
    expected.insert(expected.end(), kEpilogue.begin(), kEpilogue.end());
    ASSERT_EQ(expected.size(), 65518u);

    ScratchDir dir;
    FaultHost host;
    Conversion r = RunCheckPicHeader(dir, pic.File());
    EXPECT_EQ(r.status, PIC_HOST_METAFILE_TOO_LARGE);
    ASSERT_EQ(r.metafile.size(), 65516u);  // the last whole word that fits
    EXPECT_TRUE(std::equal(r.metafile.begin(), r.metafile.end(), expected.begin()));
    // Nothing past the limit ever went to the host.
    std::uint64_t written = 0;
    for (const Call& c : host.Calls())
        if (c.op == Op::FileWrite) written += c.size;
    EXPECT_EQ(written, 65516u);
}

TEST(ConvertPicture, AFarLargerMetafileStillRunsToTheEnd) {
    // About 200 KiB of metafile; the picture's own failure wins over the size.
    std::vector<std::vector<std::pair<unsigned, unsigned>>> polygons(
        16, std::vector<std::pair<unsigned, unsigned>>(256, {1, 2}));
    // Both pictures draw 12 x 16516 = 198192 bytes. The second has no end instruction, which shows
    // only if reading goes on long after the limit has been passed.
    PicBuilder ok;
    PicBuilder bad;
    for (int i = 0; i < 12; ++i) {
        ok.Polygons(true, polygons);
        bad.Polygons(true, polygons);
    }
    ok.End();
    bad.Digit(10);
    Conversion tooLarge = Convert(ok);
    EXPECT_EQ(tooLarge.status, PIC_HOST_METAFILE_TOO_LARGE);
    EXPECT_LE(tooLarge.metafile.size(), 65517u);
    Conversion invalid = Convert(bad);
    EXPECT_EQ(invalid.status, PIC_INVALID_SHOWN);
    EXPECT_LE(invalid.metafile.size(), 65517u);
}

// Past the limit the rest of the picture is read and checked, not drawn:
// the status is the picture's own failure where it has one further on,
// else the size's, and no text after the limit reaches the host's
// translation. Sub-picture 15, a 64-point polygon called 300 times,
// carries the metafile past the limit (about 80 KB); then the case's main
// stream and sub-pictures, and its tail at the end of the data.
TEST(ConvertPicture, PastTheLimitTheRestIsCheckedNotDrawn) {
    struct Case {
        const char* name;
        void (*rest)(PicBuilder&);
        void (*tail)(PicBuilder&);
        Status status;
    };
    // The lambdas capture nothing, so they convert to the plain function pointers held in Case.
    auto noTail = [](PicBuilder&) {};
    // Sub-picture 14 at the end of the data: its instructions, then nothing.
    auto callTail = [](PicBuilder& b) { b.Sub(14).End(); };
    const Case cases[] = {
        {"every kind of instruction",
         [](PicBuilder& b) {
             b.Colour(2).Font(1).CharSize(30, 40).Move(5, 5).Line(9, 9).Digit(10).Text(0, 1, "after the limit");
             // Sub-picture 0 is called once under scale and rotation and once after the reset.
             b.Scale(0x0200, 0x0100).Rotate(3000).Sub(0).Reset().Sub(0).End();
             b.AlignToByte();
             // Table entries are byte offsets, so the stream is aligned before the offset is
             // taken, and the entry is set just before the sub-picture's own instructions are
             // added.
             b.SetTableEntry(0, b.ByteOffset());
             b.Colour(3).Text(1, 2, "in the sub-picture").Polygons(false, {{{1, 2}, {3, 4}, {5, 6}}}).End();
         },
         noTail, PIC_HOST_METAFILE_TOO_LARGE},
        {"a sub-picture that calls itself",
         [](PicBuilder& b) {
             // The recursion must end with a failure status even though none of its levels draws
             // anything any more.
             b.Sub(1).End();
             b.AlignToByte();
             b.SetTableEntry(1, b.ByteOffset());
             b.Text(0, 1, "again").Sub(1).End();
         },
         noTail, PIC_INVALID_SHOWN},
        {"the data end inside a polygon", callTail,
         [](PicBuilder& b) { b.Digit(PIC_OP_POLYGON).Digit(0).Field(3, 2).Field(1, 4).Field(2, 4); },
         PIC_INVALID_SHOWN},
        {"a text without its terminator", callTail,
         [](PicBuilder& b) {
             // After the alignment these two digits fill one byte, so the characters start on a
             // byte boundary. No terminator follows them.
             b.Digit(PIC_OP_TEXT).AlignToByte(0).Digit(0).Digit(1);
             for (char c : std::string("no end")) b.Field(static_cast<unsigned char>(c), 2);
         },
         PIC_INVALID_SHOWN},
        {"no end instruction", callTail, [](PicBuilder& b) { b.Move(1, 1).Line(2, 2); }, PIC_INVALID_SHOWN},
    };
    std::vector<std::pair<unsigned, unsigned>> points;
    for (unsigned i = 0; i < 64; ++i) points.push_back({i * 7, i * 3});
    for (const Case& c : cases) {
        PicBuilder b;
        b.ReserveTable();
        // Each call writes 4 + 8 + 64 x 4 = 268 bytes. After 243 calls the metafile stands at 386
        // + 65124 = 65510, so call 244 crosses the limit and everything in the case's own stream
        // comes after it.
        for (int i = 0; i < 300; ++i) b.Sub(15);
        c.rest(b);
        b.AlignToByte();
        b.SetTableEntry(15, b.ByteOffset());
        b.Polygons(true, {points}).End();
        b.AlignToByte();
        b.SetTableEntry(14, b.ByteOffset());
        // The tail has to be the last thing in the file, because its cases depend on the data
        // running out inside sub-picture 14.
        c.tail(b);
        ScratchDir dir;
        FaultHost host;
        Conversion r = RunCheckPicHeader(dir, b.File());
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_LE(r.metafile.size(), 65517u) << c.name;
        // No text comes before the limit in any case, so a single translation call is enough to
        // show that a later one was drawn.
        std::uint32_t translations = 0;
        for (const Call& call : host.Calls())
            if (call.op == Op::CharsetFlags || call.op == Op::TableRequest) ++translations;
        EXPECT_EQ(translations, 0u) << c.name << ": a text past the limit was drawn";
    }
}

// The metafile reaches the host a block at a time: 386 prologue bytes and
// 10-byte lines fill the first block three words into line 780, so its
// fourth word hands the block over.
TEST(ConvertPicture, AFailingMetafileWriteEndsTheConversionAtTheNextInstruction) {
    PicBuilder pic;
    for (unsigned i = 0; i < 900; ++i) pic.Line(i, 2 * i);
    ScratchDir dir;
    FaultHost host;
    host.FailNthOf(Op::FileWrite, 1, PIC_HOST_WRITE_FAILED);
    Conversion r = RunCheckPicHeader(dir, pic.End().File());
    EXPECT_EQ(r.status, PIC_HOST_WRITE_FAILED);
    ASSERT_TRUE(r.created);
    // The failed block is gone; the rest of line 780 and the epilogue follow,
    // and no later line.
    Cgm tail;
    tail.Words({780, 1560}).Words({0x00A0, 0x0040});
    EXPECT_EQ(Hex(r.metafile), Hex(tail.bytes()));
    // One write is the block that failed, the other the 8 bytes left at the end.
    EXPECT_EQ(host.CountOf(Op::FileWrite), 2u);
}

TEST(ConvertPicture, AFailingMetafileWriteInsideASubPictureEndsEveryLevel) {
    PicBuilder pic;
    pic.ReserveTable();
    // The parent has a line of its own after the call, which would appear if the failure stopped
    // only the sub-picture.
    pic.Sub(0).Line(9, 9).End();
    pic.AlignToByte();
    pic.SetTableEntry(0, pic.ByteOffset());
    for (unsigned i = 0; i < 900; ++i) pic.Line(i, 5);
    pic.End();
    ScratchDir dir;
    FaultHost host;
    host.FailNthOf(Op::FileWrite, 1, PIC_HOST_WRITE_FAILED);
    Conversion r = RunCheckPicHeader(dir, pic.File());
    EXPECT_EQ(r.status, PIC_HOST_WRITE_FAILED);
    EXPECT_EQ(host.LiveBlocks(), 0u);
    // What follows the failed block is the end of one sub-picture line and
    // the epilogue: no parent line (9,9), no further line of the sub-picture.
    ASSERT_GE(r.metafile.size(), 4u);
    // A further line would add 10 bytes to the 4 left of the cut line and the 4 of the epilogue,
    // giving 18 and breaking this bound.
    EXPECT_LE(r.metafile.size(), 8u + 4u);
    EXPECT_EQ(Hex(Bytes(r.metafile.end() - 4, r.metafile.end())), "00 A0 00 40");
    EXPECT_EQ(host.CountOf(Op::FileWrite), 2u);
}

}  // namespace
}  // namespace picf::testing
