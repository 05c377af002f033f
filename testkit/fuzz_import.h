// One whole import driven by a fuzz input, with every check that must
// hold whatever the bytes. Shared by the libFuzzer target and the test
// that replays the seed corpus and the kept crash inputs.
//
// Input layout: byte 0 chooses the host settings, the rest is the picture.
//   bit 0     text translation to UTF-8 on
//   bits 1-2  font preferences: 0 two fonts, 1 one font, 2 no font
//             (font count 0), 3 the built-in defaults (no file)
//   bit 3     create the output file (else append to an existing one)
//   bit 4     in append mode, the existing file has an odd length
//   bit 5     the picture's code page is 850 (else 437)
//   bit 6     font 1 mapped to record 19, which is not configured
//   bit 7     the rest is the whole PIC file; else the 17-byte signature
//             is put in front of it
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "picfilter.h"

namespace picf::fuzzing {

struct FuzzSettings {
    bool translate = false;
    unsigned fontChoice = 0;
    bool create = false;
    bool oddAppend = false;
    bool codePage850 = false;
    bool unmappedFont = false;
    bool rawFile = false;
};

FuzzSettings DecodeSettings(std::uint8_t byte);

// The font preferences text the settings choose; empty for the built-in
// fonts (fontChoice 3).
std::string FuzzFontPreferences(const FuzzSettings& s);

// The settings of a conversion from memory that match the import's:
// text encoding, code page and, unless the settings choose the built-in
// fonts, `prefs` (which must outlive the settings).
PicFilterSettings FuzzConvertSettings(const FuzzSettings& s, const std::string& prefs);

// Runs the import of the input in this process's private working
// directory. Returns an empty string when every check holds, else what
// failed. `statusOut` receives the import's status.
std::string RunFuzzInput(const std::uint8_t* data, std::size_t size, std::uint16_t* statusOut = nullptr);

}  // namespace picf::fuzzing
