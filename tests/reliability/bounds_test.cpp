// The interpreter's resource bounds on hostile pictures: nesting, the
// instruction budget of sub-pictures and the metafile's size on disk.
// Each import ends with its status, leaves nothing behind, and the
// temporary metafile never holds more than one record can announce.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "entry/import.h"
#include "testkit/import_oracle.h"
#include "host/default_calls.h"
#include "host/host.h"
#include "host/host_settings.h"
#include "host/host_stats.h"
#include "resources/string_table.h"
#include "testkit/sample_pictures.h"
#include "testkit/pic_builder.h"
#include "testkit/test_files.h"

namespace picf::testing {
namespace {

constexpr std::uint32_t kLimit = 65517;
// Prologue, the polygon that holds the sub-picture table, epilogue.
constexpr std::uint32_t kTableOnly = 386 + 48 + 4;

// Wraps the active host and follows the temporary metafile's size on disk
// as it is written: its largest size over the whole import.
class TempSizeTracker {
public:
    TempSizeTracker() {
        inner_ = &ActiveHostOps();
        ops_ = *inner_;
        ops_.fileCreate = [](void* self, const char* path, std::uint16_t mode, HostFile* out) {
            Status s = self_->inner_->fileCreate(self, path, mode, out);
            if (s == PIC_STATUS_OK && std::strcmp(path, "PIC2CGM.TMP") == 0) {
                self_->temp_ = *out;
                self_->position_ = 0;
                self_->size_ = 0;
                ++self_->creates_;
            }
            return s;
        };
        ops_.fileWrite = [](void* self, HostFile file, const void* buffer, std::uint32_t count) {
            Status s = self_->inner_->fileWrite(self, file, buffer, count);
            if (s == PIC_STATUS_OK && file == self_->temp_ && self_->temp_ != 0) {
                self_->position_ += count;
                self_->size_ = std::max(self_->size_, self_->position_);
                self_->largest_ = std::max(self_->largest_, self_->size_);
            }
            return s;
        };
        ops_.fileSeek = [](void* self, HostFile file, std::uint32_t offset) -> Status {
            Status s = self_->inner_->fileSeek(self, file, offset);
            if (s == PIC_STATUS_OK && file == self_->temp_) self_->position_ = offset;
            return s;
        };
        ops_.fileClose = [](void* self, HostFile file) {
            if (file == self_->temp_) self_->temp_ = 0;
            return self_->inner_->fileClose(self, file);
        };
        self_ = this;
        previous_ = InstallHostOps(&ops_);
    }
    ~TempSizeTracker() {
        InstallHostOps(previous_ == &DefaultHostOps() ? nullptr : previous_);
        self_ = nullptr;
    }
    std::uint64_t Largest() const { return largest_; }
    unsigned Creates() const { return creates_; }

private:
    static inline TempSizeTracker* self_ = nullptr;
    const HostOps* inner_ = nullptr;
    const HostOps* previous_ = nullptr;
    HostOps ops_{};
    HostFile temp_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
    std::uint64_t largest_ = 0;
    unsigned creates_ = 0;
};

unsigned gHookCalls = 0;
void PICF_HOST_CALL CountHook(const char*, std::uint32_t) { ++gHookCalls; }

struct BoundCase {
    const char* name;
    std::vector<std::uint8_t> (*picture)();
    Status status;
    std::uint32_t largestMin;  // the temporary metafile's largest size on disk
    std::uint32_t largestMax;
};

std::vector<std::uint8_t> SelfCall() { return SelfCallingPicture(); }
std::vector<std::uint8_t> FanOut4() { return FanOutPicture(4); }
std::vector<std::uint8_t> FanOut3() { return FanOutPicture(3); }
std::vector<std::uint8_t> FanOut2() { return FanOutPicture(2); }
std::vector<std::uint8_t> Chain16() { return FanOutPicture(1); }
std::vector<std::uint8_t> Oversized() { return OversizedPicture(300); }
// 390 + 10 x 6511 + 4 x 4 = 65516 bytes: the largest even metafile that fits.
std::vector<std::uint8_t> Largest() { return MeasuredPicture(6511, 4); }
// 390 + 10 x 6512 + 4 x 2 = 65518.
std::vector<std::uint8_t> OneWordOver() { return MeasuredPicture(6512, 2); }

class Bounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(Bounds, EndsWithItsStatusAndKeepsTheMetafileWithinOneRecord) {
    const BoundCase& c = GetParam();
    ScratchDir dir;
    std::string pic = dir.File("hostile.pic");
    std::string out = dir.File("out.rtf");
    WriteFileBytes(pic, c.picture());
    CurrentHostSettings().displayHook = CountHook;
    gHookCalls = 0;

