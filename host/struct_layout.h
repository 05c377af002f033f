// Serialisation of the host's known structure types for the structure write.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_types.h"

namespace picf {

// Serialises `count` records of structure `type` little-endian into out.
// Returns the number of bytes produced, 0 for an unknown type or a too
// small buffer. Type 156 is the 18-byte metafile record: a 16-bit word,
// a 32-bit word, then six 16-bit words, laid out in memory with natural
// alignment (offsets 0, 4, 8, 10, 12, 14, 16, 18).
std::size_t SerializeStruct(std::uint16_t type, const void* record, std::uint16_t count, std::uint8_t* out,
                            std::size_t capacity);

}  // namespace picf
