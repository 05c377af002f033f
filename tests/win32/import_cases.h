// The imports that the Windows test program runs through picfilter.dll and
// that the Linux reference program runs through the same filter sources
// built for Linux. Each side checks the status and the message against this
// table; the Windows side also compares its output file with the Linux one.
#pragma once

#include <cstdint>

namespace picf::win32test {

// The pictures, written by the Linux reference program as <case>.pic.
enum class Picture : std::uint8_t {
    Drawing,       // lines, polygons, colours, a sub-picture, scale and rotation
    Text,          // text with characters beyond ASCII in the picture's code page
    Minimal,       // only the end instruction
    Truncated,     // the data end before the end instruction
    BadSignature,  // a wrong byte in the signature
    Empty,         // a file of 0 bytes
    Missing,       // no file at all
};

// Under which module the messages are looked up.
enum class MessageModule : std::uint8_t {
    Filter,   // the module that carries the filter's string table
    Foreign,  // a module without it: the numbered fallback is shown
};

struct ImportCase {
    const char* name;
    Picture picture;
    std::uint32_t flags;
    const char* existingOutput;   // the output file's contents before the import; nullptr: no file
    int textEncoding;             // PicFilterSetTextEncoding
    int codePage;                 // PicFilterSetCodePage
    const char* fontPreferences;  // a preferences file's contents; nullptr: the built-in defaults
    MessageModule module;
    std::uint16_t status;      // what the import returns
    std::uint16_t messageId;   // the text handed to the display hook; 0: none or the fallback
    const char* fallbackText;  // the numbered text when the module lacks the message
};

inline constexpr std::uint32_t kReservedArgument = 0x12345678u;  // ignored by the filter

inline constexpr ImportCase kImportCases[] = {
    {"create", Picture::Drawing, 1, nullptr, 0, 437, nullptr, MessageModule::Filter, 0x0000, 0, nullptr},
    {"create-over-existing", Picture::Minimal, 1, "old contents", 0, 437, nullptr, MessageModule::Filter, 0x0000, 0,
     nullptr},
    {"append-odd", Picture::Drawing, 0, "abcde", 0, 437, nullptr, MessageModule::Filter, 0x0000, 0, nullptr},
    {"append-even-flag-2", Picture::Minimal, 2, "abcdef", 0, 437, nullptr, MessageModule::Filter, 0x0000, 0, nullptr},
    {"append-missing-output", Picture::Drawing, 0, nullptr, 0, 437, nullptr, MessageModule::Filter, 0x0101, 0, nullptr},
    {"text-unchanged", Picture::Text, 1, nullptr, 0, 437, nullptr, MessageModule::Filter, 0x0000, 0, nullptr},
    {"text-cp437-utf8", Picture::Text, 1, nullptr, 1, 437, nullptr, MessageModule::Filter, 0x0000, 0, nullptr},
    {"text-cp850-utf8", Picture::Text, 1, nullptr, 1, 850, nullptr, MessageModule::Filter, 0x0000, 0, nullptr},
    {"bad-signature", Picture::BadSignature, 1, nullptr, 0, 437, nullptr, MessageModule::Filter, 0x9D04, 7428, nullptr},
    {"bad-signature-append", Picture::BadSignature, 0, "kept", 0, 437, nullptr, MessageModule::Filter, 0x9D04, 7428,
     nullptr},
    {"bad-signature-foreign-module", Picture::BadSignature, 1, nullptr, 0, 437, nullptr, MessageModule::Foreign, 0x9D04,
     0, "#29:4"},
    {"truncated", Picture::Truncated, 1, nullptr, 0, 437, nullptr, MessageModule::Filter, 0x9D04, 7428, nullptr},
    {"missing-file", Picture::Missing, 1, nullptr, 0, 437, nullptr, MessageModule::Filter, 0x0101, 0, nullptr},
    {"empty-picture", Picture::Empty, 1, nullptr, 0, 437, nullptr, MessageModule::Filter, 0x9D04, 7428, nullptr},
    {"no-fonts", Picture::Minimal, 1, nullptr, 0, 437, "# no font configured\n", MessageModule::Filter, 0x9D01, 7425,
     nullptr},
};

// Offset of the record that a successful import adds: behind the leading
// word of a new file, or behind the old contents and their pad byte.
inline std::uint32_t RecordOffset(const ImportCase& c, std::uint32_t existingLength) {
    if ((c.flags & 1u) != 0) return 2;
    return existingLength + (existingLength & 1u);
}

// The record's display size (bytes 14-17) comes from the screen, which
// differs between the two sides.
inline constexpr std::uint32_t kDisplaySizeOffset = 14;
inline constexpr std::uint32_t kDisplaySizeLength = 4;

// The code pages whose translation to UTF-8 both hosts must agree on.
inline constexpr int kCodePages[] = {437, 850};

}  // namespace picf::win32test
