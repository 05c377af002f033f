// Every host operation of a whole import, failed one at a time: the first
// call, the second, ... up to the last. Whatever fails, the status that
// comes back is the failing operation's (or success, where the import does
// not act on the result), a shown status was shown exactly once, nothing
// stays open or allocated, the temporary metafile is gone, and the output
// file is either complete or byte for byte as it was, in create mode
// (which replaces an existing file) and in append mode alike, with no
// file of the import's left beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "entry/import.h"
#include "host/host_settings.h"
#include "resources/string_table.h"
#include "tests/entry/entry_fixture.h"
#include "testkit/fault_host.h"
#include "testkit/import_oracle.h"

namespace picf::testing {
namespace {

// A picture that reads its data in three chunks, calls a sub-picture and
// converts to a metafile that is copied in three chunks. The sub-picture
// call and its body lie in the last chunk, so every seek of the PIC file
// goes where the file already stands, and a seek that fails changes
// nothing.
std::vector<std::uint8_t> SweepPicture() {
    PicBuilder pic;
    pic.ReserveTable();
    std::vector<std::vector<std::pair<unsigned, unsigned>>> polygons(3);
    for (unsigned p = 0; p < 3; ++p)
        for (unsigned i = 0; i < 180; ++i) polygons[p].push_back({(i * 17 + p) % 3200, (i * 29) % 2311});
    pic.Polygons(true, polygons).Colour(2).Font(1).CharSize(120, 180).Polygons(false, {{{5, 5}, {60, 5}, {30, 40}}});
    EXPECT_GT(pic.ByteOffset(), 2048u);  // into the third chunk
    pic.Sub(0).Line(500, 600).End().AlignToByte();
    pic.SetTableEntry(0, pic.ByteOffset());
    pic.Colour(4).Line(700, 800).Scale(512, 256).Line(10, 10).End();
    return pic.File();
}

bool IsScreenCall(Op op) { return op >= Op::GetDC && op <= Op::ReleaseDC; }

std::string ExpectedText(Status s) {
    char buffer[256];
    s = WithoutShown(s);
    if (LookupModuleString(FilterMessageModule(), s, buffer, 255) != 0) return buffer;
    return "#" + std::to_string(s >> 8) + ":" + std::to_string(s & 0xFF);
}

// create mode, and the status every failing call returns.
using SweepParam = std::tuple<bool, Status>;

class FailureSweepTest : public EntryTest, public ::testing::WithParamInterface<SweepParam> {
protected:
    const std::vector<std::uint8_t> kExisting = {0x01, 0x00, 0x93, 0xFF, 0x42, 0x17, 0x99};  // odd length

    std::string out_, pic_;

