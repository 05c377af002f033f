// Shared helpers of the import entry tests: a scratch directory that is
// the host's working directory, a display hook that records what it is
// shown, pictures of a chosen metafile size, and a reader for the
// records of a rich-text output file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host_types.h"
#include "testkit/pic_builder.h"
#include "testkit/test_files.h"

namespace picf::testing {

// Texts handed to the display hook since the last Clear().
std::vector<std::string>& ShownMessages();
void PICF_HOST_CALL RecordShown(const char* text, std::uint32_t arg);

// Length of the metafile of a picture whose first instruction is the end.
inline constexpr std::uint32_t kEmptyMetafileSize = 390;
// Display size of the default screen, 1024 x 768 pixels at 96 dpi.
inline constexpr std::uint16_t kDefaultDisplayWidth = 20320;
inline constexpr std::uint16_t kDefaultDisplayHeight = 15240;

// A PIC file whose metafile is exactly `size` bytes (even, at least 390):
// lines, font instructions and large polygons.
std::vector<std::uint8_t> PictureWithMetafileSize(std::uint32_t size);
// A PIC file of the end instruction alone.
std::vector<std::uint8_t> EndOnlyPicture();

// One MetafileRecord as it stands in the output file.
struct RecordView {
    std::uint16_t signature = 0;
    std::uint32_t length = 0;
    std::uint16_t fixedOne = 0, fixedZero = 0, extentX = 0, extentY = 0;
    std::uint16_t displayWidth = 0, displayHeight = 0;
};
// Reads the record at `offset`; fails the test when the file is too short.
RecordView ReadRecord(const std::vector<std::uint8_t>& file, std::size_t offset);
// Expects a well-formed record announcing a metafile of n bytes, with the
// display size of the default screen.
void ExpectRecord(const std::vector<std::uint8_t>& file, std::size_t offset, std::uint32_t n);
// Expects a well-formed metafile of n bytes at offset: BEGIN METAFILE
// first, END PICTURE and END METAFILE last, every element in between
// readable.
void ExpectMetafileFrame(const std::vector<std::uint8_t>& file, std::size_t offset, std::uint32_t n);

// The fixture: fresh host settings, a scratch working directory, the
// recording display hook installed.
class EntryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string File(const std::string& name) const { return scratch_->File(name); }
    std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    bool TempMetafileExists() const { return FileExists(File("PIC2CGM.TMP")); }

    std::unique_ptr<ScratchDir> scratch_;
};

}  // namespace picf::testing
