// A strict reading of UTF-8 for the tests (see utf8_oracle.h).
#include "testkit/utf8_oracle.h"

#include <cstddef>
#include <cstdio>

namespace picf::testing {

namespace {

bool XmlAllows(unsigned c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

std::string Utf8Problem(const std::string& text, bool xmlCharacters) {
    for (std::size_t i = 0; i < text.size();) {
        auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(text[k])); };
        unsigned lead = byte(i);
        std::size_t n = 9;  // continuation bytes; 9: no lead byte
        if (lead < 0x80)
            n = 0;
        else if ((lead & 0xE0) == 0xC0)
            n = 1;
        else if ((lead & 0xF0) == 0xE0)
            n = 2;
        else if ((lead & 0xF8) == 0xF0)
            n = 3;
        if (n == 9 || text.size() - i - 1 < n) return "bad or cut lead byte at " + std::to_string(i);
        unsigned value = n == 0 ? lead : lead & (0x3Fu >> n);
        for (std::size_t k = 1; k <= n; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) return "bad continuation byte at " + std::to_string(i + k);
            value = (value << 6) | (byte(i + k) & 0x3F);
        }
        const unsigned shortest[] = {0, 0x80, 0x800, 0x10000};
        if (value < shortest[n]) return "overlong form at " + std::to_string(i);
        if (value >= 0xD800 && value <= 0xDFFF) return "surrogate at " + std::to_string(i);
        if (value > 0x10FFFF) return "past U+10FFFF at " + std::to_string(i);
        if (xmlCharacters && !XmlAllows(value)) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", value);
            return std::string("character ") + code + " at " + std::to_string(i);
        }
        i += n + 1;
    }
    return std::string();
}

}  // namespace picf::testing
