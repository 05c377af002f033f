// A conversion in which the Nth host operation fails, for every N: the
// status, the blocks and tables released, and the state of the temporary
// metafile.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/default_calls.h"
#include "host/host.h"
#include "host/host_settings.h"
#include "tests/support/core_support.h"
#include "testkit/fault_host.h"

namespace picf::testing {
namespace {

constexpr Status kInjected = 0x01F0;

// A picture that uses every kind of host operation the conversion makes:
// two chunks, translated text that needs a block, a sub-picture.
Bytes BusyPicture() {
    PicBuilder pic;
    pic.ReserveTable();
    pic.Move(1, 2).Line(3, 4).Colour(2).Font(1).CharSize(40, 60);
    pic.Text(1, 2, std::string(128, '\xB0'));  // takes a block; the local buffer would hold it too
    std::vector<std::pair<unsigned, unsigned>> points;
    for (unsigned i = 0; i < 200; ++i) points.push_back({i, 2 * i});
    pic.Polygons(true, {points});
    pic.Sub(0).Text(0, 4, "end").End();
    pic.AlignToByte();
    pic.SetTableEntry(0, pic.ByteOffset());
    pic.Line(5, 5).End();
    return pic.File();
}

struct Attempted {
    Status status = 0;
    bool created = false;
    Bytes metafile;
    std::vector<Call> calls;
    std::uint32_t liveBlocks = 0;
    std::uint32_t liveTables = 0;
    std::uint32_t openFiles = 0;
    bool injected = false;
};

Attempted Attempt(const Bytes& file, std::uint32_t failCall) {
    Attempted run;
    ScratchDir dir;
    WriteFileBytes(dir.File("busy.pic"), file);
    HostFile pic = 0;
    EXPECT_EQ(HostFileOpenRead("busy.pic", &pic), 0);
    TempMetafile metafile{};
    Fonts fonts;
    {
        FaultHost host;
        host.FailNthCall(failCall, kInjected);
        run.status = CheckPicHeader(DefaultHostContext(), pic, fonts.table, fonts.map, metafile);
        run.calls = host.Calls();
        run.liveBlocks = host.LiveBlocks();
        run.liveTables = host.LiveTables();
        run.openFiles = host.OpenFiles();
        run.injected = host.Injected();
    }
    if (metafile.handle != 0) HostFileClose(metafile.handle);
    HostFileClose(pic);
    run.created = metafile.handle != 0;
    if (FileExists(dir.File(TempMetafileName))) run.metafile = ReadFileBytes(dir.File(TempMetafileName));
    return run;
}

class ConversionFailures : public ::testing::Test {
protected:
    void SetUp() override {
        HostSettings& s = CurrentHostSettings();
        encoding_ = s.textEncoding;
        s.textEncoding = TextEncoding::Utf8;
        s.picCodePage = 437;
    }
    void TearDown() override { CurrentHostSettings().textEncoding = encoding_; }
    TextEncoding encoding_{};
};

TEST_F(ConversionFailures, TheNthOperationFailingLeavesTheStateTheTableGives) {
    const Bytes file = BusyPicture();
    const Attempted baseline = Attempt(file, 0);
    ASSERT_EQ(baseline.status, 0);
    ASSERT_TRUE(baseline.created);
    const Bytes& full = baseline.metafile;
    ASSERT_GT(full.size(), 1500u);

    std::size_t createAt = 0;
    for (std::size_t i = 0; i < baseline.calls.size(); ++i)
        if (baseline.calls[i].op == Op::FileCreate) createAt = i + 1;
    ASSERT_NE(createAt, 0u);

    const std::uint32_t totalWrites = static_cast<std::uint32_t>(std::count_if(
        baseline.calls.begin(), baseline.calls.end(), [](const Call& c) { return c.op == Op::FileWrite; }));
    std::uint32_t bytesBefore = 0;  // metafile bytes written before call n
    std::uint32_t writeIndex = 0;   // metafile writes before call n
    for (std::uint32_t n = 1; n <= baseline.calls.size(); ++n) {
        const Call& what = baseline.calls[n - 1];
        const std::string where = "call " + std::to_string(n) + " (" + OpName(what.op) + ")";
        Attempted run = Attempt(file, n);
        ASSERT_TRUE(run.injected) << where;
        EXPECT_EQ(run.liveBlocks, 0u) << where;
        EXPECT_EQ(run.liveTables, 0u) << where;
        Status expected = 0;
        bool stopsHere = false;
        switch (what.op) {
            case Op::FileSize:
            case Op::FileRead:
            case Op::FileCreate:
            case Op::FileWrite:
                expected = kInjected;
                stopsHere = true;
                break;
            case Op::MemAlloc:
                if (what.tag != TAG_TEXT) {
                    expected = kInjected;
                    stopsHere = true;
                }
                break;
            case Op::MemLock: {
                // The lock of the block allocated just before it.
                const Call& alloc = baseline.calls[n - 2];
                EXPECT_EQ(alloc.op, Op::MemAlloc) << where;
                if (alloc.tag != TAG_TEXT) {
                    expected = PIC_HOST_OUT_OF_MEMORY;
                    stopsHere = true;
                }
                break;
            }
            default: break;  // ignored results: seek, unlock, free, character sets
        }
        EXPECT_EQ(run.status, expected) << where;
        // Only a failure that stops the conversion before the metafile is
        // created keeps it from being created.
        const bool created = !stopsHere || n > createAt;
        EXPECT_EQ(run.created, created) << where;
        EXPECT_EQ(run.openFiles, created ? 1u : 0u) << where << ": only the metafile stays open";

        if (run.created) {
            // Only a failing last write, which holds the epilogue, leaves less.
            const bool lastWrite = what.op == Op::FileWrite && writeIndex + 1 == totalWrites;
            if (!lastWrite) {
                ASSERT_GE(run.metafile.size(), 4u) << where;
            }
            if (stopsHere) {
                const Bytes tail = lastWrite ? Bytes{} : Bytes(run.metafile.end() - 4, run.metafile.end());
                if (what.op != Op::FileWrite) {
                    // Every byte gathered before the failure reaches the file,
                    // at least all that was handed over before it: a prefix of
                    // the full metafile, then the epilogue.
                    const std::size_t body = run.metafile.size() - 4;
                    EXPECT_GE(body, bytesBefore) << where;
                    EXPECT_LE(body, full.size() - 4) << where;
                    EXPECT_TRUE(std::equal(run.metafile.begin(), run.metafile.end() - 4, full.begin())) << where;
                    EXPECT_EQ(Hex(tail), Hex(kEpilogue)) << where;
                } else if (lastWrite) {
                    // The last write, which holds the epilogue: only its bytes are missing.
                    Bytes exact = full;
                    exact.erase(exact.begin() + bytesBefore, exact.begin() + bytesBefore + what.size);
                    EXPECT_TRUE(run.metafile == exact) << where;
                } else {
                    // An earlier block: its bytes are missing, the conversion
                    // ends at the next instruction and the epilogue follows.
                    EXPECT_TRUE(std::equal(full.begin(), full.begin() + bytesBefore, run.metafile.begin())) << where;
                    EXPECT_LT(run.metafile.size(), full.size()) << where;
                    EXPECT_EQ(Hex(tail), Hex(kEpilogue)) << where;
                }
            } else if (what.op == Op::FileSeek || what.op == Op::MemUnlock || what.op == Op::MemFree ||
                       what.op == Op::TableRelease || what.op == Op::MemAlloc || what.op == Op::MemLock) {
                EXPECT_TRUE(run.metafile == full) << where << ": the failure changes nothing";
            } else {
                // Text without translation: the conversion runs on, well framed.
                Body(run.metafile);
            }
        } else {
            EXPECT_TRUE(run.metafile.empty()) << where;
        }
        if (what.op == Op::FileWrite) {
            bytesBefore += what.size;
            ++writeIndex;
        }
    }
}

TEST_F(ConversionFailures, AFailingSizeQueryOrSignatureReadStopsBeforeAnyBlockOrFile) {
    const Bytes file = BusyPicture();
    for (Op op : {Op::FileSize, Op::FileRead, Op::MemAlloc}) {
        ScratchDir dir;
        WriteFileBytes(dir.File("busy.pic"), file);
        HostFile pic = 0;
        ASSERT_EQ(HostFileOpenRead("busy.pic", &pic), 0);
        TempMetafile metafile{};
        Fonts fonts;
        {
            FaultHost host;
            host.FailNthOf(op, 1, kInjected);
            EXPECT_EQ(CheckPicHeader(DefaultHostContext(), pic, fonts.table, fonts.map, metafile), kInjected)
                << OpName(op);
            EXPECT_EQ(host.LiveBlocks(), 0u) << OpName(op);
            EXPECT_EQ(host.CountOf(Op::FileCreate), 0u) << OpName(op);
        }
        EXPECT_EQ(metafile.handle, 0u);
        HostFileClose(pic);
    }
}

}  // namespace
}  // namespace picf::testing
