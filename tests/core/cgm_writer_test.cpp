// The CGM writer: words, string padding, the fixed prologue and the bound
// on what reaches the temporary metafile.
#include <gtest/gtest.h>

#include "cgm/cgm_writer.h"
#include "host/host.h"
#include "tests/core/core_support.h"
#include "testkit/fault_host.h"

namespace picf::testing {
namespace {

// Runs `write` against a fresh metafile and returns the bytes on disk
// and the host writes it made.
template <typename F>
Bytes WriteWith(F write, std::vector<std::uint32_t>* writeSizes = nullptr) {
    ScratchDir dir;
    HostFile file = 0;
    EXPECT_EQ(HostFileCreate("out.cgm", 1, &file), 0);
    {
        FaultHost host;
        CgmWriter writer = MakeCgmWriter(file);
        write(writer);
        if (writeSizes != nullptr)
            for (const Call& c : host.Calls())
                if (c.op == Op::FileWrite) writeSizes->push_back(c.size);
    }
    HostFileClose(file);
    return ReadFileBytes(dir.File("out.cgm"));
}

struct WordCase {
    std::int32_t value;
    Bytes bytes;
};

TEST(PutWord, WritesLowSixteenBitsHighByteFirstInOneWrite) {
    const WordCase cases[] = {
        {0x4028, {0x40, 0x28}}, {-5, {0xFF, 0xFB}},   {70000, {0x11, 0x70}},
        {-1, {0xFF, 0xFF}},     {0, {0x00, 0x00}},    {65535, {0xFF, 0xFF}},
        {0x12345678, {0x56, 0x78}},
    };
    for (const WordCase& c : cases) {
        std::vector<std::uint32_t> sizes;
        Bytes out = WriteWith([&](CgmWriter& w) { EXPECT_EQ(PutWord(w, c.value), 0); }, &sizes);
        EXPECT_EQ(Hex(out), Hex(c.bytes)) << "value " << c.value;
        EXPECT_EQ(sizes, std::vector<std::uint32_t>{2}) << "value " << c.value;
    }
}

TEST(PadString, WritesOneZeroByteExactlyForEvenLengths) {
    const struct {
        std::uint32_t length;
        bool pads;
    } cases[] = {{12, true}, {0, true}, {13, false}, {1, false}, {254, true}, {0x10001, false}, {0x10000, true}};
    for (const auto& c : cases) {
        std::vector<std::uint32_t> sizes;
        Bytes out = WriteWith([&](CgmWriter& w) { EXPECT_EQ(PadString(w, c.length), 0); }, &sizes);
        EXPECT_EQ(out, c.pads ? Bytes{0x00} : Bytes{}) << "length " << c.length;
        EXPECT_EQ(sizes.size(), c.pads ? 1u : 0u) << "length " << c.length;
    }
}

TEST(PutWord, ReturnsTheFailingWriteStatusAndTheWriterKeepsTheFirst) {
    ScratchDir dir;
    HostFile file = 0;
    ASSERT_EQ(HostFileCreate("out.cgm", 1, &file), 0);
    {
        FaultHost host;
        host.FailNthOf(Op::FileWrite, 2, HOST_WRITE_FAILED);
        CgmWriter writer = MakeCgmWriter(file);
        EXPECT_EQ(PutWord(writer, 1), 0);
        EXPECT_EQ(PutWord(writer, 2), HOST_WRITE_FAILED);
        EXPECT_EQ(PutWord(writer, 3), 0);
        EXPECT_EQ(writer.writeStatus, HOST_WRITE_FAILED);
        EXPECT_EQ(writer.bytesCounted, 6u);
    }
    HostFileClose(file);
    EXPECT_EQ(Hex(ReadFileBytes(dir.File("out.cgm"))), "00 01 00 03");
}

TEST(Prologue, IsTheFixed386Bytes) {
    Bytes out = WriteWith([](CgmWriter& w) { EXPECT_EQ(WriteMetafilePrologue(w), 0); });
    ASSERT_EQ(out.size(), 386u);
    EXPECT_EQ(Hex(out), Hex(ExpectedPrologue()));
    // Fixed points of the layout, straight from the element table.
    EXPECT_EQ(Hex(out.data(), 20), "00 2D 0C 54 45 4D 50 4D 45 54 41 2E 47 4D 46 00 10 22 00 01");
    EXPECT_EQ(Hex(out.data() + 20, 3), "10 5D 1C");
    EXPECT_EQ(Hex(out.data() + 80, 6), "11 7F 00 C2 00 30");
    EXPECT_EQ(Hex(out.data() + 86, 8), "00 00 00 01 00 00 00 02");
    EXPECT_EQ(Hex(out.data() + 270, 8), "00 06 00 01 00 07 00 02");
    EXPECT_EQ(Hex(out.data() + 278, 16), "00 6E 0D 50 72 65 74 74 79 50 69 63 74 75 72 65");
    EXPECT_EQ(Hex(out.data() + 294, 2), "20 26");  // no zero byte after the odd-length string
    EXPECT_EQ(Hex(out.data() + 314, 10), "20 C8 00 00 00 00 0C 80 09 07");
    EXPECT_EQ(Hex(out.data() + 358, 14), "52 4C 00 01 00 01 00 00 00 00 00 00 00 00");
    EXPECT_EQ(Hex(out.data() + 376, 10), "52 08 00 00 04 CF 04 CF 00 00");
}

TEST(Prologue, ElementListTableIs99WordsNamingNoEdgeVisibility) {
    EXPECT_EQ(kElementListTable[0], 0x117F);
    EXPECT_EQ(kElementListTable[1], 194);
    EXPECT_EQ(kElementListTable[2], 48);
    for (std::size_t i = 3; i + 1 < ELEMENT_LIST_WORDS; i += 2)
        EXPECT_FALSE(kElementListTable[i] == 5 && kElementListTable[i + 1] == 30) << "pair at word " << i;
}

TEST(Prologue, IgnoresFailingWrites) {
    ScratchDir dir;
    HostFile file = 0;
    ASSERT_EQ(HostFileCreate("out.cgm", 1, &file), 0);
    {
        FaultHost host;
        host.FailNthOf(Op::FileWrite, 1, HOST_WRITE_FAILED);
        CgmWriter writer = MakeCgmWriter(file);
        EXPECT_EQ(WriteMetafilePrologue(writer), 0);
        EXPECT_EQ(writer.writeStatus, HOST_WRITE_FAILED);  // kept for the conversion to act on
        EXPECT_EQ(writer.bytesCounted, 386u);
    }
    HostFileClose(file);
    Bytes expected = ExpectedPrologue();
    expected.erase(expected.begin(), expected.begin() + 2);  // the header word that failed
    EXPECT_EQ(Hex(ReadFileBytes(dir.File("out.cgm"))), Hex(expected));
}

TEST(MetafileBound, BytesPastTheLimitAreNotWrittenAndTheCountStaysPastIt) {
    const std::uint32_t words = (METAFILE_BYTE_LIMIT + 1) / 2 + 100;
    Bytes out = WriteWith([&](CgmWriter& w) {
        for (std::uint32_t i = 0; i < words; ++i) PutWord(w, static_cast<std::int32_t>(i));
        std::uint8_t three[3] = {1, 2, 3};
        PutBytes(w, three, 3);
        PadString(w, 0);
        EXPECT_GT(w.bytesCounted, METAFILE_BYTE_LIMIT);
        EXPECT_EQ(w.writeStatus, 0);
    });
    // 65517 is odd: the last word that fits whole ends at byte 65516.
    ASSERT_EQ(out.size(), 65516u);
    EXPECT_EQ(out[65514], ((65514 / 2) >> 8) & 0xFF);
    EXPECT_EQ(out[65515], (65514 / 2) & 0xFF);
}

// However many bytes follow, the count never wraps back under the limit:
// a count of 32 bits would, after 4 GiB of metafile, and let the writes
// that follow reach the file cut in the middle of an element.
TEST(MetafileBound, TheCountCannotWrapBackUnderTheLimit) {
    std::uint8_t byte = 0x55;
    Bytes out = WriteWith([&](CgmWriter& w) {
        for (std::uint32_t i = 0; i < METAFILE_BYTE_LIMIT / 2 + 1; ++i) PutWord(w, 0x0101);
        // Bytes that would carry a 32-bit count round past zero; a write
        // this large is dropped unread.
        PutBytes(w, &byte, 0xFFFFFFFFu - METAFILE_BYTE_LIMIT);
        PutBytes(w, &byte, 1);
        PutWord(w, 0x4040);
        EXPECT_GT(w.bytesCounted, METAFILE_BYTE_LIMIT);
    });
    EXPECT_EQ(out.size(), METAFILE_BYTE_LIMIT - 1);
    EXPECT_EQ(out.back(), 0x01);
}

TEST(MetafileBound, AWriteEndingExactlyAtTheLimitIsKept) {
    Bytes out = WriteWith([&](CgmWriter& w) {
        for (std::uint32_t i = 0; i < METAFILE_BYTE_LIMIT / 2; ++i) PutWord(w, 0x0101);
        PadString(w, 0);  // byte 65517
        PadString(w, 0);  // byte 65518: past the limit
    });
    EXPECT_EQ(out.size(), static_cast<std::size_t>(METAFILE_BYTE_LIMIT));
}

}  // namespace
}  // namespace picf::testing
