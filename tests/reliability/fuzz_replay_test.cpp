// Replays the fuzz target's seed corpus and every input the fuzzer has
// found to fail (fuzz/regressions) through the same checks, so that each
// fixed fault stays fixed in every build, with or without the fuzzer.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/fuzz_convert.h"
#include "testkit/fuzz_import.h"
#include "testkit/import_oracle.h"

namespace picf::testing {
namespace {

std::vector<std::filesystem::path> InputsIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every seed, and every input kept in fuzz/regressions after it once
// failed, passes the fuzz target's checks.
TEST(FuzzReplay, SeedsAndKeptInputsPassEveryCheck) {
    std::vector<std::filesystem::path> files = InputsIn(PICF_FUZZ_DIR "/corpus");
    ASSERT_GE(files.size(), 10u);
    std::vector<std::filesystem::path> kept = InputsIn(PICF_FUZZ_DIR "/regressions");
    files.insert(files.end(), kept.begin(), kept.end());
    for (const auto& file : files) {
        std::optional<oracle::Bytes> bytes = oracle::ReadIfExists(file.string());
        ASSERT_TRUE(bytes.has_value()) << file;
        std::uint16_t status = 0;
        EXPECT_EQ(fuzzing::RunFuzzInput(bytes->data(), bytes->size(), &status), "")
            << file << " (status 0x" << std::hex << status << ")";
    }
}

// The seeds reach the statuses they were made for, so the corpus really
// starts the fuzzer at the paths it names.
TEST(FuzzReplay, SeedsEndAsTheirNamesSay) {
    struct Expected {
        const char* seed;
        std::uint16_t status;
    };
    const Expected expected[] = {
        {"end-only", 0},
        {"drawing", 0},
        {"drawing-no-end", 0x9D04},
        {"no-fonts", 0x9D01},
        {"operand-cut", 0x9D04},
        {"texts-translated", 0},
        {"subpictures", 0},
        {"self-call", 0x9D04},
        {"oversized", 0x0107},
        {"multi-chunk", 0},
        {"raw-empty", 0x9D04},
        {"raw-short", 0x0103},
        {"raw-bad-signature", 0x9D04},
        {"text-unterminated", 0x9D04},
    };
    for (const Expected& e : expected) {
        std::optional<oracle::Bytes> bytes = oracle::ReadIfExists(std::string(PICF_FUZZ_DIR "/corpus/") + e.seed);
        ASSERT_TRUE(bytes.has_value()) << e.seed;
        std::uint16_t status = 0xFFFF;
        EXPECT_EQ(fuzzing::RunFuzzInput(bytes->data(), bytes->size(), &status), "") << e.seed;
        EXPECT_EQ(status, e.status) << e.seed;
    }
}

// The conversion target's seeds, the import's (whose layout it shares)
// and every input kept in fuzz/convert-regressions pass its checks, and
// its own seeds reach the statuses their names say: each choice of the
// caller's buffer.
TEST(FuzzReplay, ConversionSeedsAndKeptInputsPassEveryCheck) {
    std::vector<std::filesystem::path> files = InputsIn(PICF_FUZZ_DIR "/convert-corpus");
    ASSERT_GE(files.size(), 8u);
    for (const char* dir : {PICF_FUZZ_DIR "/corpus", PICF_FUZZ_DIR "/convert-regressions"}) {
        std::vector<std::filesystem::path> more = InputsIn(dir);
        files.insert(files.end(), more.begin(), more.end());
    }
    for (const auto& file : files) {
        std::optional<oracle::Bytes> bytes = oracle::ReadIfExists(file.string());
        ASSERT_TRUE(bytes.has_value()) << file;
        std::uint16_t status = 0;
        EXPECT_EQ(fuzzing::RunConvertFuzzInput(bytes->data(), bytes->size(), &status), "")
            << file << " (status 0x" << std::hex << status << ")";
    }
    struct Expected {
        const char* seed;
        std::uint16_t status;
    };
    const Expected expected[] = {
        {"drawing-size-query", 0x010F},
        {"drawing-small-buffer", 0},
        {"multi-chunk-small-buffer", 0x010F},
        {"oversized-64k-buffer", 0x0107},
        {"texts-translated-64k-buffer", 0},
        {"subpictures-whole-room", 0},
        {"text-unterminated-small-buffer", 0x9D04},
        {"no-fonts-size-query", 0x9D01},
    };
    for (const Expected& e : expected) {
        std::optional<oracle::Bytes> bytes =
            oracle::ReadIfExists(std::string(PICF_FUZZ_DIR "/convert-corpus/") + e.seed);
        ASSERT_TRUE(bytes.has_value()) << e.seed;
        std::uint16_t status = 0xFFFF;
        EXPECT_EQ(fuzzing::RunConvertFuzzInput(bytes->data(), bytes->size(), &status), "") << e.seed;
        EXPECT_EQ(status, e.status) << e.seed;
    }
}

}  // namespace
}  // namespace picf::testing
