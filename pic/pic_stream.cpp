#include "pic/pic_stream.h"

#include "host/host.h"

namespace picf {

Status SetUpStream(PicContext& ctx, const HostContext& host, HostFile file) {
    ctx.host = &host;
    std::uint32_t size = 0;
    Status status = HostFileSize(host, file, &size);
    if (status != PIC_STATUS_OK) return status;
    if (size < PIC_SIGNATURE_SIZE) return PIC_INVALID_SHOWN;
    ctx.picFile = file;
    ctx.fileSize = size;
    ctx.bytesLeft = size - PIC_SIGNATURE_SIZE;
    ctx.nibblesLeft = 0;
    ctx.nibbleIndex = 0;
    ctx.filePos = PIC_SIGNATURE_SIZE;
    status = RefillBuffer(ctx);
    if (status != PIC_STATUS_OK) return status;

    // The table is read once, from the picture data as it stands in the
    // first chunk; an entry counts only if both of its bytes are present.
    std::uint32_t dataLength = size - PIC_SIGNATURE_SIZE;
    std::uint32_t entries = 0;
    if (dataLength > SUBPICTURE_TABLE_OFFSET) entries = (dataLength - SUBPICTURE_TABLE_OFFSET) / 2;
    if (entries > SUBPICTURE_ENTRIES) entries = SUBPICTURE_ENTRIES;
    ctx.subTableEntries = static_cast<std::uint16_t>(entries);
    for (std::uint32_t i = 0; i < SUBPICTURE_ENTRIES; ++i) {
        std::uint16_t word = 0;
        if (i < entries) {
            std::uint32_t at = SUBPICTURE_TABLE_OFFSET + 2 * i;
            word = static_cast<std::uint16_t>(ctx.buffer[at] | (ctx.buffer[at + 1] << 8));
        }
        ctx.subTable[i] = word;
    }
    ctx.subDepth = 0;
    ctx.subInstructions = 0;
    return PIC_STATUS_OK;
}

Status RefillBuffer(PicContext& ctx) {
    if (ctx.nibblesLeft != 0 || ctx.bytesLeft == 0) return PIC_STATUS_OK;
    std::uint32_t n = ctx.bytesLeft <= PIC_BUFFER_SIZE ? ctx.bytesLeft : PIC_BUFFER_SIZE;
    // Every context reads from its own position: a sub-picture's reading
    // must never move its parent's stream.
    HostFileSeek(*ctx.host, ctx.picFile, ctx.filePos);
    Status status = HostFileRead(*ctx.host, ctx.picFile, ctx.buffer, n);
    if (status != PIC_STATUS_OK) return status;
    ctx.filePos += n;
    ctx.nibbleIndex = 0;
    ctx.bytesLeft -= n;
    ctx.nibblesLeft = static_cast<std::uint16_t>(2 * n);
    return PIC_STATUS_OK;
}

Status ReadNibblesAcross(PicContext& ctx, std::uint16_t n, std::uint16_t& value) {
    value = 0;
    std::uint16_t v = 0;
    for (std::uint16_t i = 0; i < n; ++i) {
        if (ctx.nibblesLeft == 0) {
            Status status = RefillBuffer(ctx);
            if (status != PIC_STATUS_OK) return status;
            if (ctx.nibblesLeft == 0) return PIC_INVALID_SHOWN;  // the data end inside a field
        }
        std::uint8_t byte = ctx.buffer[(ctx.nibbleIndex / 2) % PIC_BUFFER_SIZE];
        std::uint8_t digit =
            (ctx.nibbleIndex & 1u) == 0 ? static_cast<std::uint8_t>(byte >> 4) : static_cast<std::uint8_t>(byte & 0x0F);
        v = static_cast<std::uint16_t>(v * 16 + digit);
        ++ctx.nibbleIndex;
        --ctx.nibblesLeft;
    }
    value = v;
    return PIC_STATUS_OK;
}

Status SkipDigits(PicContext& ctx, std::uint32_t n) {
    while (n > 0) {
        if (ctx.nibblesLeft == 0) {
            Status status = RefillBuffer(ctx);
            if (status != PIC_STATUS_OK) return status;
            if (ctx.nibblesLeft == 0) return PIC_INVALID_SHOWN;  // the data end inside a field
        }
        const std::uint16_t take = n < ctx.nibblesLeft ? static_cast<std::uint16_t>(n) : ctx.nibblesLeft;
        ctx.nibbleIndex = static_cast<std::uint16_t>(ctx.nibbleIndex + take);
        ctx.nibblesLeft = static_cast<std::uint16_t>(ctx.nibblesLeft - take);
        n -= take;
    }
    return PIC_STATUS_OK;
}

Status ReadSigned(PicContext& ctx, std::uint16_t n, std::int32_t& value) {
    std::uint16_t field = 0;
    Status status = ReadNibbles(ctx, n, field);
    value = 0;
    if (status != PIC_STATUS_OK) return status;
    value = SignExtend(field, n);
    return PIC_STATUS_OK;
}

}  // namespace picf
