// Fault injection over whole imports: each sample picture is imported once
// to count its host operations, then once for every N with the Nth
// operation failing. Whatever fails, the import must return the status
// the failure calls for, release everything it took, remove its
// temporary metafile, show at most one message, and leave the output file
// either as it was or with exactly one more complete record and metafile.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "entry/import.h"
#include "testkit/import_oracle.h"
#include "host/host_settings.h"
#include "resources/string_table.h"
#include "testkit/sample_pictures.h"
#include "testkit/fault_host.h"
#include "testkit/test_files.h"

namespace picf::testing {
namespace {

using oracle::Bytes;

constexpr Status kInjected = PIC_HOST_IO_ERROR;             // what a failing host operation reports
constexpr Status kInjectedPrefs = PIC_WS_PREFS_UNREADABLE;  // what a failing font preferences read reports

unsigned gHookCalls = 0;
void PICF_HOST_CALL CountHook(const char*, std::uint32_t) { ++gHookCalls; }

struct Sample {
    const char* name;
    std::vector<std::uint8_t> (*picture)();
    TextEncoding encoding;
    bool oddAppendBase;  // the existing file in append mode has an odd length
};

enum class Mode { Create, Append };

struct Outcome {
    Status status = 0;
    unsigned hookCalls = 0;
    std::optional<Bytes> before;
    std::optional<Bytes> after;
    bool tempLeft = false;
    std::uint32_t openFiles = 0, liveBlocks = 0, liveTables = 0;
    std::vector<Call> calls;
};

// One import of the sample with the given injection set up on the host.
class SweepFixture {
public:
    SweepFixture(const Sample& sample, Mode mode) : sample_(sample), mode_(mode) {
        pic_ = dir_.File("sample.pic");
        out_ = dir_.File("out.rtf");
        temp_ = dir_.File("PIC2CGM.TMP");
        WriteFileBytes(pic_, sample.picture());
        if (mode == Mode::Append) {
            // An earlier import's output, made once without injection.
            WriteFileBytes(dir_.File("earlier.pic"), PicBuilder().Line(5, 5).End().File());
            std::string earlier = dir_.File("earlier.pic");
            ImportPic(out_.c_str(), 1, FilterMessageModule(), 0, earlier.c_str());
            appendBase_ = ReadFileBytes(out_);
            if (sample.oddAppendBase) appendBase_.push_back(0x2A);
        }
    }

    template <typename Setup>
    Outcome Run(Setup setup) {
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
        std::filesystem::remove(out_, ec);
        if (mode_ == Mode::Append) WriteFileBytes(out_, appendBase_);
        Outcome o;
        o.before = oracle::ReadIfExists(out_);

        HostSettings& settings = CurrentHostSettings();
        settings.textEncoding = sample_.encoding;
        settings.displayHook = CountHook;
        gHookCalls = 0;
        {
            FaultHost host;
            setup(host);
            o.status = ImportPic(out_.c_str(), mode_ == Mode::Create ? 1u : 0u, FilterMessageModule(), 0, pic_.c_str());
            o.openFiles = host.OpenFiles();
            o.liveBlocks = host.LiveBlocks();
            o.liveTables = host.LiveTables();
            o.calls = host.Calls();
        }
        settings.textEncoding = TextEncoding::None;
        settings.displayHook = nullptr;
        o.hookCalls = gHookCalls;
        o.after = oracle::ReadIfExists(out_);
        o.tempLeft = FileExists(temp_);
        return o;
    }

