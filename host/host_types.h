// Basic types shared by the filter and its host layer: the 16-bit status
// word, opaque host handles, the host's real number and the records that
// cross the host boundary.
#pragma once

#include <cstdint>

namespace picf {

// 16-bit status word: 0 is success. Bit 15 marks a failure whose message
// has already been shown, bits 8-13 the package, bits 0-7 the code.
using Status = std::uint16_t;

inline constexpr Status STATUS_OK = 0;
inline constexpr Status STATUS_SHOWN = 0x8000;
inline constexpr Status STATUS_PACKAGE_MASK = 0x3F00;
inline constexpr Status STATUS_CODE_MASK = 0x00FF;

// Package of the host core library.
inline constexpr Status PKG_HOST = 0x0100;
inline constexpr Status HOST_FILE_NOT_FOUND = 0x0101;
inline constexpr Status HOST_ACCESS_DENIED = 0x0102;
inline constexpr Status HOST_READ_PAST_END = 0x0103;
inline constexpr Status HOST_WRITE_FAILED = 0x0104;
inline constexpr Status HOST_OUT_OF_MEMORY = 0x0105;
inline constexpr Status HOST_BAD_HANDLE = 0x0106;
inline constexpr Status HOST_METAFILE_TOO_LARGE = 0x0107;  // too large for one record
inline constexpr Status HOST_SEEK_FAILED = 0x0108;
inline constexpr Status HOST_IO_ERROR = 0x0109;
inline constexpr Status HOST_TOO_MANY_FILES = 0x010A;
inline constexpr Status HOST_BAD_ARGUMENT = 0x010B;
inline constexpr Status HOST_NO_TRANSLATION = 0x010C;
// A FIFO, device or socket where a regular file is read or written.
inline constexpr Status HOST_NOT_REGULAR_FILE = 0x010D;
// An exclusive create found the name taken, by a file of any kind or a link.
inline constexpr Status HOST_FILE_EXISTS = 0x010E;

// Package of the host workstation library (font preferences).
inline constexpr Status PKG_WORKSTATION = 0x1E00;
inline constexpr Status WS_PREFS_UNREADABLE = 0x1E01;
inline constexpr Status WS_PREFS_MALFORMED = 0x1E02;
inline constexpr Status WS_BAD_ARGUMENT = 0x1E03;
// The font preferences file is larger than FONT_PREFS_SIZE_LIMIT.
inline constexpr Status WS_PREFS_TOO_LARGE = 0x1E04;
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
