// Settings of a host that an embedding program (or the command-line tool)
// may change. They configure the host, not the filter: each host state
// has its own.
#pragma once

#include <cstdint>
#include <string>

#include "host/host_types.h"

namespace picf {

enum class TextEncoding : std::uint8_t {
    None,  // character-set flags 0: text passes unchanged
    Utf8,  // flags bit 0: the picture's code page becomes UTF-8
};

struct HostSettings {
    std::string workingDirectory;  // empty: the process's own
    TextEncoding textEncoding = TextEncoding::None;
    std::uint16_t picCodePage = 437;  // 437 or 850
    std::string fontPreferencesPath;  // empty: built-in defaults
    std::int32_t screenWidth = 1024;  // pixels
    std::int32_t screenHeight = 768;  // pixels
    std::int32_t screenDpi = 96;
    DisplayHook displayHook = nullptr;
};

// The default host's settings; changes apply to its next call.
HostSettings& CurrentHostSettings();
void ResetHostSettings();

// Resolves a path against the working-directory setting.
std::string ResolveHostPath(const HostSettings& settings, const char* path);

}  // namespace picf
