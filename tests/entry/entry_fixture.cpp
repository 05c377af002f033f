/*
 * Builds pictures whose converted metafile has a chosen size, and checks the output an import
 * makes from them. ExpectRecord reads the little-endian record through ReadRecord, while
 * ExpectMetafileFrame checks the big-endian metafile that follows it and then decodes it whole.
 * EntryTest installs RecordShown as the display hook, so shown texts gather in one process-wide
 * list that SetUp empties before each test.
 */
#include "tests/entry/entry_fixture.h"

#include "metafile/cgm_decoder.h"
#include "host/host_settings.h"

namespace picf::testing {

std::vector<std::string>& ShownMessages() {
    static std::vector<std::string> messages;
    return messages;
}

void PICF_HOST_CALL RecordShown(const char* text, std::uint32_t arg) {
    EXPECT_EQ(arg, 0u);
    ShownMessages().emplace_back(text != nullptr ? text : "(null)");
}

namespace {

// Metafile bytes of the elements the builder appends.
constexpr std::uint32_t kLineBytes = 10;  // POLYLINE with two points
constexpr std::uint32_t kFontBytes = 4;   // TEXT FONT INDEX
// INTERIOR STYLE, then per polygon EDGE VISIBILITY and POLYGON.
constexpr std::uint32_t kPolygonCount = 16;
constexpr std::uint32_t kPolygonPoints = 100;
// 4 + 16 * (8 + 400) = 6532, a multiple of 4, so taking off whole groups leaves a remainder that
// 4-byte font elements can still fill exactly.
constexpr std::uint32_t kPolygonsBytes = 4 + kPolygonCount * (8 + 4 * kPolygonPoints);

}  // namespace

std::vector<std::uint8_t> PictureWithMetafileSize(std::uint32_t size) {
    EXPECT_GE(size, kEmptyMetafileSize);
    EXPECT_EQ(size % 2, 0u) << "every element of these pictures is a whole number of words";
    std::uint32_t left = size - kEmptyMetafileSize;
    PicBuilder pic;
    // A line takes 10 bytes, which is 2 modulo 4, so one line makes the rest divisible by 4. For
    // size 1000, 610 bytes are left, the line brings that to 600, and 150 font elements fill it.
    if (left % 4 == 2) {
        pic.Line(100, 200);
        left -= kLineBytes;
    }
    std::vector<std::vector<std::pair<unsigned, unsigned>>> polygons(kPolygonCount);
    for (std::uint32_t p = 0; p < kPolygonCount; ++p)
        for (std::uint32_t i = 0; i < kPolygonPoints; ++i)
            polygons[p].push_back({(p * 97 + i * 7) % 3000, (i * 13) % 2000});
    // Large groups go first to keep the instruction count low; the font loop then closes the gap
    // in steps of 4.
    while (left >= kPolygonsBytes) {
        pic.Polygons(true, polygons);
        left -= kPolygonsBytes;
    }
    while (left >= kFontBytes) {
        pic.Font(1);
        left -= kFontBytes;
    }
    EXPECT_EQ(left, 0u);
    pic.End();
    return pic.File();
}

std::vector<std::uint8_t> EndOnlyPicture() { return PicBuilder().End().File(); }

namespace {
std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
}  // namespace

RecordView ReadRecord(const std::vector<std::uint8_t>& file, std::size_t offset) {
    RecordView r;
    EXPECT_GE(file.size(), offset + 18) << "no room for a record at " << offset;
    // EXPECT_GE doesn't stop the function, so this return prevents reads past the end. The caller
    // gets a zeroed record.
    if (file.size() < offset + 18) return r;
    r.signature = Le16(file, offset);
    r.length =
        static_cast<std::uint32_t>(Le16(file, offset + 2)) | (static_cast<std::uint32_t>(Le16(file, offset + 4)) << 16);
    r.fixedOne = Le16(file, offset + 6);
    r.fixedZero = Le16(file, offset + 8);
    r.extentX = Le16(file, offset + 10);
    r.extentY = Le16(file, offset + 12);
    r.displayWidth = Le16(file, offset + 14);
    r.displayHeight = Le16(file, offset + 16);
    return r;
}

void ExpectRecord(const std::vector<std::uint8_t>& file, std::size_t offset, std::uint32_t n) {
    SCOPED_TRACE("record at " + std::to_string(offset));
    RecordView r = ReadRecord(file, offset);
    EXPECT_EQ(r.signature, 0xFF93);
    // The length counts the 18-byte record itself: a metafile of 1000 bytes gives 1018.
    EXPECT_EQ(r.length, n + 18);
    EXPECT_EQ(r.fixedOne, 1);
    EXPECT_EQ(r.fixedZero, 0);
    EXPECT_EQ(r.extentX, 3200);
    EXPECT_EQ(r.extentY, 2311);
    EXPECT_EQ(r.displayWidth, kDefaultDisplayWidth);
    EXPECT_EQ(r.displayHeight, kDefaultDisplayHeight);
}

void ExpectMetafileFrame(const std::vector<std::uint8_t>& file, std::size_t offset, std::uint32_t n) {
    SCOPED_TRACE("metafile at " + std::to_string(offset));
    // The ASSERTs leave the function before n - 4 can wrap or the indexing below can pass the end.
    ASSERT_GE(n, 4u);
    ASSERT_GE(file.size(), offset + n);
    // BEGIN METAFILE: class 0, id 1.
    std::uint16_t header = static_cast<std::uint16_t>((file[offset] << 8) | file[offset + 1]);
    // The mask drops the low five bits, which hold the parameter length, leaving only class and
    // id.
    EXPECT_EQ(header & 0xFFE0, 0x0020);
    const std::vector<std::uint8_t> tail(file.begin() + static_cast<long>(offset + n - 4),
                                         file.begin() + static_cast<long>(offset + n));
    // END PICTURE (class 0, id 5) and END METAFILE (class 0, id 2), both without parameters.
    EXPECT_EQ(tail, (std::vector<std::uint8_t>{0x00, 0xA0, 0x00, 0x40}));
    CgmDecodeResult decoded = DecodeCgm(file.data() + offset, n);
    EXPECT_TRUE(decoded.ok) << "malformed element at " << decoded.errorOffset << ": " << decoded.error;
}

void EntryTest::SetUp() {
    ResetHostSettings();
    ShownMessages().clear();
    scratch_ = std::make_unique<ScratchDir>();
    // Set after the reset, so the reset can't undo it.
    CurrentHostSettings().displayHook = &RecordShown;
}

void EntryTest::TearDown() {
    scratch_.reset();
    ResetHostSettings();
}

std::string EntryTest::WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::string path = File(name);
    WriteFileBytes(path, bytes);
    return path;
}

}  // namespace picf::testing
