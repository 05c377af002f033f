// Text: the byte-aligned operand, alignment and orientation rows, string
// forms, character-set translation and operands that do not fit.
#include <gtest/gtest.h>

#include <string>

#include "host/default_calls.h"
#include "host/host.h"
#include "host/host_settings.h"
#include "tests/support/core_support.h"
#include "testkit/fault_host.h"

namespace picf::testing {
namespace {

// Turns the default host's translation on for one test.
class TranslationOn {
public:
    // CurrentHostSettings hands out a reference, so both fields are changed in place. Their old
    // values are saved first, and the object has to stay alive across the conversion it is meant
    // for.
    explicit TranslationOn(std::uint16_t codePage) {
        HostSettings& s = CurrentHostSettings();
        encoding_ = s.textEncoding;
        codePage_ = s.picCodePage;
        s.textEncoding = TextEncoding::Utf8;
        s.picCodePage = codePage;
    }
    // Tests that set nothing themselves, such as WithoutTranslationTheBytesPassUnchanged, depend
    // on both fields being put back here.
    ~TranslationOn() {
        CurrentHostSettings().textEncoding = encoding_;
        CurrentHostSettings().picCodePage = codePage_;
    }

private:
    TextEncoding encoding_;
    std::uint16_t codePage_;
};

// Wraps the active host to set the character-set flags and record what the
// text drawing asks of the translation services.
class CharsetProbe {
public:
    explicit CharsetProbe(std::uint16_t flags, bool failRequests = false) {
        // The lambdas below capture nothing and reach the probe through this static pointer, so
        // only one probe may be alive at a time.
        gProbe = this;
        flags_ = flags;
        failRequests_ = failRequests;
        inner_ = &ActiveHostOps();
        // Starting from a copy of the active table lets every operation not replaced below go
        // straight to the host underneath.
        ops_ = *inner_;
        ops_.charsetFlags = [](void*) { return gProbe->flags_; };
        // The selector is recorded before the request can be refused, so a failed request still
        // shows in the list.
        ops_.tableRequest = [](void* self, std::uint16_t selector, HostTable* out) -> Status {
            gProbe->selectors.push_back(selector);
            if (gProbe->failRequests_) return PIC_HOST_NO_TRANSLATION;
            // The default host translates only through selector 0.
            return gProbe->inner_->tableRequest(self, 0, out);
        };
        // The capacity is noted before the call is passed on, because the inner host receives the
        // same pointer and may overwrite the value.
        ops_.translate = [](void* self, const char* src, std::uint32_t n, HostTable t, char* dest, std::uint32_t* inOut,
                            std::uint16_t mode, std::uint32_t z1, std::uint32_t z2) -> Status {
            gProbe->capacities.push_back(*inOut);
            gProbe->modes.push_back(mode);
            return gProbe->inner_->translate(self, src, n, t, dest, inOut, mode, z1, z2);
        };
        // The address of a member is installed here, so the probe must outlive all calls made
        // through the table. This is also why copying is deleted.
        previous_ = InstallHostOps(&ops_);
    }
    ~CharsetProbe() {
        InstallHostOps(previous_ == &DefaultHostOps() ? nullptr : previous_);
        gProbe = nullptr;
    }
    CharsetProbe(const CharsetProbe&) = delete;
    CharsetProbe& operator=(const CharsetProbe&) = delete;

