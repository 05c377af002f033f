// The interpreter's state record, one per running picture level, and the
// numeric types of the transforms. A PicContext is plain data with no
// pointers into itself: a byte copy is a complete, independent context
// (its pointers name the conversion's host and font preferences, which
// every level shares).
#pragma once

#include <cstdint>
#include <type_traits>

#include "host/host.h"
#include "host/host_types.h"
#include "pic/pic_format.h"

namespace picf {

// The filter's own status package and statuses, as the public header
// defines them.
inline constexpr Status PKG_PICFILTER = PIC_PKG_PICFILTER;
inline constexpr Status ERR_PIC_NO_FONTS = PIC_ERR_NO_FONTS;
inline constexpr Status ERR_PIC_NO_COLOURS = PIC_ERR_NO_COLOURS;
inline constexpr Status ERR_PIC_METAFILE_BITS = PIC_ERR_METAFILE_BITS;
inline constexpr Status ERR_PIC_INVALID = PIC_ERR_INVALID;
inline constexpr Status ERR_PIC_VERSION = PIC_ERR_VERSION;

// ERR_PIC_INVALID as the interpreter returns it.
inline constexpr Status PIC_INVALID_SHOWN = WithShown(ERR_PIC_INVALID);

// Tags of host memory blocks.
inline constexpr std::uint16_t TAG_SIGNATURE = 0x1D01;
inline constexpr std::uint16_t TAG_CONTEXT = 0x1D02;
inline constexpr std::uint16_t TAG_TEXT = 0x1D03;

struct PicPoint {
    std::int32_t x;
    std::int32_t y;
};

// Row-major 2x2 matrix applied to row vectors: [x' y'] = [x y] x M.
struct Matrix2 {
    HostReal m00, m01;
    HostReal m10, m11;
};

struct PicContext {
    HostFile picFile;
    std::uint32_t bytesLeft;    // file bytes behind the buffered chunk not yet loaded
    std::uint16_t nibblesLeft;  // digits in the buffer not yet consumed
    std::uint32_t filePos;      // file offset just past the buffered chunk
    std::uint8_t buffer[PIC_BUFFER_SIZE];
    std::uint16_t nibbleIndex;  // position of the next digit in buffer
    std::uint16_t xDigits;
    std::uint16_t yDigits;
    PicPoint current;
    PicPoint origin;
    std::uint16_t subIndexDigits;
    Matrix2 pointMatrix;
    Matrix2 pendingMatrix;
    std::uint16_t charWidth;
    std::uint16_t charHeight;

    // Set up with the stream and carried into every copy.
    const HostContext* host;          // whose file picFile is, and the services
    const FontPreference* fontTable;  // the font preferences of the conversion
    const std::uint32_t* fontMap;
    std::uint32_t fileSize;
    std::uint16_t subTable[SUBPICTURE_ENTRIES];  // starts of the sub-pictures
    std::uint16_t subTableEntries;               // entries present in the picture data
    std::uint16_t subDepth;                      // 0 in the main picture
    std::uint32_t subInstructions;               // instructions run inside sub-pictures so far
};

static_assert(std::is_trivially_copyable_v<PicContext>);
static_assert(std::is_standard_layout_v<PicContext>);

}  // namespace picf
