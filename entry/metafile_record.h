// The 18-byte record ahead of each metafile in the rich-text output file,
// stored little-endian by the host's structure write (type 156).
#pragma once

#include <cstddef>
#include <cstdint>

namespace picf {

inline constexpr std::uint16_t METAFILE_RECORD_SIGNATURE = 0xFF93;
inline constexpr std::uint32_t METAFILE_RECORD_SIZE = 18;
inline constexpr std::uint16_t METAFILE_EXTENT_X = 3200;
inline constexpr std::uint16_t METAFILE_EXTENT_Y = 2311;

struct MetafileRecord {
    std::uint16_t signature;
    std::uint32_t length;  // metafile bytes + 18
    std::uint16_t fixedOne;
    std::uint16_t fixedZero;
    std::uint16_t extentX;
    std::uint16_t extentY;
    std::uint16_t displayWidth;   // hundredths of a millimetre
    std::uint16_t displayHeight;  // hundredths of a millimetre
};

// The structure write knows type 156 by this memory layout.
static_assert(offsetof(MetafileRecord, length) == 4);
static_assert(offsetof(MetafileRecord, fixedOne) == 8);
static_assert(offsetof(MetafileRecord, displayHeight) == 18);
static_assert(sizeof(MetafileRecord) == 20);

}  // namespace picf