    std::vector<std::uint16_t> selectors;
    std::vector<std::uint32_t> capacities;
    std::vector<std::uint16_t> modes;

private:
    static inline CharsetProbe* gProbe = nullptr;
    std::uint16_t flags_ = 0;
    bool failRequests_ = false;
    const HostOps* inner_ = nullptr;
    const HostOps* previous_ = nullptr;
    HostOps ops_{};
};

TEST(DrawText, TheWorkedExampleWithTheOpcodeOnEitherNibble) {
    // One element stands on each row: alignment, orientation, text, polyline. The low five bits of
    // 409F are 31, which in binary CGM means that the length follows. Here it is 9: six bytes for
    // x, y and the final flag, one for the count and two for the letters. The last 00 pads the odd
    // length to a word.
    const std::string expected =
        "52 48 00 02 00 01 00 00 00 00 "
        "52 08 00 00 00 01 00 01 00 00 "
        "40 9F 00 09 00 64 00 C8 00 01 02 41 42 00 "
        "40 28 00 64 00 C8 00 01 00 01";
    // Move is nine digits: the opcode 8 then falls on a low digit.
    PicBuilder low;
    low.Move(100, 200).Text(0, 2, "AB").Line(1, 1).End();
    // One more digit before it puts it on a high digit, whose low digit
    // (here a line opcode) is never read.
    PicBuilder high;
    high.Move(100, 200).Digit(10).Text(0, 2, "AB", 2).Line(1, 1).End();
    for (PicBuilder* pic : {&low, &high}) {
        Conversion r = Convert(*pic);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(Hex(Body(r.metafile)), expected);
    }
}

// When written is false, the words are ignored and no alignment element is expected.
struct AlignmentCase {
    unsigned b;
    unsigned r;
    std::uint16_t charHeight;
    bool written;
    std::int32_t words[4];
    std::int32_t x, y;  // the words written for the text position
};

// Codes 1 and 3 lower the text by half the character height, rounded down: 200 - 120 / 2 = 140,
// and 121 gives 140 as well. In this table x moves only for code 2 with r 1, while code 4 with the
// same r keeps the position.
TEST(DrawText, EachAlignmentRowAndItsPositionChange) {
    // Current point (100, -200), character width 100, ten characters.
    const AlignmentCase cases[] = {
        {1, 0, 120, true, {1, 6, 0, -120}, 100, 140},
        {2, 0, 120, true, {2, 1, 0, 0}, 100, 200},
        {2, 1, 120, true, {2, 1, 0, 0}, 150, -100},  // 50 right, 300 down
        {3, 0, 120, true, {3, 6, 0, 1}, 100, 140},
        {4, 0, 120, true, {2, 5, 0, 0}, 100, 200},
        {4, 1, 120, true, {2, 5, 0, 0}, 100, 200},
        {7, 0, 120, true, {1, 5, 0, 0}, 100, 200},
        {8, 0, 120, true, {3, 5, 0, 0}, 100, 200},
        {1, 0, 121, true, {1, 6, 0, -121}, 100, 140},  // half of 121 is 60
        {3, 2, 121, true, {3, 6, 0, 1}, 100, 140},
        // Codes without a row: no element, no change of position.
        {0, 0, 120, false, {}, 100, 200},
        {5, 0, 120, false, {}, 100, 200},
        {6, 1, 120, false, {}, 100, 200},
        {9, 0, 120, false, {}, 100, 200},
        {12, 0, 120, false, {}, 100, 200},
        {15, 1, 120, false, {}, 100, 200},
    };
    // Indexed by r for 0 and 1. The else branch in the loop holds the vectors for r 2, the only
    // other value in the table.
    const std::int32_t orientation[2][4] = {{0, 1, 1, 0}, {-1, 0, 0, 1}};
    for (const AlignmentCase& c : cases) {
        PicBuilder pic;
        pic.CharSize(100, c.charHeight).Move(100, 200).Text(c.r, c.b, "ABCDEFGHIJ").End();
        Conversion r = Convert(pic);
        ASSERT_EQ(r.status, 0);
        Cgm expected;
        expected.CharHeight(c.charHeight);
        // A code without a row drops this element alone; the orientation and the text are still
        // expected.
        if (c.written) expected.Alignment(c.words[0], c.words[1], c.words[2], c.words[3]);
        if (c.r < 2) {
            const std::int32_t* o = orientation[c.r];
            expected.Orientation(o[0], o[1], o[2], o[3]);
        } else {
            expected.Orientation(0, -1, -1, 0);
        }
        expected.Text(c.x, c.y, "ABCDEFGHIJ");
        EXPECT_EQ(Hex(Body(r.metafile)), Hex(expected.bytes())) << "b=" << c.b << " r=" << c.r;
    }
}

// As in CGM, the four numbers are the up vector followed by the base vector: r 1 has up (-1, 0)
// and base (0, 1), so the text runs upward. Alignment code 4 keeps the position at (0, 0), which
// leaves the orientation as the only difference between rows.
TEST(DrawText, EachRotationRow) {
    const struct {
        unsigned r;
        bool written;
        std::int32_t v[4];
    } cases[] = {
        {0, true, {0, 1, 1, 0}}, {1, true, {-1, 0, 0, 1}}, {2, true, {0, -1, -1, 0}}, {3, true, {1, 0, 0, -1}},
        {4, false, {}},          {9, false, {}},           {15, false, {}},
    };
    for (const auto& c : cases) {
        Conversion r = Convert(PicBuilder().Text(c.r, 4, "X").End());
        ASSERT_EQ(r.status, 0);
        Cgm expected;
        expected.Alignment(2, 5, 0, 0);
        if (c.written) expected.Orientation(c.v[0], c.v[1], c.v[2], c.v[3]);
        expected.Text(0, 0, "X");
        EXPECT_EQ(Hex(Body(r.metafile)), Hex(expected.bytes())) << "r=" << c.r;
    }
}

// The line is expected from (0, 0) to (2, 2), so the reader has to step over the code byte and the
// lone terminator, and the text must leave the current point alone.
TEST(DrawText, AnEmptyStringWritesTheAttributesButNoText) {
    Conversion r = Convert(PicBuilder().Text(3, 8, "").Line(2, 2).End());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(Hex(Body(r.metafile)),
              Hex(Cgm().Alignment(3, 5, 0, 0).Orientation(1, 0, 0, -1).Polyline(0, 0, 2, 2).bytes()));
}

TEST(DrawText, StringFormsByLength) {
    // The lengths lie around limits. 23 and 24 characters make 30 and 31 bytes of element data,
    // the border of the short CGM header. At 255 the one-byte count no longer suffices. 1022 is
    // the longest string that fits, since the code byte, 1022 characters and the terminator fill
    // the 1024 loaded bytes.
    for (std::size_t n : {1u, 2u, 23u, 24u, 253u, 254u, 255u, 256u, 300u, 1021u, 1022u}) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
        Conversion r = Convert(PicBuilder().Text(0, 4, s).Line(5, 5).End());
        ASSERT_EQ(r.status, 0) << "n=" << n;
        Bytes body = Body(r.metafile);
        Bytes expected = Cgm().Alignment(2, 5, 0, 0).Orientation(0, 1, 1, 0).Text(0, 0, s).Polyline(0, 0, 5, 5).bytes();
        EXPECT_EQ(Hex(body), Hex(expected)) << "n=" << n;
        // The TEXT element starts at body byte 20; its string at byte 30.
        ASSERT_GT(body.size(), 33u);
        // From 255 on, the count byte is 255 and a word with the real length follows it. The
        // element length is then 6 + 1 + 2 + n, which is 309 for 300 characters.
        if (n >= 255) {
            EXPECT_EQ(Hex(Bytes(body.begin() + 20, body.begin() + 33)),
                      Hex(Cgm()
                              .Words({0x409F, static_cast<std::int32_t>(9 + n), 0, 0, 1})
                              .Byte(255)
                              .Word(static_cast<std::int32_t>(n))
                              .bytes()))
                << "n=" << n;
        } else {
            // Finding the count at byte 30 even for n = 1 shows that the long header is used at
            // every length; a short header would put it at byte 28.
            EXPECT_EQ(body[30], n) << "n=" << n;
        }
    }
}

TEST(DrawText, TranslationChangesTheLengthButNotTheStreamAdvance) {
    TranslationOn utf8(437);
    // 0x80 is C-cedilla in code page 437: two bytes in UTF-8.
    Conversion r = Convert(PicBuilder()
                               .Text(0, 4,
                                     "\x80"
                                     "AB")
                               .Line(3, 3)
                               .End());
    ASSERT_EQ(r.status, 0);
    // Three source bytes become four. An advance by the translated length would start one byte too
    // far and lose the line. The literal is split because A and B are hex digits and would
    // otherwise be read as part of the escape.
    EXPECT_EQ(Hex(Body(r.metafile)), Hex(Cgm()
                                             .Alignment(2, 5, 0, 0)
                                             .Orientation(0, 1, 1, 0)
                                             .Text(0, 0,
                                                   "\xC3\x87"
                                                   "AB")
                                             .Polyline(0, 0, 3, 3)
                                             .bytes()));
}

// The same byte must give different characters under the two code pages. 0xD5 even changes the
// length, to three bytes with 437 and two with 850, while ASCII comes out the same.
TEST(DrawText, TheCodePageSettingSelectsTheSourceCharacters) {
    const struct {
        std::uint16_t codePage;
        const char* in;
        const char* out;
    } cases[] = {
        {437, "\x9B", "\xC2\xA2"},      // cent sign
        {850, "\x9B", "\xC3\xB8"},      // o with stroke
        {437, "\xD5", "\xE2\x95\x92"},  // box drawing
        {850, "\xD5", "\xC4\xB1"},      // dotless i
        {850, "plain", "plain"},
    };
    for (const auto& c : cases) {
        TranslationOn utf8(c.codePage);
        Conversion r = Convert(PicBuilder().Text(0, 4, c.in).End());
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(Hex(Body(r.metafile)),
                  Hex(Cgm().Alignment(2, 5, 0, 0).Orientation(0, 1, 1, 0).Text(0, 0, c.out).bytes()))
            << c.codePage << " " << c.in;
    }
}

// Neither byte is valid UTF-8 here, so any conversion or check of the string would show in the
// output.
TEST(DrawText, WithoutTranslationTheBytesPassUnchanged) {
    Conversion r = Convert(PicBuilder().Text(0, 4, "\x80\xFF").End());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(Hex(Body(r.metafile)),
              Hex(Cgm().Alignment(2, 5, 0, 0).Orientation(0, 1, 1, 0).Text(0, 0, "\x80\xFF").bytes()));
}

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// Three bytes of UTF-8 for each character 0xB0 of code page 437.
std::string Shades(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "\xE2\x96\x91";
    return s;
}

// Up to 127 characters the local buffer is used, offered as 384 bytes, which covers the 3 x 127 =
// 381 needed at most. 128 characters already take a block of 385 bytes, and the capacity passed on
// is one less than the block.
TEST(DrawText, LongTranslationsTakeABlockOf3nPlus1WithCapacity3n) {
    const struct {
        std::size_t n;
        bool allocates;
        std::uint32_t capacity;
    } cases[] = {{127, false, 384}, {128, true, 384}, {200, true, 600}};
    for (const auto& c : cases) {
        TranslationOn utf8(437);
        ScratchDir dir;
        FaultHost host;
        // Declared after the FaultHost, so it wraps that host: allocations still reach the
        // FaultHost's log while translations are recorded here.
        CharsetProbe probe(1);
        Conversion r = RunCheckPicHeader(dir, PicBuilder().Text(0, 4, Repeat('\xB0', c.n)).End().File());
        ASSERT_EQ(r.status, 0);
        std::vector<std::uint32_t> textBlocks;
        // The conversion also allocates for other purposes, so the blocks are picked out by the
        // text tag.
        for (const Call& call : host.Calls())
            if (call.op == Op::MemAlloc && call.tag == TAG_TEXT) textBlocks.push_back(call.size);
        EXPECT_EQ(textBlocks, c.allocates ? std::vector<std::uint32_t>{static_cast<std::uint32_t>(3 * c.n + 1)}
                                          : std::vector<std::uint32_t>{})
            << "n=" << c.n;
        // A vector of one element also demands a single translate call, so the string is converted
        // in one piece.
        EXPECT_EQ(probe.capacities, std::vector<std::uint32_t>{c.capacity}) << "n=" << c.n;
        EXPECT_EQ(probe.modes, std::vector<std::uint16_t>{10});
        EXPECT_EQ(host.LiveBlocks(), 0u);
        EXPECT_EQ(host.LiveTables(), 0u);
        EXPECT_EQ(Hex(Body(r.metafile)),
                  Hex(Cgm().Alignment(2, 5, 0, 0).Orientation(0, 1, 1, 0).Text(0, 0, Shades(c.n)).bytes()))
            << "n=" << c.n;
    }
}

// 200 characters need 600 bytes, but the local buffer holds 384, so the first 384 / 3 = 128
// characters survive. The status stays 0 and the line is still found, which means that the stream
// advances by all 200 source bytes.
TEST(DrawText, WithoutTheBlockTheTranslationStopsAtTheLocalBuffer) {
    TranslationOn utf8(437);
    ScratchDir dir;
    FaultHost host;
    host.FailNthOf(Op::MemAlloc, 3, PIC_HOST_OUT_OF_MEMORY);  // signature, context, then the text block
    Conversion r = RunCheckPicHeader(dir, PicBuilder().Text(0, 4, Repeat('\xB0', 200)).Line(1, 1).End().File());
    ASSERT_EQ(r.status, 0);
    // Confirms that a third allocation took place and was refused. If the conversion allocates
    // more or fewer blocks before the text, the 3 above has to change with it.
    EXPECT_TRUE(host.Injected());
    EXPECT_EQ(
        Hex(Body(r.metafile)),
        Hex(Cgm().Alignment(2, 5, 0, 0).Orientation(0, 1, 1, 0).Text(0, 0, Shades(128)).Polyline(0, 0, 1, 1).bytes()));
}

// Flag 1 asks for selector 0 and flag 2 for 0xFFFF; with both set, flag 1 wins. Without flags
// nothing is requested. A refused request is no error: the source byte is written as it stands.
TEST(DrawText, TheCharacterSetFlagsChooseTheTable) {
    const struct {
        std::uint16_t flags;
        bool fail;
        std::vector<std::uint16_t> selectors;
        bool translated;
    } cases[] = {
        {0, false, {}, false},      {1, false, {0}, true}, {2, false, {0xFFFF}, true},
        {3, false, {0}, true},      {1, true, {0}, false},  // no second try with 0xFFFF
        {2, true, {0xFFFF}, false},
    };
    for (const auto& c : cases) {
        TranslationOn utf8(437);
        ScratchDir dir;
        CharsetProbe probe(c.flags, c.fail);
        Conversion r = RunCheckPicHeader(dir, PicBuilder().Text(0, 4, "\x80").End().File());
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(probe.selectors, c.selectors) << "flags " << c.flags;
        // Both selectors give the same two bytes only because the probe passes 0 to the inner host
        // in each case. The recorded selectors are what tells them apart.
        EXPECT_EQ(Hex(Body(r.metafile)), Hex(Cgm()
                                                 .Alignment(2, 5, 0, 0)
                                                 .Orientation(0, 1, 1, 0)
                                                 .Text(0, 0, c.translated ? "\xC3\x87" : "\x80")
                                                 .bytes()))
            << "flags " << c.flags;
    }
}

// Each file begins with a valid line, so the test also shows that output written before the
// invalid text is kept.
TEST(DrawText, OperandsOutsideTheLoadedChunkAreInvalid) {
    struct Case {
        const char* what;
        Bytes file;
    };
    // End is left out so that the string's terminator is the last byte of the file, which the next
    // statement removes.
    Bytes noTerminator = PicBuilder().Line(1, 1).Text(0, 4, "ABC").File();
    noTerminator.pop_back();
    Bytes tooLong = PicBuilder().Line(1, 1).Text(0, 4, std::string(1100, 'x')).End().File();
    // The code byte, 1023 characters and the terminator make 1025 bytes, one more than is loaded.
    Bytes justTooLong = PicBuilder().Line(1, 1).Text(0, 4, std::string(1023, 'x')).End().File();
    const Case cases[] = {
        {"opcode on the low digit of the last byte", PicBuilder().Line(1, 1).Digit(8).File()},
        {"opcode on the high digit of the last byte", PicBuilder().Line(1, 1).Digit(10).Digit(8).File()},
        {"only the rotation and alignment byte",
         [] {
             // An empty text has two operand bytes, the codes and the terminator, so removing the
             // last leaves the codes alone.
             Bytes f = PicBuilder().Line(1, 1).Text(0, 4, "").File();
             f.pop_back();
             return f;
         }()},
        {"no terminator before the end of the file", noTerminator},
        {"terminator beyond the 1024 loaded bytes", tooLong},
        {"terminator just beyond the loaded bytes", justTooLong},
    };
    // No alignment or orientation is expected either, so the terminator has to be found before the
    // first attribute is written.
    for (const Case& c : cases) {
        Conversion r = Convert(c.file);
        EXPECT_EQ(r.status, PIC_INVALID_SHOWN) << c.what;
        // Nothing of the text was written.
        EXPECT_EQ(Hex(Body(r.metafile)), Hex(Cgm().Polyline(0, 0, 1, 1).bytes())) << c.what;
    }
}

// 140000 filler digits make 70000 bytes. An offset cut to 16 bits would land 65536 bytes earlier,
// inside the filler. The second text and the line check the advance past a string at such offsets.
TEST(DrawText, TextPastOffset65535IsReadFromTheRightPlace) {
    PicBuilder pic;
    for (int i = 0; i < 2 * 70000; ++i) pic.Digit(10);
    pic.Move(7, 8).Text(0, 4, "far").Text(0, 4, "farther").Line(9, 9).End();
    Conversion r = Convert(pic);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(Hex(Body(r.metafile)), Hex(Cgm()
                                             .Alignment(2, 5, 0, 0)
                                             .Orientation(0, 1, 1, 0)
                                             .Text(7, 8, "far")
                                             .Alignment(2, 5, 0, 0)
                                             .Orientation(0, 1, 1, 0)
                                             .Text(7, 8, "farther")
                                             .Polyline(7, 8, 9, 9)
                                             .bytes()));
}

TEST(DrawText, AnOperandRunningIntoTheNextChunkIsReloadedWhole) {
    // The opcode sits in the last byte of the first chunk; the operand is
    // read from a fresh chunk.
    PicBuilder pic;
    while (pic.DigitCount() < 2046) pic.Digit(10);
    // 2046 digits fill bytes 0 to 1022, so the 8 is the high digit of byte 1023. The 10 beside it
    // is skipped, and the operand starts at byte 1024.
    pic.Digit(8).Digit(10);
    // The operand is spelled out by hand: rotation 0 and alignment 4 share a byte, each character
    // takes two digits, and a zero byte ends the string.
    pic.Digit(0).Digit(4);
    for (char ch : std::string("split")) pic.Field(static_cast<unsigned char>(ch), 2);
    pic.Field(0, 2).Line(1, 2).End();
    Conversion r = Convert(pic);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(
        Hex(Body(r.metafile)),
        Hex(Cgm().Alignment(2, 5, 0, 0).Orientation(0, 1, 1, 0).Text(0, 0, "split").Polyline(0, 0, 1, 2).bytes()));
}

}  // namespace
}  // namespace picf::testing
