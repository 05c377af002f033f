// The workstation library's font preferences: a small text file, or the
// built-in defaults when the host is given none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/host_types.h"

namespace picf {

// Fills fontMap (mapCount entries) and fontTable (tableCount records) afresh
// and stores the number of configured records in *configured.
//
// File format, one entry a line, '#' starts a comment:
//   font N NAME   configures record N (0-19): byte 1 = 1, NAME in bytes 2-33
//   map F N       fontMap[F] = N (F 0-1, N any unsigned 32-bit number)
// Without a file: records 0 and 1 configured ("Helvetica", "Times"),
// fontMap = {0, 1}, count 2. A malformed line gives PIC_WS_PREFS_MALFORMED, an
// unreadable file PIC_WS_PREFS_UNREADABLE, one larger than FONT_PREFS_SIZE_LIMIT
// PIC_WS_PREFS_TOO_LARGE; each with count 0. Nothing is printed: the status
// tells what failed.
Status LoadFontPreferences(const std::string& path, std::uint32_t* fontMap, std::uint16_t mapCount,
                           FontPreference* fontTable, std::uint16_t tableCount, std::uint16_t* configured);

// Parses the text of a preferences file, in the format above:
// PIC_WS_PREFS_MALFORMED at the first malformed line, with count 0.
Status ParseFontPreferences(std::string_view text, std::uint32_t* fontMap, std::uint16_t mapCount,
                            FontPreference* fontTable, std::uint16_t tableCount, std::uint16_t* configured);

// The preferences of a file whose whole text is given: PIC_WS_PREFS_TOO_LARGE
// past FONT_PREFS_SIZE_LIMIT bytes, as for a file, decided from the length
// before a byte is read; else as parsed.
Status FontPreferencesFromText(std::string_view text, std::uint32_t* fontMap, std::uint16_t mapCount,
                               FontPreference* fontTable, std::uint16_t tableCount, std::uint16_t* configured);

}  // namespace picf