    HostStats start = DefaultHostStats();
    Status status = 0;
    std::uint64_t largest = 0;
    {
        TempSizeTracker tracker;
        status = ImportPic(out.c_str(), 1, FilterMessageModule(), 0, pic.c_str());
        largest = tracker.Largest();
        EXPECT_EQ(tracker.Creates(), 1u);
    }
    HostStats end = DefaultHostStats();
    CurrentHostSettings().displayHook = nullptr;

    EXPECT_EQ(status, c.status);
    EXPECT_LE(largest, kLimit);
    EXPECT_GE(largest, c.largestMin);
    EXPECT_LE(largest, c.largestMax);
    EXPECT_EQ(end.openFiles, start.openFiles);
    EXPECT_EQ(end.liveBlocks, start.liveBlocks);
    EXPECT_EQ(end.liveTables, start.liveTables);
    EXPECT_FALSE(FileExists(dir.File("PIC2CGM.TMP")));
    EXPECT_EQ(oracle::CheckShown(status, gHookCalls), "");
    EXPECT_EQ(oracle::CheckOutput(true, std::nullopt, oracle::ReadIfExists(out), status == 0), "");
}

INSTANTIATE_TEST_SUITE_P(HostilePictures, Bounds,
                         ::testing::Values(
                             // The table's polygon (48 bytes) between prologue and epilogue is
                             // all these pictures write. Nesting: the chain opens a 17th level.
                             BoundCase{"SelfCall", SelfCall, 0x9D04, kTableOnly, kTableOnly},
                             // 4^16 and 3^16 calls that write nothing: the instruction budget.
                             BoundCase{"FanOut4", FanOut4, 0x9D04, kTableOnly, kTableOnly},
                             BoundCase{"FanOut3", FanOut3, 0x9D04, kTableOnly, kTableOnly},
                             // Within both bounds: 2^16 leaf calls, and 16 levels deep.
                             BoundCase{"FanOut2", FanOut2, 0, kTableOnly, kTableOnly},
                             BoundCase{"Chain16", Chain16, 0, kTableOnly, kTableOnly},
                             // 80 KB of polygons: written up to the limit, then counted only.
                             BoundCase{"Oversized", Oversized, 0x0107, kLimit - 268, kLimit},
                             BoundCase{"Largest", Largest, 0, 65516, 65516},
                             BoundCase{"OneWordOver", OneWordOver, 0x0107, 65516, 65516}),
                         [](const ::testing::TestParamInfo<BoundCase>& p) { return std::string(p.param.name); });

// The measured pictures are what their names say: a metafile of 65516
// bytes is embedded whole with a record length of 65534.
TEST(Bounds, LargestMetafileIsEmbeddedWhole) {
    ScratchDir dir;
    std::string pic = dir.File("largest.pic");
    std::string out = dir.File("out.rtf");
    WriteFileBytes(pic, MeasuredPicture(6511, 4));
    ASSERT_EQ(ImportPic(out.c_str(), 1, FilterMessageModule(), 0, pic.c_str()), 0);
    std::vector<std::uint8_t> file = ReadFileBytes(out);
    ASSERT_EQ(file.size(), 2u + 18u + 65516u);
    std::uint32_t length = file[4] | (file[5] << 8) | (file[6] << 16) | (static_cast<std::uint32_t>(file[7]) << 24);
    EXPECT_EQ(length, 65534u);
}

// A picture of 357,913,931 bytes, generated as it is read rather than
// stored: the signature, then colour instructions (12 metafile bytes per
// picture byte), then the end instruction. Its metafile would pass 4 GiB,
// where a 32-bit byte count wraps back to a size that looks small.
class GeneratedPicture {
public:
    static constexpr std::uint32_t kSize = 357913931;