    bool CreateMode() const { return mode_ == Mode::Create; }

private:
    const Sample& sample_;
    Mode mode_;
    ScratchDir dir_;
    std::string pic_, out_, temp_;
    Bytes appendBase_;
};

// Handles that the baseline's calls reveal: the PIC file is the first
// whose size is asked for, the temporary metafile the first written after
// its create.
struct Handles {
    HostFile pic = 0;
    HostFile temp = 0;
};

Handles FindHandles(const std::vector<Call>& calls) {
    Handles h;
    bool created = false;
    for (const Call& c : calls) {
        if (h.pic == 0 && c.op == Op::FileSize) h.pic = c.handle;
        if (c.op == Op::FileCreate && c.path == "PIC2CGM.TMP") created = true;
        if (created && h.temp == 0 && c.op == Op::FileWrite) h.temp = c.handle;
    }
    return h;
}

std::string Describe(const Sample& s, bool create, std::uint32_t n, const Call& c) {
    char text[160];
    std::snprintf(text, sizeof text, "%s, %s mode, call %u (%s) failing", s.name, create ? "create" : "append", n,
                  OpName(c.op));
    return text;
}

// The checks that hold after every import, whatever failed.
void ExpectClean(const Outcome& o, const std::string& where, bool deleteFailed) {
    EXPECT_EQ(o.openFiles, 0u) << where;
    EXPECT_EQ(o.liveBlocks, 0u) << where;
    EXPECT_EQ(o.liveTables, 0u) << where;
    if (!deleteFailed) {
        EXPECT_FALSE(o.tempLeft) << where << ": PIC2CGM.TMP left";
    }
    EXPECT_LE(o.hookCalls, 1u) << where;
    EXPECT_EQ(oracle::CheckShown(o.status, o.hookCalls), "") << where;
}

const Sample kSamples[] = {
    {"chart", ChartPicture, TextEncoding::None, true},
    {"multi-chunk", MultiChunkPicture, TextEncoding::None, false},
    {"long-text", LongTextPicture, TextEncoding::Utf8, true},
};

class FaultSweep : public ::testing::TestWithParam<std::tuple<Sample, Mode>> {};

TEST_P(FaultSweep, EveryHostOperationFailingInTurn) {
    const auto& [sample, mode] = GetParam();
    SweepFixture fixture(sample, mode);
    const bool create = fixture.CreateMode();

    Outcome baseline = fixture.Run([](FaultHost&) {});
    ASSERT_EQ(baseline.status, 0) << sample.name;
    ExpectClean(baseline, sample.name, false);
    Bytes baselineMetafile;
    ASSERT_EQ(oracle::CheckOutput(create, baseline.before, baseline.after, true, &baselineMetafile), "");
    const std::vector<Call>& calls = baseline.calls;
    const Handles handles = FindHandles(calls);
    ASSERT_NE(handles.pic, 0u);
    ASSERT_NE(handles.temp, 0u);
    std::printf("[ sweep    ] %s, %s mode: %zu host operations injected\n", sample.name, create ? "create" : "append",
                calls.size());
    RecordProperty("host_operations", static_cast<int>(calls.size()));

    for (std::uint32_t n = 1; n <= calls.size(); ++n) {
        const Call& failing = calls[n - 1];
        const Status injected = failing.op == Op::ReadFontPreferences ? kInjectedPrefs : kInjected;
        Outcome o = fixture.Run([&](FaultHost& host) { host.FailNthCall(n, injected); });
        const std::string where = Describe(sample, create, n, failing);

        // Up to the failing call the import does what the baseline did.
        ASSERT_GE(o.calls.size(), n) << where;
        ASSERT_EQ(o.calls[n - 1].op, failing.op) << where;

        // The samples seek anywhere in the PIC file, so a failed seek there
        // may lead to any outcome that bytes can give.
        std::vector<Status> allowed =
            oracle::ExpectedStatuses(calls, n - 1, handles.pic, injected, oracle::PicSeeks::Anywhere);
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), o.status), allowed.end())
            << where << ": status 0x" << std::hex << o.status;
        ExpectClean(o, where, failing.op == Op::FileDelete);
        EXPECT_EQ(oracle::CheckOutput(create, o.before, o.after, o.status == 0), "") << where;
        // A failure whose result is not examined changes nothing the
        // picture decides, so the metafile is the baseline's; only the
        // character sets and the screen may change what is written.
        if (o.status == 0 && failing.op != Op::FileSeek && failing.op != Op::CharsetFlags &&
            failing.op != Op::TableRequest && failing.op != Op::Translate && failing.op != Op::MemAlloc &&
            failing.op != Op::MemLock) {
            Bytes metafile;
            oracle::CheckOutput(create, o.before, o.after, true, &metafile);
            EXPECT_EQ(metafile, baselineMetafile) << where;
        }
        if (HasFatalFailure()) return;
    }
}

// Every write to the temporary metafile failing in turn: the first failing
// write ends the import with its status and nothing reaches the output.
TEST_P(FaultSweep, EveryMetafileWriteFailingInTurn) {
    const auto& [sample, mode] = GetParam();
    SweepFixture fixture(sample, mode);
    const bool create = fixture.CreateMode();

    Outcome baseline = fixture.Run([](FaultHost&) {});
    ASSERT_EQ(baseline.status, 0);
    const Handles handles = FindHandles(baseline.calls);
    std::vector<std::uint32_t> metafileWrites;  // ordinals among all file writes
    std::uint32_t ordinal = 0;
    for (const Call& c : baseline.calls) {
        if (c.op != Op::FileWrite) continue;
        ++ordinal;
        if (c.handle == handles.temp) metafileWrites.push_back(ordinal);
    }
    ASSERT_FALSE(metafileWrites.empty());
    std::printf("[ sweep    ] %s, %s mode: %zu metafile writes failed in turn\n", sample.name,
                create ? "create" : "append", metafileWrites.size());

    for (std::uint32_t nth : metafileWrites) {
        Outcome o = fixture.Run([&](FaultHost& host) { host.FailNthOf(Op::FileWrite, nth, PIC_HOST_WRITE_FAILED); });
        const std::string where = std::string(sample.name) + ", metafile write " + std::to_string(nth);
        EXPECT_EQ(o.status, PIC_HOST_WRITE_FAILED) << where;
        ExpectClean(o, where, false);
        EXPECT_EQ(oracle::CheckOutput(create, o.before, o.after, false), "") << where;
        // The output file is never opened once a metafile write has failed.
        for (const Call& c : o.calls) {
            EXPECT_NE(c.op, Op::StructWrite) << where;
            if (create) {
                EXPECT_FALSE(c.op == Op::FileCreate && c.path != "PIC2CGM.TMP") << where;
            }
        }
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, FaultSweep,
                         ::testing::Combine(::testing::ValuesIn(kSamples),
                                            ::testing::Values(Mode::Create, Mode::Append)),
                         [](const ::testing::TestParamInfo<std::tuple<Sample, Mode>>& p) {
                             std::string name = std::get<0>(p.param).name;
                             for (char& ch : name) {
                                 if (ch == '-') ch = '_';
                             }
                             return name + (std::get<1>(p.param) == Mode::Create ? "_Create" : "_Append");
                         });

}  // namespace
}  // namespace picf::testing
