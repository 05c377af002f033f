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
void TranslateText(const HostContext& host, const char* text, std::uint32_t n, char* local, const char** out,
                   std::uint32_t* made, HostBlock* block) {
    *out = text;
    *made = n;
    *block = 0;
    HostTable table = 0;
    bool haveTable = false;
    if ((HostCharsetFlags(host) & 1u) != 0) {
        haveTable = HostTableRequest(host, 0, &table) == PIC_STATUS_OK;
    } else if ((HostCharsetFlags(host) & 2u) != 0) {
        haveTable = HostTableRequest(host, 0xFFFF, &table) == PIC_STATUS_OK;
    }
    if (!haveTable) return;

    char* dest = local;
    std::uint32_t capacity = kLocalTextCapacity;
    if (n > kLocalTextCapacity / 3 - 1) {
        HostBlock b = 0;
        if (HostMemAlloc(host, TAG_TEXT, 3 * n + 1, &b) == PIC_STATUS_OK) {
            void* p = HostMemLock(host, b);
            if (p != nullptr) {
                dest = static_cast<char*>(p);
                capacity = 3 * n;
                *block = b;
            } else {
                HostMemFree(host, b);
            }
        }
    }
    std::uint32_t length = capacity;
    HostTranslate(host, text, n, table, dest, &length, 10, 0, 0);
    if (length > capacity) length = capacity;
    HostTableRelease(host, table);
    *out = dest;
    *made = length;
}

// The operand of a text instruction as the picture gives it.
struct TextOperand {
    std::uint16_t rotation;   // quarter turns 0-3; any other digit keeps the orientation
    std::uint16_t alignment;  // code of AlignmentFor; any other keeps the alignment
    const char* text;         // the string, inside the stream's buffer
    std::uint32_t length;     // its bytes before the terminator
};

// The string as it goes into the metafile: `bytes` (the picture's own, the
// local buffer or a locked host block) and their count.
struct TextBytes {
    const char* bytes;
    std::uint32_t count;
    HostBlock block;  // the block to release afterwards, 0 if none
};

// Brings the stream back to the first byte of which no digit has been read
// and loads the chunk that starts there. The whole operand must lie in
// that chunk: one without the two digits of rotation and alignment is an
// invalid picture.
Status ReturnToByteBoundary(PicContext& ctx) {
    std::uint32_t unread = ctx.nibblesLeft / 2u;
    ctx.filePos -= unread;
    HostFileSeek(*ctx.host, ctx.picFile, ctx.filePos);
    ctx.bytesLeft += unread;
    ctx.nibblesLeft = 0;
    Status status = RefillBuffer(ctx);
    if (status != PIC_STATUS_OK) return status;
    if (ctx.nibblesLeft < 2) return PIC_INVALID_SHOWN;
    return PIC_STATUS_OK;
}

// Reads the rotation digit, then the alignment digit.
void ReadRotationAndAlignment(PicContext& ctx, TextOperand& operand) {
    ReadNibbles(ctx, 1, operand.rotation);
    ReadNibbles(ctx, 1, operand.alignment);
}

// Takes the zero-terminated string that starts at the next byte boundary.
// Its terminator must lie within the loaded bytes: a string that runs past
// them is an invalid picture.
Status TakeString(PicContext& ctx, TextOperand& operand) {
    if ((ctx.nibbleIndex & 1u) != 0) {
        ++ctx.nibbleIndex;
        --ctx.nibblesLeft;
    }
    std::uint32_t start = ctx.nibbleIndex / 2u;
    std::uint32_t loaded = (static_cast<std::uint32_t>(ctx.nibbleIndex) + ctx.nibblesLeft) / 2u;
    std::uint32_t n = 0;
    while (start + n < loaded && ctx.buffer[start + n] != 0) ++n;
    if (start + n >= loaded) return PIC_INVALID_SHOWN;
    operand.text = reinterpret_cast<const char*>(ctx.buffer + start);
    operand.length = n;
    return PIC_STATUS_OK;
}

// Moves the stream past the string and its terminator, by the length the
// picture gives, whatever the translation made of it.
void AdvancePastString(PicContext& ctx, std::uint32_t length) {
    ctx.nibbleIndex = static_cast<std::uint16_t>(ctx.nibbleIndex + 2 * (length + 1));
    ctx.nibblesLeft = static_cast<std::uint16_t>(ctx.nibblesLeft - 2 * (length + 1));
}