    explicit GeneratedPicture(const std::string& stand_in) : standIn_(stand_in) {
        inner_ = &ActiveHostOps();
        ops_ = *inner_;
        ops_.fileOpenRead = [](void* self, const char* path, HostFile* out) {
            Status s = self_->inner_->fileOpenRead(self, path, out);
            if (s == PIC_STATUS_OK && self_->standIn_ == path) self_->handle_ = *out;
            return s;
        };
        ops_.fileSize = [](void* self, HostFile file, std::uint32_t* size) -> Status {
            if (file != self_->handle_) return self_->inner_->fileSize(self, file, size);
            *size = kSize;
            return PIC_STATUS_OK;
        };
        ops_.fileSeek = [](void* self, HostFile file, std::uint32_t offset) -> Status {
            if (file != self_->handle_) return self_->inner_->fileSeek(self, file, offset);
            self_->position_ = offset;
            return PIC_STATUS_OK;
        };
        ops_.fileRead = [](void* self, HostFile file, void* buffer, std::uint32_t count) -> Status {
            if (file != self_->handle_) return self_->inner_->fileRead(self, file, buffer, count);
            if (count > kSize - self_->position_) return PIC_HOST_READ_PAST_END;
            auto* bytes = static_cast<std::uint8_t*>(buffer);
            const std::vector<std::uint8_t>& signature = PicSignatureBytes();
            for (std::uint32_t i = 0; i < count; ++i) {
                std::uint32_t at = self_->position_ + i;
                bytes[i] = at < 17 ? signature[at] : at == kSize - 1 ? 0x60 : 0xB3;
            }
            self_->position_ += count;
            return PIC_STATUS_OK;
        };
        ops_.fileClose = [](void* self, HostFile file) {
            if (file == self_->handle_) self_->handle_ = 0;
            return self_->inner_->fileClose(self, file);
        };
        self_ = this;
        previous_ = InstallHostOps(&ops_);
    }
    ~GeneratedPicture() {
        InstallHostOps(previous_ == &DefaultHostOps() ? nullptr : previous_);
        self_ = nullptr;
    }
    GeneratedPicture(const GeneratedPicture&) = delete;
    GeneratedPicture& operator=(const GeneratedPicture&) = delete;

private:
    static inline GeneratedPicture* self_ = nullptr;
    std::string standIn_;
    const HostOps* inner_ = nullptr;
    const HostOps* previous_ = nullptr;
    HostOps ops_{};
    HostFile handle_ = 0;
    std::uint32_t position_ = 0;
};

// However long the picture, a metafile past the limit is refused with
// 0x0107 and the output is never written: the count of its bytes cannot
// wrap round to a size one record could announce.
TEST(Bounds, AMetafilePastFourGibibytesIsStillTooLarge) {
#ifndef NDEBUG
    GTEST_SKIP() << "runs 358 million instructions: left to the optimised build";
#endif
    ScratchDir dir;
    std::string pic = dir.File("generated.pic");
    std::string out = dir.File("out.rtf");
    WriteFileBytes(pic, PicSignatureBytes());
    Status status = 0;
    {
        GeneratedPicture generated(pic);
        status = ImportPic(out.c_str(), 1, FilterMessageModule(), 0, pic.c_str());
    }
    EXPECT_EQ(status, PIC_HOST_METAFILE_TOO_LARGE);
    EXPECT_FALSE(FileExists(out));
    EXPECT_FALSE(FileExists(dir.File("PIC2CGM.TMP")));
}

}  // namespace
}  // namespace picf::testing
