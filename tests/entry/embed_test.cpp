// EmbedMetafile on its own, over a temporary metafile made by the test:
// the record, the offsets in a new and an existing file, the size limit,
// the copy in chunks and the display size from the screen settings.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "entry/embed.h"
#include "entry/module_state.h"
#include "host/default_calls.h"
#include "host/host.h"
#include "host/host_settings.h"
#include "tests/entry/entry_fixture.h"
#include "testkit/fault_host.h"

namespace picf::testing {
namespace {

// n bytes that differ from one position to the next.
std::vector<std::uint8_t> Pattern(std::uint32_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + i / 256) & 0xFF);
    return bytes;
}

class EmbedTest : public EntryTest {
protected:
    // Creates "PIC2CGM.TMP" with the given bytes, as the conversion leaves
    // it: open, its position at the end, its handle in module-wide state.
    void MakeTempMetafile(const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(HostFileCreate("PIC2CGM.TMP", 1, &temp_), 0);
        if (!bytes.empty()) {
            ASSERT_EQ(HostFileWrite(temp_, bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0);
        }
        Module().tempMetafile = temp_;
    }
    void TearDown() override {
        if (temp_ != 0) {
            HostFileClose(temp_);
            HostFileDelete("PIC2CGM.TMP");
            Module().tempMetafile = 0;
        }
        EntryTest::TearDown();
    }
    HostFile temp_ = 0;
};

class EmbedSizeTest : public EmbedTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(EmbedSizeTest, CreateWritesLeadingWordRecordAndMetafile) {
    const std::uint32_t n = GetParam();
    const std::vector<std::uint8_t> metafile = Pattern(n);
    MakeTempMetafile(metafile);
    std::string out = File("out.rt");
    ASSERT_EQ(EmbedMetafile(DefaultHostContext(), Module().tempMetafile, out.c_str(), 1), 0);
    std::vector<std::uint8_t> file = ReadFileBytes(out);
    ASSERT_EQ(file.size(), 20 + n);
    EXPECT_EQ(file[0], 0x01);
    EXPECT_EQ(file[1], 0x00);
    ExpectRecord(file, 2, n);
    EXPECT_TRUE(std::equal(metafile.begin(), metafile.end(), file.begin() + 20));
}

INSTANTIATE_TEST_SUITE_P(Sizes, EmbedSizeTest, ::testing::Values(0u, 1u, 390u, 1023u, 1024u, 1025u, 2500u, 65517u));

TEST_F(EmbedTest, LargestMetafileAnnouncesLength65535) {
    MakeTempMetafile(Pattern(65517));
    ASSERT_EQ(EmbedMetafile(DefaultHostContext(), Module().tempMetafile, File("out.rt").c_str(), 1), 0);
    std::vector<std::uint8_t> file = ReadFileBytes(File("out.rt"));
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 4, file.begin() + 8),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0x00, 0x00}));
}

// One byte over the limit: 0x0107 before the output file is created or
// opened, in either mode.
TEST_F(EmbedTest, MetafileOverTheLimitNeverTouchesTheOutput) {
    MakeTempMetafile(Pattern(65518));
    const std::vector<std::uint8_t> existing = {0x01, 0x00, 0x93};
    std::string appendTo = WriteFile("existing.rt", existing);
    FaultHost host;
    EXPECT_EQ(EmbedMetafile(DefaultHostContext(), Module().tempMetafile, File("new.rt").c_str(), 1),
              PIC_HOST_METAFILE_TOO_LARGE);
    EXPECT_EQ(EmbedMetafile(DefaultHostContext(), Module().tempMetafile, appendTo.c_str(), 0),
              PIC_HOST_METAFILE_TOO_LARGE);
    EXPECT_EQ(host.CountOf(Op::FileCreate) + host.CountOf(Op::FileOpen), 0u);
    EXPECT_EQ(host.CountOf(Op::FileWrite) + host.CountOf(Op::StructWrite), 0u);
    EXPECT_FALSE(FileExists(File("new.rt")));
    EXPECT_EQ(ReadFileBytes(appendTo), existing);
}