// Writes the TEXT ALIGNMENT of the operand's alignment code, if it has one,
// and gives the point the text is written at: the current point, raised by
// half a character height for the codes 1 and 3; for code 2 with rotation
// 1 moved right by half a character width and raised by a quarter of the
// string's length in character heights. Without an alignment, the current
// point as it is.
PicPoint WriteAlignment(const PicContext& ctx, const TextOperand& operand, CgmWriter& metafile) {
    PicPoint at = ctx.current;
    AlignmentRow row{};
    if (!AlignmentFor(operand.alignment, row)) return at;
    std::int32_t third = 0;
    std::int32_t fourth = 0;
    if (operand.alignment == 1) {
        fourth = -static_cast<std::int32_t>(ctx.charHeight);
        at.y += ctx.charHeight / 2;
    } else if (operand.alignment == 3) {
        fourth = 1;
        at.y += ctx.charHeight / 2;
    } else if (operand.alignment == 2 && operand.rotation == 1) {
        at.x += ctx.charWidth / 2;
        at.y += static_cast<std::int32_t>((static_cast<std::uint32_t>(ctx.charHeight) * operand.length) / 4u);
    }
    PutWord(metafile, CGM_TEXT_ALIGNMENT_SHORT);
    PutWord(metafile, row.horizontal);
    PutWord(metafile, row.vertical);
    PutWord(metafile, third);
    PutWord(metafile, fourth);
    return at;
}

// Writes the CHARACTER ORIENTATION of the rotation digits 0 to 3; any
// other digit writes nothing.
void WriteOrientation(std::uint16_t rotation, CgmWriter& metafile) {
    if (rotation >= 4) return;
    PutWord(metafile, CGM_CHARACTER_ORIENTATION);
    for (std::int32_t word : kOrientation[rotation]) PutWord(metafile, word);
}

// Writes the TEXT element at `at` (y turned upward), with the long string
// form from 255 bytes on. A string of no bytes writes nothing; one of more
// than 65535 keeps the low 16 bits of its count.
void WriteTextElement(PicPoint at, const TextBytes& out, CgmWriter& metafile) {
    std::uint32_t m = out.count & 0xFFFFu;
    if (m == 0) return;
    bool longForm = m >= kLongStringThreshold;
    PutWord(metafile, CGM_TEXT);
    PutWord(metafile, static_cast<std::int32_t>((longForm ? 9 : 7) + m));
    PutWord(metafile, at.x);
    PutWord(metafile, -at.y);
    PutWord(metafile, 1);
    if (longForm) {
        std::uint8_t head[3] = {255, static_cast<std::uint8_t>((m >> 8) & 0x7F), static_cast<std::uint8_t>(m & 0xFF)};
        PutBytes(metafile, head, 3);
    } else {
        auto count = static_cast<std::uint8_t>(m);
        PutBytes(metafile, &count, 1);
    }
    PutBytes(metafile, out.bytes, m);
    PadString(metafile, m);
}

// Reads a text instruction's operand from the next byte boundary: the
// rotation and alignment digits, then the string.
Status ReadTextOperand(PicContext& ctx, TextOperand& operand) {
    Status status = ReturnToByteBoundary(ctx);
    if (status != PIC_STATUS_OK) return status;
    ReadRotationAndAlignment(ctx, operand);
    return TakeString(ctx, operand);
}

// Gives back the host block the translation took, if any.
void ReleaseTextBlock(const HostContext& host, HostBlock block) {
    if (block == 0) return;
    HostMemUnlock(host, block);
    HostMemFree(host, block);
}

}  // namespace

Status DrawText(PicContext& ctx, CgmWriter& metafile) {
    TextOperand operand{};
    Status status = ReadTextOperand(ctx, operand);
    if (status != PIC_STATUS_OK) return status;

    char local[kLocalTextCapacity];
    TextBytes out{};
    TranslateText(*ctx.host, operand.text, operand.length, local, &out.bytes, &out.count, &out.block);
    AdvancePastString(ctx, operand.length);

    PicPoint at = WriteAlignment(ctx, operand, metafile);
    WriteOrientation(operand.rotation, metafile);
    WriteTextElement(at, out, metafile);
    ReleaseTextBlock(*ctx.host, out.block);
    return PIC_STATUS_OK;
}

Status SkipText(PicContext& ctx) {
    TextOperand operand{};
    Status status = ReadTextOperand(ctx, operand);
    if (status != PIC_STATUS_OK) return status;
    AdvancePastString(ctx, operand.length);
    return PIC_STATUS_OK;
}

}  // namespace picf
