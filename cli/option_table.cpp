// The option table and how each option's value is checked and stored.
#include "cli/option_table.h"

#include <charconv>
#include <optional>

namespace pic2cgm {

namespace {

bool ParseNumber(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& value) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && ptr == last && value >= low && value <= high;
}

bool ParseScreen(const std::string& text, std::int32_t& width, std::int32_t& height) {
    std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    std::int64_t w = 0, h = 0;
    if (!ParseNumber(text.substr(0, x), 1, 65535, w) || !ParseNumber(text.substr(x + 1), 1, 65535, h)) return false;
    width = static_cast<std::int32_t>(w);
    height = static_cast<std::int32_t>(h);
    return true;
}

// A flag: sets its member of the command line.
template <bool CommandLine::*Flag>
bool StoreFlag(const std::string&, CommandLine& line) {
    line.*Flag = true;
    return true;
}

// A value kept as given, in its member of the command line.
template <std::optional<std::string> CommandLine::*Text>
bool StoreText(const std::string& value, CommandLine& line) {
    line.*Text = value;
    return true;
}

bool StoreFormat(const std::string& value, CommandLine& line) {
    if (value != "svg" && value != "cgm" && value != "pdf" && value != "png") return false;
    line.svg = value == "svg";
    line.format = value;
    return true;
}

// A number of pixels for a PNG, in its member of the command line.
template <std::optional<std::uint32_t> CommandLine::*Pixels>
bool StorePixels(const std::string& value, CommandLine& line) {
    std::int64_t pixels = 0;
    if (!ParseNumber(value, 1, 16384, pixels)) return false;
    line.*Pixels = static_cast<std::uint32_t>(pixels);
    return true;
}

bool StoreJobs(const std::string& value, CommandLine& line) {
    std::int64_t jobs = 0;
    if (!ParseNumber(value, 1, 1024, jobs)) return false;
    line.jobs = static_cast<std::uint32_t>(jobs);
    return true;
}

bool StoreFontPrefs(const std::string& value, CommandLine& line) {
    line.host.fontPrefs = value;
    return true;
}

bool StoreTextEncoding(const std::string& value, CommandLine& line) {
    if (value != "none" && value != "utf-8" && value != "utf8") return false;
    line.host.utf8 = value != "none";
    return true;
}

bool StorePicCodePage(const std::string& value, CommandLine& line) {
    if (value != "437" && value != "850") return false;
    line.host.codePage = static_cast<std::uint16_t>(value == "437" ? 437 : 850);
    return true;
}

bool StoreScreen(const std::string& value, CommandLine& line) {
    std::int32_t width = 0, height = 0;
    if (!ParseScreen(value, width, height)) return false;
    line.host.screenWidth = width;
    line.host.screenHeight = height;
    return true;
}

bool StoreDpi(const std::string& value, CommandLine& line) {
    std::int64_t dpi = 0;
    if (!ParseNumber(value, 1, 65535, dpi)) return false;
    line.host.dpi = static_cast<std::int32_t>(dpi);
    return true;
}

// The options of some commands come first, in the order their "does not
// apply" checks run; then those every command takes, the host settings in
// the order the usage text lists them.
constexpr OptionSpec kOptions[] = {
    {.longName = "--palette",
     .valueName = "FILE",
     .commands = CONVERT | RENDER,
     .store = StoreText<&CommandLine::palette>},
    {.longName = "--format",
     .valueName = "cgm|svg|pdf|png",
     .accepts = "cgm, svg, pdf or png",
     .commands = CONVERT | RENDER,
     .store = StoreFormat},
    {.longName = "--width",
     .valueName = "N",
     .accepts = "a whole number of pixels from 1 to 16384",
     .commands = CONVERT | RENDER,
     .store = StorePixels<&CommandLine::width>},
    {.longName = "--size",
     .shortName = "-s",
     .valueName = "SIZE",
     .accepts = "a whole number of pixels from 1 to 16384",
     .commands = THUMBNAIL,
     .store = StorePixels<&CommandLine::size>},
    {.longName = "--force", .commands = IMPORT, .store = StoreFlag<&CommandLine::force>},
    {.longName = "--exact", .commands = CONVERT, .store = StoreFlag<&CommandLine::exact>},
    {.longName = "--output",
     .shortName = "-o",
     .valueName = "OUT",
     .once = true,
     .commands = CONVERT | RENDER,
     .store = StoreText<&CommandLine::output>},
    {.longName = "--directory",
     .shortName = "-d",
     .valueName = "DIR",
     .once = true,
     .commands = CONVERT | EXTRACT | RENDER,
     .store = StoreText<&CommandLine::directory>},
    {.longName = "--create", .commands = IMPORT, .store = StoreFlag<&CommandLine::create>},
    {.longName = "--append", .commands = IMPORT, .store = StoreFlag<&CommandLine::append>},
    {.longName = "--json", .commands = IDENTIFY, .store = StoreFlag<&CommandLine::json>},
    {.longName = "--quiet",
     .shortName = "-q",
     .commands = CONVERT | IDENTIFY | TEXT,
     .store = StoreFlag<&CommandLine::quiet>},
    {.longName = "--verbose", .shortName = "-v", .commands = CONVERT, .store = StoreFlag<&CommandLine::verbose>},
    {.longName = "--recursive", .shortName = "-r", .commands = CONVERT, .store = StoreFlag<&CommandLine::recursive>},
    {.longName = "--jobs",
     .valueName = "N",
     .accepts = "a whole number from 1 to 1024",
     .once = true,
     .commands = CONVERT,
     .store = StoreJobs},
    {.longName = "--skip-existing", .commands = CONVERT, .store = StoreFlag<&CommandLine::skipExisting>},
    {.longName = "--report",
     .valueName = "FILE",
     .once = true,
     .commands = CONVERT,
     .store = StoreText<&CommandLine::report>},
    {.longName = "--help", .shortName = "-h", .commands = EVERY_COMMAND, .store = StoreFlag<&CommandLine::help>},
    {.longName = "--version", .commands = EVERY_COMMAND, .store = StoreFlag<&CommandLine::version>},
    {.longName = "--font-prefs",
     .valueName = "FILE",
     .commands = EVERY_COMMAND,
     .store = StoreFontPrefs,
     .help = "font preferences file (default: built-in fonts)"},
    {.longName = "--text-encoding",
     .valueName = "none|utf-8",
     .accepts = "none or utf-8",
     .commands = EVERY_COMMAND,
     .store = StoreTextEncoding,
     .help = "translate picture text to UTF-8 (default none)"},
    {.longName = "--pic-codepage",
     .valueName = "437|850",
     .accepts = "437 or 850",
     .commands = EVERY_COMMAND,
     .store = StorePicCodePage,
     .help = "code page of the picture's text (default 437)"},
    {.longName = "--screen",
     .valueName = "WxH",
     .accepts = "WIDTHxHEIGHT in pixels (1 to 65535 each)",
     .commands = EVERY_COMMAND,
     .store = StoreScreen,
     .help = "screen size in pixels (default 1024x768)"},
    {.longName = "--dpi",
     .valueName = "N",
     .accepts = "a whole number from 1 to 65535",
     .commands = EVERY_COMMAND,
     .store = StoreDpi,
     .help = "screen resolution (default 96)"},
};

}  // namespace

std::span<const OptionSpec> OptionTable() { return kOptions; }

const OptionSpec* FindOption(const std::string& name) {
    for (const OptionSpec& option : kOptions) {
        if (name == option.longName || (option.shortName != nullptr && name == option.shortName)) return &option;
    }
    return nullptr;
}

const char* OptionDisplayName(const OptionSpec& option) {
    return option.shortName != nullptr ? option.shortName : option.longName;
}

}  // namespace pic2cgm
