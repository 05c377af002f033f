// The CGM writer: words, string padding, the fixed prologue and the bound
// on what reaches the temporary metafile.
#include <gtest/gtest.h>

#include "cgm/cgm_writer.h"
#include "host/default_calls.h"
#include "host/host.h"
#include "tests/support/core_support.h"
#include "testkit/fault_host.h"

namespace picf::testing {
namespace {

// Runs `write` against a fresh metafile, hands the gathered bytes over, and
// returns the bytes on disk and the sizes of the host writes it made.
template <typename F>
Bytes WriteWith(F write, std::vector<std::uint32_t>* writeSizes = nullptr) {
    ScratchDir dir;
    HostFile file = 0;
    EXPECT_EQ(HostFileCreate("out.cgm", 1, &file), 0);
    {
        FaultHost host;
        CgmWriter writer = MakeCgmWriter(DefaultHostContext(), file);
        write(writer);
        FlushCgmWriter(writer);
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

TEST(PutWord, WritesLowSixteenBitsHighByteFirst) {
    const WordCase cases[] = {
        {0x4028, {0x40, 0x28}}, {-5, {0xFF, 0xFB}},    {70000, {0x11, 0x70}},      {-1, {0xFF, 0xFF}},
        {0, {0x00, 0x00}},      {65535, {0xFF, 0xFF}}, {0x12345678, {0x56, 0x78}},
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

// Words and byte runs collect into blocks of CGM_WRITE_BLOCK bytes; a run
// that does not fit hands the block over first, and a run of a block's
// size or more goes straight through behind it. The file holds every byte
// in order.
TEST(CgmWriter, HandsTheHostWholeBlocksInOrder) {
    Bytes expected;
    std::vector<std::uint32_t> sizes;
    Bytes big(CGM_WRITE_BLOCK + 100, 0x5A);
    Bytes out = WriteWith(
        [&](CgmWriter& w) {
            for (std::uint32_t i = 0; i < 5000; ++i) {
                EXPECT_EQ(PutWord(w, static_cast<std::int32_t>(i)), 0);
                expected.push_back(static_cast<std::uint8_t>(i >> 8));
                expected.push_back(static_cast<std::uint8_t>(i));
            }
            const std::uint8_t three[3] = {7, 8, 9};
            PutBytes(w, three, 3);  // 10003 bytes: the second block is not full
            expected.insert(expected.end(), three, three + 3);
            PutBytes(w, big.data(), static_cast<std::uint32_t>(big.size()));
            expected.insert(expected.end(), big.begin(), big.end());
            PutWord(w, 0x1234);
            expected.push_back(0x12);
            expected.push_back(0x34);
            EXPECT_EQ(w.bytesCounted, expected.size());
        },
        &sizes);
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{CGM_WRITE_BLOCK, 10003 - CGM_WRITE_BLOCK,
                                                 static_cast<std::uint32_t>(big.size()), 2}));
    EXPECT_EQ(out, expected);
}

// The write that fails is a block's: the call that caused it returns its
// status, the writer keeps the first failure, later calls go on, and the
// failed block's bytes are the ones missing from the file.
TEST(CgmWriter, AFailingBlockWriteIsReturnedAndTheFirstKept) {
    ScratchDir dir;
    HostFile file = 0;
    ASSERT_EQ(HostFileCreate("out.cgm", 1, &file), 0);
    const std::uint32_t words = 3 * CGM_WRITE_BLOCK / 2 + 10;
    std::vector<std::uint32_t> failedAt;
    {
        FaultHost host;
        host.FailNthOf(Op::FileWrite, 2, PIC_HOST_WRITE_FAILED);
        CgmWriter writer = MakeCgmWriter(DefaultHostContext(), file);
        for (std::uint32_t i = 0; i < words; ++i)
            if (PutWord(writer, 0x0100 + static_cast<std::int32_t>(i / (CGM_WRITE_BLOCK / 2))) != 0)
                failedAt.push_back(i);
        EXPECT_EQ(FlushCgmWriter(writer), 0);
        EXPECT_EQ(writer.writeStatus, PIC_HOST_WRITE_FAILED);
        EXPECT_EQ(writer.bytesCounted, 2 * words);
    }
    HostFileClose(file);
    // The word that found the second block full handed it over.
    EXPECT_EQ(failedAt, std::vector<std::uint32_t>{CGM_WRITE_BLOCK});
    Bytes out = ReadFileBytes(dir.File("out.cgm"));
    ASSERT_EQ(out.size(), 2 * CGM_WRITE_BLOCK + 20);
    EXPECT_EQ(Hex(out.data(), 2), "01 00");
    EXPECT_EQ(Hex(out.data() + CGM_WRITE_BLOCK, 2), "01 02");  // block 2 (words 01 01) is missing
    EXPECT_EQ(Hex(out.data() + out.size() - 2, 2), "01 03");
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
        host.FailNthOf(Op::FileWrite, 1, PIC_HOST_WRITE_FAILED);
        CgmWriter writer = MakeCgmWriter(DefaultHostContext(), file);
        EXPECT_EQ(WriteMetafilePrologue(writer), 0);
        EXPECT_EQ(writer.pending, 386u);  // gathered, not yet written
        EXPECT_EQ(FlushCgmWriter(writer), PIC_HOST_WRITE_FAILED);
        EXPECT_EQ(writer.writeStatus, PIC_HOST_WRITE_FAILED);  // kept for the conversion to act on
        EXPECT_EQ(writer.bytesCounted, 386u);
    }
    HostFileClose(file);
    EXPECT_TRUE(ReadFileBytes(dir.File("out.cgm")).empty());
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
