/*
 * Turns preferences text into two caller-owned arrays, a font map and a table of fixed-size
 * records, plus a count of configured records. The path-based entry either fills in built-in
 * defaults or reads the file and hands its text to the parser; the text-based entry checks the
 * length and goes to the same parser. Once the pointers pass their null check, every route resets
 * both arrays first, so nothing from an earlier call survives, even on failure.
 */
#include "host/font_prefs.h"

#include <cstring>
#include <string>
#include <string_view>

#include "host/default_host.h"

namespace picf {

namespace {

constexpr std::size_t kNameCapacity = sizeof(FontPreference::bytes) - 2;  // with terminator

// The caller must have checked that the name is shorter than kNameCapacity, since the copy has no
// bound of its own. Clearing the whole record first supplies the terminator and wipes a longer
// name set earlier.
void Configure(FontPreference& record, const std::string& name) {
    std::memset(record.bytes, 0, sizeof record.bytes);
    // This flag is what ParseFontPreferences counts at its end.
    record.bytes[1] = 1;
    std::memcpy(record.bytes + 2, name.data(), name.size());
}

// The cleared map is the identity, so a font number without a map line selects the record of the
// same number.
void ClearAll(std::uint32_t* fontMap, std::uint16_t mapCount, FontPreference* fontTable, std::uint16_t tableCount) {
    for (std::uint16_t i = 0; i < mapCount; ++i) fontMap[i] = i;
    for (std::uint16_t i = 0; i < tableCount; ++i) std::memset(fontTable[i].bytes, 0, sizeof fontTable[i].bytes);
}

std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Parses a whole unsigned decimal number that fits in 32 bits.
bool ParseNumber(const std::string& s, std::uint32_t* out) {
    // Ten digits hold at most 9999999999, so the 64-bit sum cannot overflow. The range test below
    // then accepts 4294967295 and refuses 4294967296.
    if (s.empty() || s.size() > 10) return false;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFull) return false;
    *out = static_cast<std::uint32_t>(v);
    return true;
}

}  // namespace

Status ParseFontPreferences(std::string_view text, std::uint32_t* fontMap, std::uint16_t mapCount,
                            FontPreference* fontTable, std::uint16_t tableCount, std::uint16_t* configured) {
    if (fontMap == nullptr || fontTable == nullptr || configured == nullptr) return PIC_WS_BAD_ARGUMENT;
    ClearAll(fontMap, mapCount, fontTable, tableCount);
    *configured = 0;
    // The text is read once, a line at a time, where the caller keeps it.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        // The last line may lack its newline. Stepping past the end then leaves `at` one beyond
        // the text, which ends the loop.
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(at, end - at));
        at = end + 1;
        std::size_t hash = line.find('#');
        // The comment is cut before the fields are split, so a name can never contain '#'.
        if (hash != std::string::npos) line.erase(hash);
        line = Trim(line);
        if (line.empty()) continue;
        std::size_t sp = line.find_first_of(" \t");
        std::string keyword = line.substr(0, sp);
        std::string rest = sp == std::string::npos ? std::string() : Trim(line.substr(sp));
        std::size_t sp2 = rest.find_first_of(" \t");
        std::string first = rest.substr(0, sp2);
        // The second field is all that remains, inner blanks included: "font 3 Times Roman" names
        // record 3 "Times Roman", while "map 0 1 2" fails because "1 2" is not a number.
        std::string second = sp2 == std::string::npos ? std::string() : Trim(rest.substr(sp2));
        std::uint32_t a = 0;
        if (keyword == "font") {
            // Returning here leaves the count at 0, though entries from earlier lines stay in the
            // arrays.
            if (!ParseNumber(first, &a) || a >= tableCount) return PIC_WS_PREFS_MALFORMED;        // record number
            if (second.empty() || second.size() >= kNameCapacity) return PIC_WS_PREFS_MALFORMED;  // name
            Configure(fontTable[a], second);
        } else if (keyword == "map") {
            std::uint32_t b = 0;
            if (!ParseNumber(first, &a) || a >= mapCount) return PIC_WS_PREFS_MALFORMED;  // font number
            if (!ParseNumber(second, &b)) return PIC_WS_PREFS_MALFORMED;                  // record number
            fontMap[a] = b;
        } else {
            return PIC_WS_PREFS_MALFORMED;  // unknown keyword
        }
    }
    // Counting flags after the loop, not font lines during it, makes a record configured twice
    // count once.
    std::uint16_t count = 0;
    for (std::uint16_t i = 0; i < tableCount; ++i)
        if (fontTable[i].bytes[1] != 0) ++count;
    *configured = count;
    return PIC_STATUS_OK;
}

Status LoadFontPreferences(const std::string& path, std::uint32_t* fontMap, std::uint16_t mapCount,
                           FontPreference* fontTable, std::uint16_t tableCount, std::uint16_t* configured) {
    if (fontMap == nullptr || fontTable == nullptr || configured == nullptr) return PIC_WS_BAD_ARGUMENT;
    if (path.empty()) {
        ClearAll(fontMap, mapCount, fontTable, tableCount);
        if (tableCount > 0) Configure(fontTable[0], "Helvetica");
        if (tableCount > 1) Configure(fontTable[1], "Times");
        *configured = tableCount < 2 ? tableCount : 2;
        return PIC_STATUS_OK;
    }
    // The file is read whole or not at all: fonts past a cut would be
    // silently lost.
    std::string text;
    Status read = ReadRegularFile(path, FONT_PREFS_SIZE_LIMIT, text);
    // The parser is not reached on this path, so the arrays are reset here.
    if (read != PIC_STATUS_OK) {
        ClearAll(fontMap, mapCount, fontTable, tableCount);
        *configured = 0;
        return read == PIC_HOST_METAFILE_TOO_LARGE ? PIC_WS_PREFS_TOO_LARGE : PIC_WS_PREFS_UNREADABLE;
    }
    return ParseFontPreferences(text, fontMap, mapCount, fontTable, tableCount, configured);
}

Status FontPreferencesFromText(std::string_view text, std::uint32_t* fontMap, std::uint16_t mapCount,
                               FontPreference* fontTable, std::uint16_t tableCount, std::uint16_t* configured) {
    if (fontMap == nullptr || fontTable == nullptr || configured == nullptr) return PIC_WS_BAD_ARGUMENT;
    if (text.size() > FONT_PREFS_SIZE_LIMIT) {
        ClearAll(fontMap, mapCount, fontTable, tableCount);
        *configured = 0;
        return PIC_WS_PREFS_TOO_LARGE;
    }
    return ParseFontPreferences(text, fontMap, mapCount, fontTable, tableCount, configured);
}

}  // namespace picf
