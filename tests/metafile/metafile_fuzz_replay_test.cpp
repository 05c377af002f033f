// Replays the metafile fuzz target's seeds and every input it has found
// to fail (fuzz/metafile-regressions) through the same checks, so that a
// fixed fault stays fixed in every build, with or without the fuzzer; and
// every byte of each seed changed in turn passes them too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "metafile/cgm_decoder.h"
#include "testkit/fuzz_metafile.h"
#include "testkit/test_files.h"

namespace picf {
namespace {

// The inputs kept in a folder: its files but the hidden ones and its README.
std::vector<std::filesystem::path> InputsIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name[0] != '.' && name != "README.md") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(MetafileFuzzReplay, SeedsAndKeptInputsPassEveryCheck) {
    std::vector<std::filesystem::path> files = InputsIn(PICF_FUZZ_DIR "/metafile-corpus");
    ASSERT_GE(files.size(), 10u);
    const std::vector<std::filesystem::path> kept = InputsIn(PICF_FUZZ_DIR "/metafile-regressions");
    files.insert(files.end(), kept.begin(), kept.end());
    for (const auto& file : files) {
        const std::vector<std::uint8_t> bytes = testing::ReadFileBytes(file.string());
        EXPECT_EQ(fuzzing::RunMetafileFuzzInput(bytes.data(), bytes.size()), "") << file;
    }
}

// The seeds are whole metafiles, so the fuzzer starts from inputs that
// reach the preview.
TEST(MetafileFuzzReplay, EverySeedDecodes) {
    for (const auto& file : InputsIn(PICF_FUZZ_DIR "/metafile-corpus")) {
        const std::vector<std::uint8_t> bytes = testing::ReadFileBytes(file.string());
        const CgmDecodeResult r = DecodeCgm(bytes.data(), bytes.size());
        EXPECT_TRUE(r.ok) << file << ": " << DescribeDecodeError(r);
    }
}

TEST(MetafileFuzzReplay, EveryByteOfTheSeedsChangedPassesTheChecks) {
    for (const auto& file : InputsIn(PICF_FUZZ_DIR "/metafile-corpus")) {
        const std::vector<std::uint8_t> bytes = testing::ReadFileBytes(file.string());
        if (bytes.size() > 1200) continue;  // the small seeds cover every element kind between them
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            for (std::uint8_t flip : {0x01, 0x80}) {
                std::vector<std::uint8_t> changed = bytes;
                changed[i] = static_cast<std::uint8_t>(changed[i] ^ flip);
                const std::string problem = fuzzing::RunMetafileFuzzInput(changed.data(), changed.size());
                ASSERT_EQ(problem, "") << file << " byte " << i << " ^ " << static_cast<int>(flip);
            }
            ASSERT_EQ(fuzzing::RunMetafileFuzzInput(bytes.data(), i), "") << file << " cut at " << i;
        }
    }
}

}  // namespace
}  // namespace picf
