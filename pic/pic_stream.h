// The PIC input stream: the picture data behind the 17-byte signature, read
// forward in chunks of up to 1024 bytes and taken apart into 4-bit digits,
// high nibble first.
#pragma once

#include <cstdint>

#include "pic/pic_context.h"

namespace picf {

// Sets up the stream of a new conversion context over the open PIC file,
// positioned at offset 17: sizes, counters, the first chunk and the
// sub-picture table, which is kept from the first chunk.
Status SetUpStream(PicContext& ctx, HostFile file);

// Loads the next chunk from ctx.filePos if the buffer is used up and bytes
// remain.
Status RefillBuffer(PicContext& ctx);

// Consumes n digits (0 to 4) and gives the number they spell. Running out
// of digits gives ERR_PIC_INVALID with STATUS_SHOWN.
Status ReadNibbles(PicContext& ctx, std::uint16_t n, std::uint16_t& value);

// ReadNibbles with sign extension for fields narrower than 4 digits.
Status ReadSigned(PicContext& ctx, std::uint16_t n, std::int32_t& value);

}  // namespace picf