    void Prepare() {
        std::filesystem::remove(File("PIC2CGM.TMP"));
        std::filesystem::remove(out_);
        WriteFileBytes(out_, kExisting);
        ShownMessages().clear();
    }
    Status Run() {
        return ImportPic(out_.c_str(), std::get<0>(GetParam()) ? 1 : 0, FilterMessageModule(), 0, pic_.c_str());
    }
};

TEST_P(FailureSweepTest, EveryCallFailedInTurn) {
    const bool create = std::get<0>(GetParam());
    const Status injected = std::get<1>(GetParam());
    pic_ = WriteFile("sweep.pic", SweepPicture());
    out_ = File("out.rt");

    // The run without failures: its calls, and the output it makes.
    Prepare();
    std::vector<Call> clean;
    {
        FaultHost host;
        ASSERT_EQ(Run(), 0);
        clean = host.Calls();
        ASSERT_EQ(host.OpenFiles(), 0u);
    }
    const std::vector<std::uint8_t> good = ReadFileBytes(out_);
    const std::size_t recordAt = create ? 2 : kExisting.size() + 1;
    ASSERT_GT(good.size(), recordAt + 18 + 2048) << "the metafile is copied in three chunks";
    ASSERT_EQ(ReadRecord(good, recordAt).length, good.size() - recordAt);
    ExpectRecord(good, recordAt, static_cast<std::uint32_t>(good.size() - recordAt - 18));
    ExpectMetafileFrame(good, recordAt + 18, static_cast<std::uint32_t>(good.size() - recordAt - 18));
    if (!create) {
        EXPECT_TRUE(std::equal(kExisting.begin(), kExisting.end(), good.begin()));
        EXPECT_EQ(good[kExisting.size()], 0x3F);
    }
    ASSERT_FALSE(TempMetafileExists());

    // The handles of the clean run: the PIC file is sized first, the
    // output file takes the structure write.
    auto firstOf = [&](Op op) {
        auto it = std::find_if(clean.begin(), clean.end(), [op](const Call& c) { return c.op == op; });
        return it == clean.end() ? 0u : it->handle;
    };
    const HostFile picFile = firstOf(Op::FileSize);
    ASSERT_NE(picFile, 0u);
    ASSERT_NE(firstOf(Op::StructWrite), picFile);

    for (std::uint32_t n = 1; n <= clean.size() && !HasFailure(); ++n) {
        const Call& failing = clean[n - 1];
        SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(clean.size()) + ": " + OpName(failing.op) +
                     (failing.path.empty() ? "" : " " + failing.path));
        Prepare();
        Status status = 0;
        {
            FaultHost host;
            host.FailNthCall(n, injected);
            status = Run();
            ASSERT_TRUE(host.Injected());
            ASSERT_GE(host.CallCount(), n);
            ASSERT_EQ(host.Calls()[n - 1].op, failing.op) << "the runs part before the failure";
            EXPECT_EQ(host.OpenFiles(), 0u);
            EXPECT_EQ(host.LiveBlocks(), 0u);
            EXPECT_EQ(host.LiveTables(), 0u);
            if (failing.op == Op::FileOpenRead) {
                EXPECT_EQ(host.CountOf(Op::ReadFontPreferences), 0u);
            }
        }

        // The picture's seeks of the PIC file go where the file stands, so
        // each failure has exactly one outcome.
        const std::vector<Status> allowed =
            oracle::ExpectedStatuses(clean, n - 1, picFile, injected, oracle::PicSeeks::InPlace);
        ASSERT_EQ(allowed.size(), 1u);
        const Status expected = allowed.front();
        EXPECT_EQ(status, expected) << std::hex << "0x" << status << " for 0x" << expected;

        // Shown at most once, and only what bit 15 announces.
        if ((status & STATUS_SHOWN) != 0 && failing.op != Op::FileOpenRead) {
            EXPECT_EQ(ShownMessages(), std::vector<std::string>{ExpectedText(status)});
        } else {
            EXPECT_TRUE(ShownMessages().empty());
        }

        bool tempDeleteFailed = failing.op == Op::FileDelete && failing.path == "PIC2CGM.TMP";
        EXPECT_EQ(TempMetafileExists(), tempDeleteFailed);

        if (status == 0) {
            std::vector<std::uint8_t> file = ReadFileBytes(out_);
            if (IsScreenCall(failing.op)) {
                // The display size may differ; everything else may not.
                ASSERT_EQ(file.size(), good.size());
                for (std::size_t i = recordAt + 14; i < recordAt + 18; ++i) file[i] = good[i];
            }
            EXPECT_TRUE(file == good) << "the output is not the complete record and metafile";
        } else {
            EXPECT_EQ(ReadFileBytes(out_), kExisting) << "a failed import changed the output";
        }
        // The scratch directory holds the picture, the output and at most
        // the temporary metafile whose deletion failed.
        std::size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(scratch_->Path())) {
            (void)entry;
            ++entries;
        }
        EXPECT_EQ(entries, tempDeleteFailed ? 3u : 2u) << "a file of the import was left behind";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FailureSweepTest,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(Status{PIC_HOST_IO_ERROR}, Status{0x1E05},
                                                              Status{PIC_STATUS_SHOWN | PIC_ERR_METAFILE_BITS})),
                         [](const ::testing::TestParamInfo<SweepParam>& p) {
                             char name[32];
                             std::snprintf(name, sizeof name, "%s_%04X", std::get<0>(p.param) ? "Create" : "Append",
                                           static_cast<unsigned>(std::get<1>(p.param)));
                             return std::string(name);
                         });

}  // namespace
}  // namespace picf::testing
