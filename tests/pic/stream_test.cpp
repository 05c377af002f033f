// The PIC digit stream: chunks of up to 1024 bytes, high nibble first,
// fields that run across chunk boundaries, and sign extension.
#include <gtest/gtest.h>

#include <cstring>

#include "host/default_calls.h"
#include "host/host.h"
#include "pic/interpreter.h"
#include "pic/pic_stream.h"
#include "pic/transform.h"
#include "tests/support/core_support.h"

namespace picf::testing {
namespace {

// A PIC file with the given picture data, opened and set up as a stream.
class StreamTest : public ::testing::Test {
protected:
    void Open(const Bytes& data) {
        Bytes file = PicSignatureBytes();
        file.insert(file.end(), data.begin(), data.end());
        WriteFileBytes(dir_.File("s.pic"), file);
        ASSERT_EQ(HostFileOpenRead("s.pic", &file_), 0);
        std::memset(&ctx_, 0, sizeof ctx_);
        ASSERT_EQ(SetUpStream(ctx_, DefaultHostContext(), file_), 0);
    }
    void TearDown() override {
        if (file_ != 0) HostFileClose(file_);
    }
    std::uint16_t Read(std::uint16_t n) {
        std::uint16_t v = 0xDEAD;
        EXPECT_EQ(ReadNibbles(ctx_, n, v), 0);
        return v;
    }
    void Skip(std::uint32_t digits) {
        for (std::uint32_t i = 0; i < digits; ++i) Read(1);
    }