struct AppendCase {
    std::uint32_t existing;  // length of the file before
    std::uint32_t record;    // where the record goes
};

class EmbedAppendTest : public EmbedTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(EmbedAppendTest, RecordStartsAtAnEvenOffsetBehindTheOldBytes) {
    const AppendCase& c = GetParam();
    const std::vector<std::uint8_t> metafile = Pattern(390);
    MakeTempMetafile(metafile);
    std::vector<std::uint8_t> before(c.existing);
    for (std::uint32_t i = 0; i < c.existing; ++i) before[i] = static_cast<std::uint8_t>(0xA0 + i % 16);
    std::string out = WriteFile("out.rt", before);
    ASSERT_EQ(EmbedMetafile(DefaultHostContext(), Module().tempMetafile, out.c_str(), 0), 0);
    std::vector<std::uint8_t> file = ReadFileBytes(out);
    ASSERT_EQ(file.size(), c.record + 18 + 390);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), file.begin()));
    if (c.record != c.existing) {
        EXPECT_EQ(file[c.existing], 0x3F);
    }
    ExpectRecord(file, c.record, 390);
    EXPECT_TRUE(std::equal(metafile.begin(), metafile.end(), file.begin() + c.record + 18));
}

INSTANTIATE_TEST_SUITE_P(ExistingLengths, EmbedAppendTest,
                         ::testing::Values(AppendCase{0, 0}, AppendCase{1, 2}, AppendCase{2, 2}, AppendCase{5, 6},
                                           AppendCase{6, 6}, AppendCase{7, 8}, AppendCase{410, 410},
                                           AppendCase{8193, 8194}));

TEST_F(EmbedTest, AppendToAMissingFileReturnsTheOpenStatus) {
    MakeTempMetafile(Pattern(390));
    FaultHost host;
    EXPECT_EQ(EmbedMetafile(DefaultHostContext(), Module().tempMetafile, File("missing.rt").c_str(), 0),
              PIC_HOST_FILE_NOT_FOUND);
    EXPECT_EQ(host.CountOf(Op::FileWrite) + host.CountOf(Op::StructWrite), 0u);
    EXPECT_FALSE(FileExists(File("missing.rt")));
    EXPECT_EQ(host.OpenFiles(), 0u);
}

TEST_F(EmbedTest, CopiesThroughChunksOf1024Bytes) {
    MakeTempMetafile(Pattern(2500));
    FaultHost host;
    ASSERT_EQ(EmbedMetafile(DefaultHostContext(), Module().tempMetafile, File("out.rt").c_str(), 1), 0);
    std::vector<std::uint32_t> reads, writes;
    for (const Call& c : host.Calls()) {
        if (c.op == Op::FileRead && c.handle == temp_) reads.push_back(c.size);
        if (c.op == Op::FileWrite && c.handle != temp_) writes.push_back(c.size);
    }
    EXPECT_EQ(reads, (std::vector<std::uint32_t>{1024, 1024, 452}));
    EXPECT_EQ(writes, (std::vector<std::uint32_t>{2, 1024, 1024, 452}));  // the leading word first
    EXPECT_EQ(host.CountOf(Op::MemAlloc), 0u);
    EXPECT_EQ(host.OpenFiles(), 0u);  // the output file is closed
    std::uint32_t size = 0;
    EXPECT_EQ(HostFileSize(temp_, &size), 0) << "the temporary metafile stays open for the caller";
}

// A disk that fills up during the write, made by a file-size limit on the
// process: past it every write fails as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        struct rlimit limit = saved_;
        limit.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Active() const { return active_; }

private:
    struct rlimit saved_ {};
    bool active_ = false;
};

