#include "pic/text.h"

#include "host/host.h"
#include "pic/pic_stream.h"

namespace picf {

namespace {

constexpr std::uint32_t kLocalTextCapacity = 384;  // three bytes for each of 128 characters
constexpr std::uint32_t kLongStringThreshold = 255;

struct AlignmentRow {
    std::uint16_t horizontal;
    std::uint16_t vertical;
};

// Rows of the alignment codes 1, 2, 3, 4, 7 and 8; others write nothing.
bool AlignmentFor(std::uint16_t code, AlignmentRow& row) {
    switch (code) {
        case 1: row = {1, 6}; return true;
        case 2: row = {2, 1}; return true;
        case 3: row = {3, 6}; return true;
        case 4: row = {2, 5}; return true;
        case 7: row = {1, 5}; return true;
        case 8: row = {3, 5}; return true;
        default: return false;
    }
}

// Up and base vectors of the rotation digits 0 to 3.
const std::int32_t kOrientation[4][4] = {
    {0, 1, 1, 0},
    {-1, 0, 0, 1},
    {0, -1, -1, 0},
    {1, 0, 0, -1},
};

// Translates the string when the host asks for it. On return *out points
// at the bytes to write and *made holds their count; *block is the memory
// block to release, 0 if none.
void TranslateText(const char* text, std::uint32_t n, char* local, const char** out, std::uint32_t* made,
                   HostBlock* block) {
    *out = text;
    *made = n;
    *block = 0;
    HostTable table = 0;
    bool haveTable = false;
    if ((HostCharsetFlags() & 1u) != 0) {
        haveTable = HostTableRequest(0, &table) == STATUS_OK;
    } else if ((HostCharsetFlags() & 2u) != 0) {
        haveTable = HostTableRequest(0xFFFF, &table) == STATUS_OK;
    }
    if (!haveTable) return;

    char* dest = local;
    std::uint32_t capacity = kLocalTextCapacity;
    if (n > kLocalTextCapacity / 3 - 1) {
        HostBlock b = 0;
        if (HostMemAlloc(TAG_TEXT, 3 * n + 1, &b) == STATUS_OK) {
            void* p = HostMemLock(b);
            if (p != nullptr) {
                dest = static_cast<char*>(p);
                capacity = 3 * n;
                *block = b;
            } else {
                HostMemFree(b);
            }
        }
    }
    std::uint32_t length = capacity;
    HostTranslate(text, n, table, dest, &length, 10, 0, 0);
    if (length > capacity) length = capacity;
    HostTableRelease(table);
    *out = dest;
    *made = length;
}

}  // namespace

Status DrawText(PicContext& ctx, CgmWriter& metafile) {
    // Step 1: back to the first byte of which no digit has been read.
    std::uint32_t k = ctx.nibblesLeft / 2u;
    ctx.filePos -= k;
    HostFileSeek(ctx.picFile, ctx.filePos);
    ctx.bytesLeft += k;
    ctx.nibblesLeft = 0;
    Status status = RefillBuffer(ctx);
    if (status != STATUS_OK) return status;
    // The whole operand must lie in the chunk just loaded.
    if (ctx.nibblesLeft < 2) return PIC_INVALID_SHOWN;

    // Step 2: rotation and alignment digits.
    std::uint16_t r = 0;
    std::uint16_t b = 0;
    ReadNibbles(ctx, 1, r);
    ReadNibbles(ctx, 1, b);

    // Step 3: the string starts on a byte boundary.
    if ((ctx.nibbleIndex & 1u) != 0) {
        ++ctx.nibbleIndex;
        --ctx.nibblesLeft;
    }

    // Step 4: the string, searched for its terminator within the loaded bytes only.
    std::uint32_t start = ctx.nibbleIndex / 2u;
    std::uint32_t loaded = (static_cast<std::uint32_t>(ctx.nibbleIndex) + ctx.nibblesLeft) / 2u;
    std::uint32_t n = 0;
    while (start + n < loaded && ctx.buffer[start + n] != 0) ++n;
    if (start + n >= loaded) return PIC_INVALID_SHOWN;
    const char* text = reinterpret_cast<const char*>(ctx.buffer + start);

    // Step 5: character-set translation.
    char local[kLocalTextCapacity];
    const char* out = nullptr;
    std::uint32_t m = 0;
    HostBlock block = 0;
    TranslateText(text, n, local, &out, &m, &block);

    // Step 6: past the operand, by the untranslated length.
    ctx.nibbleIndex = static_cast<std::uint16_t>(ctx.nibbleIndex + 2 * (n + 1));
    ctx.nibblesLeft = static_cast<std::uint16_t>(ctx.nibblesLeft - 2 * (n + 1));

    // Step 7: position and TEXT ALIGNMENT.
    std::int32_t x = ctx.current.x;
    std::int32_t y = ctx.current.y;
    AlignmentRow row{};
    if (AlignmentFor(b, row)) {
        std::int32_t third = 0;
        std::int32_t fourth = 0;
        if (b == 1) {
            fourth = -static_cast<std::int32_t>(ctx.charHeight);
            y += ctx.charHeight / 2;
        } else if (b == 3) {
            fourth = 1;
            y += ctx.charHeight / 2;
        } else if (b == 2 && r == 1) {
            x += ctx.charWidth / 2;
            y += static_cast<std::int32_t>((static_cast<std::uint32_t>(ctx.charHeight) * n) / 4u);
        }
        PutWord(metafile, CGM_TEXT_ALIGNMENT_SHORT);
        PutWord(metafile, row.horizontal);
        PutWord(metafile, row.vertical);
        PutWord(metafile, third);
        PutWord(metafile, fourth);
    }

    // Step 8: CHARACTER ORIENTATION.
    if (r < 4) {
        PutWord(metafile, CGM_CHARACTER_ORIENTATION);
        for (std::int32_t word : kOrientation[r]) PutWord(metafile, word);
    }

    // Step 9: TEXT, with the long string form from 255 bytes on.
    m &= 0xFFFFu;
    if (m != 0) {
        bool longForm = m >= kLongStringThreshold;
        PutWord(metafile, CGM_TEXT);
        PutWord(metafile, static_cast<std::int32_t>((longForm ? 9 : 7) + m));
        PutWord(metafile, x);
        PutWord(metafile, -y);
        PutWord(metafile, 1);
        if (longForm) {
            std::uint8_t head[3] = {255, static_cast<std::uint8_t>((m >> 8) & 0x7F), static_cast<std::uint8_t>(m & 0xFF)};
            PutBytes(metafile, head, 3);
        } else {
            auto count = static_cast<std::uint8_t>(m);
            PutBytes(metafile, &count, 1);
        }
        PutBytes(metafile, out, m);
        PadString(metafile, m);
    }

    // Step 10.
    if (block != 0) {
        HostMemUnlock(block);
        HostMemFree(block);
    }
    return STATUS_OK;
}

}  // namespace picf
