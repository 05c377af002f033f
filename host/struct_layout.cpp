/*
 * Packs records from their in-memory layout into an unpadded little-endian byte run; one table of
 * field widths drives both the alignment of the reads and the size of the output.
 */
#include "host/struct_layout.h"

#include <cstring>

namespace picf {

namespace {
constexpr std::uint8_t kRecord156[] = {2, 4, 2, 2, 2, 2, 2, 2};
constexpr std::size_t kRecord156MemorySize = 20;
}  // namespace

std::size_t SerializeStruct(std::uint16_t type, const void* record, std::uint16_t count, std::uint8_t* out,
                            std::size_t capacity) {
    if (type != STRUCT_METAFILE_RECORD || record == nullptr) return 0;
    const auto* base = static_cast<const std::uint8_t*>(record);
    std::size_t produced = 0;
    for (std::uint16_t r = 0; r < count; ++r) {
        const std::uint8_t* rec = base + r * kRecord156MemorySize;
        std::size_t offset = 0;
        for (std::uint8_t width : kRecord156) {
            // Rounds up to a multiple of the field's width: after the first word, offset 2 becomes
            // (2 + 3) / 4 * 4 = 4, past two padding bytes.
            offset = (offset + width - 1) / width * width;
            // Checked field by field, so `out` may already hold earlier fields when 0 is returned.
            if (produced + width > capacity) return 0;
            std::uint32_t value = 0;
            if (width == 2) {
                std::uint16_t v16;
                std::memcpy(&v16, rec + offset, 2);
                value = v16;
            } else {
                std::memcpy(&value, rec + offset, 4);
            }
            for (std::uint8_t i = 0; i < width; ++i) out[produced++] = static_cast<std::uint8_t>(value >> (8 * i));
            offset += width;
        }
    }
    return produced;
}

}  // namespace picf