// The host holds writes back; a disk that fills up is caught before the
// call returns, and the output is put back: an appended file cut back, a
// replaced one left as it was, with nothing of the import's beside it.
TEST_F(EmbedTest, FullDiskIsReportedAndTheOutputPutBack) {
    const std::vector<std::uint8_t> old = {0x01, 0x00, 'o', 'l', 'd', '!'};
    for (std::uint32_t createNew : {0u, 1u}) {
        SCOPED_TRACE(createNew == 1 ? "create over an existing file" : "append");
        std::string out = WriteFile("out.rt", old);
        MakeTempMetafile(Pattern(2500));
        {
            FileSizeLimit limit(1000);
            if (!limit.Active()) GTEST_SKIP() << "cannot limit the file size";
            FaultHost host;
            EXPECT_EQ(EmbedMetafile(DefaultHostContext(), Module().tempMetafile, out.c_str(), createNew),
                      PIC_HOST_WRITE_FAILED);
            EXPECT_EQ(host.OpenFiles(), 0u);
        }
        EXPECT_EQ(ReadFileBytes(out), old);
        std::size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(scratch_->Path())) {
            EXPECT_TRUE(entry.path().filename() == "out.rt" || entry.path().filename() == "PIC2CGM.TMP")
                << entry.path();
            ++entries;
        }
        EXPECT_EQ(entries, 2u);
        HostFileClose(temp_);
        HostFileDelete("PIC2CGM.TMP");
        temp_ = 0;
    }
}

// Outputs that are no regular file: a device, a FIFO, a directory. None is
// opened for writing, deleted or replaced, in either mode.
TEST_F(EmbedTest, AnOutputThatIsNoRegularFileIsRefusedAndLeftAlone) {
    std::string fifo = File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(File("dir"));
    struct Case {
        std::string path;
        Status status;
        bool device;
    };
    const Case cases[] = {
        {"/dev/full", PIC_HOST_NOT_REGULAR_FILE, true},
        {"/dev/null", PIC_HOST_NOT_REGULAR_FILE, true},
        {fifo, PIC_HOST_NOT_REGULAR_FILE, false},
        {File("dir"), PIC_HOST_ACCESS_DENIED, false},
    };
    MakeTempMetafile(Pattern(100));
    for (const Case& c : cases) {
        for (std::uint32_t createNew : {0u, 1u}) {
            SCOPED_TRACE(c.path + (createNew == 1 ? ", create" : ", append"));
            std::error_code ec;
            if (c.device && !std::filesystem::is_character_file(c.path, ec)) continue;
            FaultHost host;
            EXPECT_EQ(EmbedMetafile(DefaultHostContext(), Module().tempMetafile, c.path.c_str(), createNew), c.status);
            EXPECT_EQ(host.OpenFiles(), 0u);
            EXPECT_EQ(host.CountOf(Op::FileWrite), 0u);
            auto kind = std::filesystem::symlink_status(c.path, ec).type();
            EXPECT_TRUE(kind == std::filesystem::file_type::character || kind == std::filesystem::file_type::fifo ||
                        kind == std::filesystem::file_type::directory)
                << "the output was replaced";
        }
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_empty(File("dir")));
}

