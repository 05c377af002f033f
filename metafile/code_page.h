// The picture's text in UTF-8 or in ISO 8859-1 (Latin-1): its bytes are in
// code page 437 or 850; the lower half is ASCII, the upper half comes from
// a table of each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace picf {

// The Unicode character of a byte of code page 437 or 850 (any other page
// is read as 437); bytes below 0x80 are ASCII.
char32_t CodePageCharacter(std::uint8_t byte, std::uint16_t codePage);

// `text` (bytes of code page 437 or 850) as UTF-8. Control characters
// (below 0x20, and 0x7F) become spaces, so that a text stays on one line.
std::string CodePageToUtf8(const std::string& text, std::uint16_t codePage);

// The byte of a character in ISO 8859-1: printable ASCII (U+0020-U+007E)
// and U+00A0-U+00FF stand for themselves; every other character (control
// characters, DEL, U+0080-U+009F, anything beyond U+00FF), for which
// Latin-1 has no graphic, is '?'.
std::uint8_t Latin1Byte(char32_t c);

// `text` (bytes of code page 437 or 850) in ISO 8859-1, character by
// character through Latin1Byte: one byte for each byte.
std::string CodePageToLatin1(const std::string& text, std::uint16_t codePage);

// UTF-8 text in ISO 8859-1: each valid character becomes Latin1Byte of
// its value, each invalid sequence (its maximal subpart, as utf8_text.h
// reads it) one '?'.
std::string Utf8ToLatin1(const std::string& text);

// ISO 8859-1 bytes as UTF-8: each byte is the character of its value.
std::string Latin1ToUtf8(const std::string& text);

// True when the parameters of a CHARACTER SET LIST (pairs of a character
// set type and a designation sequence tail) name the right-hand part of
// ISO 8859-1: a 96-character set (type 1) with the tail "A". A metafile
// that declares it holds its text in Latin-1.
bool NamesLatin1Supplement(const std::vector<std::uint8_t>& characterSetList);

}  // namespace picf
