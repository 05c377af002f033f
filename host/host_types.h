// Basic types shared by the filter and its host layer: the 16-bit status
// word, opaque host handles, the host's real number and the records that
// cross the host boundary.
#pragma once

#include <cstdint>
#include <type_traits>

#include "picfilter.h"

namespace picf {

// 16-bit status word: 0 is success. Bit 15 marks a failure whose message
// has already been shown, bits 8-13 the package, bits 0-7 the code. Every
// value is defined once, in the public header, and spelled by its public
// name (PIC_STATUS_OK, PIC_HOST_*, PIC_WS_*) everywhere; the filter's own
// package has the names of its conventions (pic/pic_context.h: ERR_PIC_*,
// PKG_PICFILTER), and bit 15 is STATUS_SHOWN.
using Status = std::uint16_t;
static_assert(std::is_same_v<Status, PicStatus>);

inline constexpr Status STATUS_SHOWN = PIC_STATUS_SHOWN;

// The status with bit 15 clear: the failure itself, shown or not.
constexpr Status WithoutShown(Status status) { return static_cast<Status>(status & ~STATUS_SHOWN); }

// The status with bit 15 set: the failure, marked as already shown.
constexpr Status WithShown(Status status) { return static_cast<Status>(status | STATUS_SHOWN); }

// The font preferences file's largest size; a larger one is
// PIC_WS_PREFS_TOO_LARGE.
inline constexpr std::uint32_t FONT_PREFS_SIZE_LIMIT = 1u << 20;

// Opaque 32-bit handles; 0 never names a live object.
using HostFile = std::uint32_t;
using HostBlock = std::uint32_t;
using HostTable = std::uint32_t;
using HostDC = std::uint32_t;

// The host's 8-byte real number. The filter never looks inside it; it
// makes, combines and converts values only through host operations.
struct HostReal {
    double value;
};
static_assert(sizeof(HostReal) == 8);

// One 34-byte font preference record. Byte 1 non-zero means configured;
// bytes 2-33 hold the font name, zero-terminated.
struct FontPreference {
    std::uint8_t bytes[34];
};
static_assert(sizeof(FontPreference) == 34);

inline constexpr std::uint16_t FONT_TABLE_SIZE = 20;
inline constexpr std::uint16_t FONT_MAP_SIZE = 2;

// A device point of the screen operations.
struct HostPoint {
    std::int32_t x;
    std::int32_t y;
};

// The display hook: shows a zero-terminated 8-bit text to the user. It is
// the host program's function, so it uses the host's calling convention.
#if defined(_WIN32)
#define PICF_HOST_CALL __stdcall
#else
#define PICF_HOST_CALL
#endif
using DisplayHook = void(PICF_HOST_CALL*)(const char* text, std::uint32_t arg);

inline constexpr std::uint16_t HOOK_DISPLAY = 3;

// Device capability indices and the mapping mode used by the embedding.
inline constexpr std::int32_t CAPS_HORZRES = 8;
inline constexpr std::int32_t CAPS_VERTRES = 10;
inline constexpr std::int32_t MAPMODE_TEXT = 1;
inline constexpr std::int32_t MAPMODE_HIMETRIC = 3;

// Structure type of the 18-byte metafile record for the structure write.
inline constexpr std::uint16_t STRUCT_METAFILE_RECORD = 156;

}  // namespace picf
