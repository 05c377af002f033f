/*
 * Turns one fuzz input into a call of PicFilterConvert and checks the outcome against rules that
 * hold for any bytes. The first byte selects the settings and the buffer capacity, and the rest
 * becomes the picture. The buffer, size and message are filled with known values before the call,
 * so the checks afterwards can tell what was written.
 */
#include "testkit/fuzz_convert.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "pic/pic_format.h"
#include "picfilter.h"
#include "testkit/fuzz_import.h"
#include "testkit/import_oracle.h"

namespace picf::fuzzing {

namespace {

constexpr std::uint16_t kInvalid = PIC_STATUS_SHOWN | PIC_ERR_INVALID;
constexpr std::uint16_t kNoFonts = PIC_STATUS_SHOWN | PIC_ERR_NO_FONTS;
constexpr std::uint16_t kTooLarge = 0x0107;
constexpr std::uint16_t kReadPastEnd = 0x0103;
constexpr std::uint8_t kUntouched = 0xEE;  // what the caller's buffer holds before the call

std::string Hex(unsigned s) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", s);
    return text;
}

// The statuses a conversion of these bytes may give, before the size of
// the caller's buffer counts.
bool Allowed(const FuzzSettings& s, std::size_t pictureSize, std::uint16_t status) {
    if (s.fontChoice == 2) return status == kNoFonts;
    if (pictureSize == 0) return status == kInvalid;
    if (pictureSize < PIC_SIGNATURE_SIZE) return status == kReadPastEnd;
    return status == 0 || status == kInvalid || status == kTooLarge;
}

}  // namespace

std::uint32_t ConvertCapacity(std::uint8_t settings) {
    // For example, a settings byte of 0x10 gives (0x10 >> 3) & 3 = 2, a capacity of 1,024.
    switch ((settings >> 3) & 3u) {
        case 1: return 0;
        case 2: return 1024;
        case 3: return 65536;
        default: return PIC_METAFILE_BUFFER_SIZE;
    }
}

std::string RunConvertFuzzInput(const std::uint8_t* data, std::size_t size, std::uint16_t* statusOut) {
    if (size == 0) return {};
    const FuzzSettings s = DecodeSettings(data[0]);
    std::vector<std::uint8_t> pic(data + 1, data + size);
    // Without rawFile the signature is put in front, so the fuzzed bytes start behind it.
    if (!s.rawFile) pic.insert(pic.begin(), std::begin(PicSignature), std::end(PicSignature));
    const std::string prefs = FuzzFontPreferences(s);
    const PicFilterSettings settings = FuzzConvertSettings(s, prefs);

    const std::uint32_t capacity = ConvertCapacity(data[0]);
    // The caller's buffer and what it holds before the call, made once:
    // the largest capacity and the bytes behind it.
    static std::vector<std::uint8_t> buffer(65536u + 16u);
    static const std::vector<std::uint8_t> before(buffer.size(), kUntouched);
    // Sixteen guard bytes follow the capacity: with 1,024, bytes 1,024 to 1,039 must still hold
    // the fill value.
    const std::size_t used = capacity + 16u;
    std::memset(buffer.data(), kUntouched, used);
    // A size the call never sets is caught either way, as it is neither 0 for a failure nor within
    // the capacity for a success.
    std::uint32_t metafileSize = 0xFFFFFFFFu;
    char message[256];
    std::memset(message, 'x', sizeof message);
    const std::uint16_t status =
        PicFilterConvert(pic.data(), static_cast<std::uint32_t>(pic.size()), &settings,
                         capacity != 0 ? buffer.data() : nullptr, capacity, &metafileSize, message, sizeof message);
    if (statusOut != nullptr) *statusOut = status;
    const auto untouched = [&](std::size_t from) {
        return std::memcmp(buffer.data() + from, before.data(), used - from) == 0;
    };

    // Must come first, since the later checks read the message as a string.
    if (std::memchr(message, '\0', sizeof message) == nullptr) return "the message is not zero-terminated";
    if (((status & 0x8000u) != 0) != (message[0] != '\0'))
        return "status " + Hex(status) + " with the message \"" + std::string(message) + "\"";
    // Handled before Allowed, which does not know this status. The size reported must exceed the
    // capacity given.
    if (status == PIC_HOST_BUFFER_TOO_SMALL) {
        if (metafileSize <= capacity || metafileSize > PIC_METAFILE_BUFFER_SIZE - 1)
            return "the size needed, " + std::to_string(metafileSize) + ", for a buffer of " + std::to_string(capacity);
        return untouched(0) ? std::string() : "a buffer too small was written";
    }
    if (!Allowed(s, pic.size(), status)) return "status " + Hex(status) + " is not one these bytes may give";
    if (status != 0) {
        if (metafileSize != 0) return "a failure gives a metafile size";
        return untouched(0) ? std::string() : "a failure wrote to the caller's buffer";
    }
    // Must precede the next check, where a size beyond used would make used - from wrap around.
    if (metafileSize > capacity) return "a metafile larger than the buffer";
    if (!untouched(metafileSize)) return "written past the metafile";
    return oracle::CheckMetafile(oracle::Bytes(buffer.begin(), buffer.begin() + metafileSize));
}

}  // namespace picf::fuzzing