// A symbolic link as the output of create mode is followed: its file is
// replaced whole and the link stays a link. A read-only file is refused.
TEST_F(EmbedTest, CreateFollowsALinkAndRefusesAReadOnlyFile) {
    std::string target = WriteFile("target.rt", {0x01, 0x00, 'o', 'l', 'd'});
    std::string link = File("link.rt");
    std::filesystem::create_symlink("target.rt", link);
    MakeTempMetafile(Pattern(300));
    ASSERT_EQ(EmbedMetafile(DefaultHostContext(), Module().tempMetafile, link.c_str(), 1), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    std::vector<std::uint8_t> file = ReadFileBytes(target);
    ASSERT_EQ(file.size(), 20u + 300u);
    ExpectRecord(file, 2, 300);

    std::string readOnly = WriteFile("ro.rt", {0x01, 0x00});
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
    EXPECT_EQ(EmbedMetafile(DefaultHostContext(), Module().tempMetafile, readOnly.c_str(), 1), PIC_HOST_ACCESS_DENIED);
    EXPECT_EQ(EmbedMetafile(DefaultHostContext(), Module().tempMetafile, readOnly.c_str(), 0), PIC_HOST_ACCESS_DENIED);
    EXPECT_EQ(ReadFileBytes(readOnly), (std::vector<std::uint8_t>{0x01, 0x00}));
}

struct ScreenCase {
    std::int32_t width, height, dpi;
    std::uint16_t displayWidth, displayHeight;
};

class EmbedScreenTest : public EmbedTest, public ::testing::WithParamInterface<ScreenCase> {};

// Three quarters of the screen, rounded up in pixels, in hundredths of a
// millimetre; the pixel arithmetic is on the low 16 bits.
TEST_P(EmbedScreenTest, DisplaySizeIsThreeQuartersOfTheScreen) {
    const ScreenCase& c = GetParam();
    CurrentHostSettings().screenWidth = c.width;
    CurrentHostSettings().screenHeight = c.height;
    CurrentHostSettings().screenDpi = c.dpi;
    MakeTempMetafile(Pattern(390));
    ASSERT_EQ(EmbedMetafile(DefaultHostContext(), Module().tempMetafile, File("out.rt").c_str(), 1), 0);
    RecordView r = ReadRecord(ReadFileBytes(File("out.rt")), 2);
    EXPECT_EQ(r.displayWidth, c.displayWidth);
    EXPECT_EQ(r.displayHeight, c.displayHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, EmbedScreenTest,
    ::testing::Values(ScreenCase{1024, 768, 96, 20320, 15240},  // 768 x 576 pixels
                      ScreenCase{1366, 768, 96, 27120, 15240},  // 1025 pixels wide
                      ScreenCase{1920, 1080, 120, 30480, 17145}, ScreenCase{800, 600, 72, 21167, 15875},
                      ScreenCase{3, 1, 96, 79, 26},                     // 3 - 0 and 1 - 0 pixels
                      ScreenCase{65536 + 1024, 768, 96, 20320, 15240},  // only the low 16 bits count
                      ScreenCase{4000, 3000, 96, 13839, 59531}));       // 79375 keeps its low 16 bits

TEST_F(EmbedTest, ScreenIsMeasuredInHimetricAndThePreviousModeRestored) {
    MakeTempMetafile(Pattern(390));
    HostDC dc = HostGetDC();
    HostSetMapMode(dc, MAPMODE_TEXT);
    FaultHost host;
    ASSERT_EQ(EmbedMetafile(DefaultHostContext(), Module().tempMetafile, File("out.rt").c_str(), 1), 0);
    EXPECT_EQ(HostSetMapMode(dc, MAPMODE_TEXT), MAPMODE_TEXT);
    HostReleaseDC(dc);
    std::vector<Call> screen;
    for (const Call& c : host.Calls())
        if (c.op >= Op::GetDC) screen.push_back(c);
    ASSERT_EQ(screen.size(), 7u + 2u);  // with the two calls of the test itself
    EXPECT_EQ(screen[0].op, Op::GetDC);
    EXPECT_EQ(screen[3].op, Op::SetMapMode);
    EXPECT_EQ(screen[3].size, 3u);  // MM_HIMETRIC
    EXPECT_EQ(screen[4].op, Op::DPtoLP);
    EXPECT_EQ(screen[4].size, 2u);  // both points in one call
    EXPECT_EQ(screen[5].op, Op::SetMapMode);
    EXPECT_EQ(screen[5].size, static_cast<std::uint32_t>(MAPMODE_TEXT));  // the previous mode
    EXPECT_EQ(screen[6].op, Op::ReleaseDC);
}

}  // namespace
}  // namespace picf::testing