    ScratchDir dir_;
    HostFile file_ = 0;
    PicContext ctx_;
};

TEST_F(StreamTest, SignatureOnlyLoadsNothingAndSucceeds) {
    Open({});
    EXPECT_EQ(ctx_.nibblesLeft, 0);
    EXPECT_EQ(ctx_.bytesLeft, 0u);
    EXPECT_EQ(ctx_.filePos, 17u);
    std::uint16_t v = 0;
    EXPECT_EQ(ReadNibbles(ctx_, 1, v), PIC_INVALID_SHOWN);
}

TEST_F(StreamTest, FieldsReadHighNibbleFirstAtAnyDigitPosition) {
    Open({0x10, 0xC8, 0x0F, 0x7F});
    EXPECT_EQ(Read(1), 1);       // an opcode at an even position...
    EXPECT_EQ(Read(4), 0x0C80);  // ...and a field over the low nibble, a byte and a high nibble
    EXPECT_EQ(Read(2), 0xF7);
    EXPECT_EQ(Read(1), 0xF);
    EXPECT_EQ(ctx_.nibblesLeft, 0);
}

TEST_F(StreamTest, ReadingZeroDigitsConsumesNothing) {
    Open({0xAB});
    std::uint16_t v = 7;
    EXPECT_EQ(ReadNibbles(ctx_, 0, v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(ctx_.nibbleIndex, 0);
    EXPECT_EQ(ctx_.nibblesLeft, 2);
}

TEST_F(StreamTest, AFullChunkIsLoadedAtOnce) {
    Open(Bytes(1024, 0x5A));
    EXPECT_EQ(ctx_.bytesLeft, 0u);
    EXPECT_EQ(ctx_.nibblesLeft, 2048);
    EXPECT_EQ(ctx_.nibbleIndex, 0);
    EXPECT_EQ(ctx_.filePos, 17u + 1024u);
}

TEST_F(StreamTest, ASecondChunkOfOneByteLoadsOnlyWhenNeeded) {
    Bytes data(1025, 0x11);
    data[1024] = 0x9C;
    Open(data);
    EXPECT_EQ(ctx_.bytesLeft, 1u);
    Skip(2048);
    EXPECT_EQ(ctx_.nibblesLeft, 0);
    EXPECT_EQ(ctx_.bytesLeft, 1u);  // not loaded yet
    EXPECT_EQ(Read(1), 0x9);
    EXPECT_EQ(ctx_.nibbleIndex, 1);
    EXPECT_EQ(ctx_.bytesLeft, 0u);
    EXPECT_EQ(ctx_.filePos, 17u + 1025u);
    EXPECT_EQ(Read(1), 0xC);
    EXPECT_EQ(ctx_.nibbleIndex, 2);
    EXPECT_EQ(ctx_.nibblesLeft, 0);
}

TEST_F(StreamTest, AFieldStraddlingTwoChunksReadsAsOneValue) {
    Bytes data(2048, 0x00);
    data[1023] = 0x0C;
    data[1024] = 0x80;
    Open(data);
    Skip(2046);
    EXPECT_EQ(Read(4), 0x0C80);
    EXPECT_EQ(ctx_.nibbleIndex, 2);
    EXPECT_EQ(ctx_.nibblesLeft, 2046);
}

// A point read whole from the buffer or across the chunk boundary, at every
// digit position around it and for narrow fields, spells the digits in
// order, sign-extended.
TEST_F(StreamTest, APointReadsTheSameInsideAChunkAndAcrossItsEnd) {
    auto digit = [](std::uint32_t k) { return static_cast<std::uint8_t>((k * 7 + 3) % 16); };
    Bytes data(2048);
    for (std::uint32_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(digit(2 * i) << 4 | digit(2 * i + 1));
    auto field = [&](std::uint32_t at, std::uint16_t n) {
        std::uint32_t v = 0;
        for (std::uint16_t i = 0; i < n; ++i) v = v * 16 + digit(at + i);
        if (n > 0 && n < 4 && (v & (1u << (4 * n - 1))) != 0) v |= 0xFFFu << (4 * n);
        return static_cast<std::int32_t>(v);
    };
    const std::uint16_t widths[][2] = {{4, 4}, {3, 2}, {1, 4}, {2, 3}};
    for (const auto& w : widths) {
        for (std::uint32_t start = 2036; start <= 2052; ++start) {
            Open(data);
            ctx_.xDigits = w[0];
            ctx_.yDigits = w[1];
            SetIdentity(ctx_.pointMatrix);
            Skip(start);
            PicPoint p{};
            ASSERT_EQ(ReadPoint(ctx_, p), 0);
            EXPECT_EQ(p.x, field(start, w[0]) & 0xFFFF) << "digits " << w[0] << " at " << start;
            EXPECT_EQ(-p.y, field(start + w[0], w[1]) & 0xFFFF) << "digits " << w[1] << " at " << start;
            HostFileClose(file_);
            file_ = 0;
        }
    }
}

TEST_F(StreamTest, RunningOutInsideAFieldIsInvalid) {
    Open({0x12});
    std::uint16_t v = 0;
    EXPECT_EQ(ReadNibbles(ctx_, 4, v), PIC_INVALID_SHOWN);
}

TEST_F(StreamTest, RefillReadsFromTheContextsOwnPosition) {
    Bytes data(1100, 0x00);
    data[1024] = 0x4E;
    Open(data);
    Skip(2048);
    // Somebody else moved the shared file position.
    HostFileSeek(file_, 17);
    EXPECT_EQ(Read(2), 0x4E);
}

TEST_F(StreamTest, AFailedChunkReadIsPassedUp) {
    Bytes data(1030, 0x00);
    Open(data);
    Skip(2048);
    // The file shrinks under the stream: the read cannot deliver every byte.
    ASSERT_EQ(HostFileClose(file_), 0);
    file_ = 0;
    Bytes shorter = PicSignatureBytes();
    shorter.resize(17 + 1026, 0);
    WriteFileBytes(dir_.File("s.pic"), shorter);
    ASSERT_EQ(HostFileOpenRead("s.pic", &file_), 0);
    ctx_.picFile = file_;
    std::uint16_t v = 0;
    EXPECT_EQ(ReadNibbles(ctx_, 1, v), PIC_HOST_READ_PAST_END);
}

struct SignedCase {
    Bytes data;
    std::uint16_t n;
    std::uint32_t low16;  // the low 16 bits of the result
    std::int32_t exact;   // the whole result, where the field is 4 digits or positive
    bool checkExact;
};

TEST(ReadSigned, ExtendsTheSignOfNarrowFieldsOnly) {
    const SignedCase cases[] = {
        {{0xFF, 0xFF}, 4, 0xFFFF, 65535, true},                                 // a 4-digit field is never negative
        {{0x80, 0x00}, 4, 0x8000, 32768, true}, {{0xF0}, 1, 0xFFFF, 0, false},  // -1
        {{0x80}, 1, 0xFFF8, 0, false},                                          // -8
        {{0x70}, 1, 0x0007, 7, true},           {{0x7F}, 2, 0x007F, 127, true}, {{0x80}, 2, 0xFF80, 0, false},  // -128
        {{0x80, 0x00}, 3, 0xF800, 0, false},
    };
    for (const SignedCase& c : cases) {
        PicContext ctx = ContextOver(c.data);
        std::int32_t v = 0;
        ASSERT_EQ(ReadSigned(ctx, c.n, v), 0);
        EXPECT_EQ(static_cast<std::uint32_t>(v) & 0xFFFFu, c.low16) << Hex(c.data) << " n=" << c.n;
        if (c.checkExact) {
            EXPECT_EQ(v, c.exact) << Hex(c.data) << " n=" << c.n;
        }
        EXPECT_EQ(ctx.nibbleIndex, c.n);
    }
}

}  // namespace
}  // namespace picf::testing
