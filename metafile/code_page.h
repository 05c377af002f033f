// The picture's text in UTF-8: its bytes are in code page 437 or 850; the
// lower half is ASCII, the upper half comes from a table of each.
#pragma once

#include <cstdint>
#include <string>

namespace picf {

// The Unicode character of a byte of code page 437 or 850 (any other page
// is read as 437); bytes below 0x80 are ASCII.
char32_t CodePageCharacter(std::uint8_t byte, std::uint16_t codePage);

// `text` (bytes of code page 437 or 850) as UTF-8. Control characters
// (below 0x20, and 0x7F) become spaces, so that a text stays on one line.
std::string CodePageToUtf8(const std::string& text, std::uint16_t codePage);

}  // namespace picf
