// The default host's translation tables: the picture's 8-bit code page
// (437 or 850) to UTF-8, one table of 256 sequences per request, built
// with the platform's code-page conversion.
#include <cstring>
#include <memory>

#include "host/default_host.h"
#include "host/host_settings.h"
#include "host/host_state.h"

namespace picf {

std::uint32_t LiveTableCount(const HostState& state) { return state.tables.live; }

// 1 exactly under the setting that RequestTranslationTable requires before it builds a table.
std::uint16_t DefaultCharsetFlags(void* self) {
    return StateOf(self).settings.textEncoding == TextEncoding::Utf8 ? 1 : 0;
}

Status RequestTranslationTable(HostState& state, std::uint16_t selector, ByteConverterFactory makeConverter,
                               HostTable* out) {
    if (out == nullptr) return PIC_HOST_BAD_ARGUMENT;
    *out = 0;
    if (selector != 0 || state.settings.textEncoding != TextEncoding::Utf8) return PIC_HOST_NO_TRANSLATION;
    // Any setting other than 850 falls back to 437.
    const std::uint16_t codePage = state.settings.picCodePage == 850 ? 850 : 437;
    std::unique_ptr<ByteConverter> converter = makeConverter(codePage);
    if (!converter) return PIC_HOST_NO_TRANSLATION;
    auto table = std::make_unique<HostTranslation>();
    for (int c = 0; c < 256; ++c) {
        int made = converter->ToUtf8(static_cast<std::uint8_t>(c), table->bytes[c]);
        // A byte the converter refuses becomes a single '?', so its entry still has a length
        // DefaultTranslate can copy.
        if (made < 0) {
            table->bytes[c][0] = '?';
            made = 1;
        }
        table->length[c] = static_cast<std::uint8_t>(made);
    }
    converter.reset();
    HostTable handle = state.tables.Add(std::move(table));
    // Add returns 0 when the table is full and has then destroyed the new object; `*out` keeps the
    // 0 stored on entry.
    if (handle == 0) return PIC_HOST_OUT_OF_MEMORY;
    *out = handle;
    return PIC_STATUS_OK;
}

Status DefaultTranslate(void* self, const char* source, std::uint32_t length, HostTable handle, char* dest,
                        std::uint32_t* inOutLength, std::uint16_t /*mode*/, std::uint32_t, std::uint32_t) {
    if (inOutLength == nullptr) return PIC_HOST_BAD_ARGUMENT;
    HostTranslation* t = StateOf(self).tables.Find(handle);
    std::uint32_t capacity = *inOutLength;
    if (t == nullptr || source == nullptr || dest == nullptr) {
        *inOutLength = 0;
        return PIC_HOST_BAD_HANDLE;
    }
    std::uint32_t made = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        // Made unsigned so that bytes from 0x80 up index entries 128 to 255 instead of going
        // negative.
        auto c = static_cast<std::uint8_t>(source[i]);
        std::uint32_t n = t->length[c];
        // A sequence that does not fit whole ends the loop, so none is split: with room for 4
        // bytes and 3 made, a 2-byte sequence is left out. The status is still OK; only the stored
        // length shows how much was produced.
        if (made + n > capacity) break;  // the capacity is never exceeded
        std::memcpy(dest + made, t->bytes[c], n);
        made += n;
    }
    *inOutLength = made;
    return PIC_STATUS_OK;
}

Status DefaultTableRelease(void* self, HostTable handle) {
    HostState& state = StateOf(self);
    // Remove does not check its handle, so Find must accept it first; a stale handle would
    // otherwise release whatever now occupies the slot.
    if (state.tables.Find(handle) == nullptr) return PIC_HOST_BAD_HANDLE;
    state.tables.Remove(handle);
    return PIC_STATUS_OK;
}

}  // namespace picf
