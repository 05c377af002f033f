// The PIC input stream: the picture data behind the 17-byte signature, read
// forward in chunks of up to 1024 bytes and taken apart into 4-bit digits,
// high nibble first.
#pragma once

#include <cstdint>

#include "pic/pic_context.h"

namespace picf {

// Sets up the stream of a new conversion context over the open PIC file of
// `host`, positioned at offset 17: sizes, counters, the first chunk and the
// sub-picture table, which is kept from the first chunk.
Status SetUpStream(PicContext& ctx, const HostContext& host, HostFile file);

// Loads the next chunk from ctx.filePos if the buffer is used up and bytes
// remain.
Status RefillBuffer(PicContext& ctx);

// Consumes n digits (0 to 4) that the buffer holds (n <= ctx.nibblesLeft)
// and gives the low 16 bits of the number they spell.
inline std::uint16_t TakeDigits(PicContext& ctx, std::uint16_t n) {
    std::uint32_t at = ctx.nibbleIndex;
    std::uint32_t v = 0;
    if (n == 4 && (at & 1u) == 0) {
        std::uint32_t byte = at / 2u;
        v = (static_cast<std::uint32_t>(ctx.buffer[byte % PIC_BUFFER_SIZE]) << 8) |
            ctx.buffer[(byte + 1) % PIC_BUFFER_SIZE];
        at += 4;
    } else if (n == 4) {
        // From a low digit: the low digit of one byte, a whole byte, the
        // high digit of the next.
        std::uint32_t byte = at / 2u;
        v = ((static_cast<std::uint32_t>(ctx.buffer[byte % PIC_BUFFER_SIZE]) & 0x0Fu) << 12) |
            (static_cast<std::uint32_t>(ctx.buffer[(byte + 1) % PIC_BUFFER_SIZE]) << 4) |
            (static_cast<std::uint32_t>(ctx.buffer[(byte + 2) % PIC_BUFFER_SIZE]) >> 4);
        at += 4;
    } else {
        for (std::uint16_t i = 0; i < n; ++i, ++at) {
            std::uint8_t byte = ctx.buffer[(at / 2u) % PIC_BUFFER_SIZE];
            v = v * 16u + ((at & 1u) == 0 ? static_cast<std::uint32_t>(byte >> 4) : byte & 0x0Fu);
        }
    }
    ctx.nibbleIndex = static_cast<std::uint16_t>(at);
    ctx.nibblesLeft = static_cast<std::uint16_t>(ctx.nibblesLeft - n);
    return static_cast<std::uint16_t>(v);
}

// The n-digit field as a signed value: fields of 1 to 3 digits are
// sign-extended from their top bit, 0 and 4 digits are taken as they are.
inline std::int32_t SignExtend(std::uint16_t field, std::uint16_t n) {
    std::uint32_t v = field;
    if (n > 0 && n < 4 && (v & (1u << (4 * n - 1))) != 0) v |= 0xFFFu << (4 * n);
    return static_cast<std::int32_t>(v);
}

// Reads n digits across chunks, refilling the buffer as it runs out.
Status ReadNibblesAcross(PicContext& ctx, std::uint16_t n, std::uint16_t& value);

// Consumes n digits (0 to 4) and gives the number they spell. Running out
// of digits gives ERR_PIC_INVALID with STATUS_SHOWN.
inline Status ReadNibbles(PicContext& ctx, std::uint16_t n, std::uint16_t& value) {
    if (ctx.nibblesLeft >= n) {
        value = TakeDigits(ctx, n);
        return PIC_STATUS_OK;
    }
    return ReadNibblesAcross(ctx, n, value);
}

// Consumes n digits, any number, across chunks, as reading them one field
// after another would: the same reloads, and ERR_PIC_INVALID with
// STATUS_SHOWN where the data end first.
Status SkipDigits(PicContext& ctx, std::uint32_t n);

// ReadNibbles with sign extension for fields narrower than 4 digits.
Status ReadSigned(PicContext& ctx, std::uint16_t n, std::int32_t& value);

}  // namespace picf
