#include "cli/command_line.h"

#include <charconv>
#include <cstring>

#include "cli/file_io.h"
#include "host/host_settings.h"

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

bool TakesValue(const std::string& name) {
    return name == "-o" || name == "--output" || name == "-d" || name == "--directory" || name == "--font-prefs" ||
           name == "--text-encoding" || name == "--pic-codepage" || name == "--screen" || name == "--dpi" ||
           name == "--palette" || name == "--format";
}

bool IsFlag(const std::string& name) {
    return name == "-h" || name == "--help" || name == "--version" || name == "--exact" || name == "--create" ||
           name == "--append" || name == "--force";
}

}  // namespace

bool ParseCommandLine(int argc, char** argv, CommandLine& line, std::string& error) {
    std::vector<std::string> positional;
    std::vector<std::string> seen;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        std::size_t eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        if (IsFlag(name)) {
            if (value) {
                error = "option " + name + " takes no value";
                return false;
            }
        } else if (TakesValue(name)) {
            if (!value) {
                if (i + 1 >= argc) {
                    error = "option " + name + " needs a value";
                    return false;
                }
                value = argv[++i];
            }
        } else {
            error = "unknown option " + name;
            return false;
        }
        seen.push_back(name);

        if (name == "-h" || name == "--help") line.help = true;
        else if (name == "--version") line.version = true;
        else if (name == "--exact") line.exact = true;
        else if (name == "--create") line.create = true;
        else if (name == "--append") line.append = true;
        else if (name == "--force") line.force = true;
        else if (name == "-o" || name == "--output") {
            if (line.output) {
                error = "option -o given twice";
                return false;
            }
            line.output = *value;
        } else if (name == "-d" || name == "--directory") {
            if (line.directory) {
                error = "option -d given twice";
                return false;
            }
            line.directory = *value;
        } else if (name == "--palette") {
            line.palette = *value;
        } else if (name == "--format") {
            if (*value == "svg") line.svg = true;
            else if (*value == "cgm") line.svg = false;
            else {
                error = "--format must be cgm or svg, not '" + *value + "'";
                return false;
            }
        } else if (name == "--font-prefs") {
            line.host.fontPrefs = *value;
        } else if (name == "--text-encoding") {
            if (*value == "none") line.host.utf8 = false;
            else if (*value == "utf-8" || *value == "utf8") line.host.utf8 = true;
            else {
                error = "--text-encoding must be none or utf-8, not '" + *value + "'";
                return false;
            }
        } else if (name == "--pic-codepage") {
            if (*value == "437") line.host.codePage = 437;
            else if (*value == "850") line.host.codePage = 850;
            else {
                error = "--pic-codepage must be 437 or 850, not '" + *value + "'";
                return false;
            }
        } else if (name == "--screen") {
            std::int32_t w = 0, h = 0;
            if (!ParseScreen(*value, w, h)) {
                error = "--screen must be WIDTHxHEIGHT in pixels (1 to 65535 each), not '" + *value + "'";
                return false;
            }
            line.host.screenWidth = w;
            line.host.screenHeight = h;
        } else if (name == "--dpi") {
            std::int64_t dpi = 0;
            if (!ParseNumber(*value, 1, 65535, dpi)) {
                error = "--dpi must be a whole number from 1 to 65535, not '" + *value + "'";
                return false;
            }
            line.host.dpi = static_cast<std::int32_t>(dpi);
        }
    }
    if (line.help || line.version) return true;

    if (positional.empty()) {
        error = "no command given";
        return false;
    }
    line.command = positional.front();
    line.operands.assign(positional.begin() + 1, positional.end());

    auto onlyFor = [&](const char* option, std::initializer_list<const char*> commands) {
        for (const std::string& s : seen) {
            bool match = s == option || (std::strcmp(option, "-o") == 0 && s == "--output") ||
                         (std::strcmp(option, "-d") == 0 && s == "--directory");
            if (!match) continue;
            for (const char* c : commands) {
                if (line.command == c) return true;
            }
            error = std::string("option ") + option + " does not apply to the " + line.command + " command";
            return false;
        }
        return true;
    };

    if (!onlyFor("--palette", {"convert", "render"}) || !onlyFor("--format", {"convert"}) ||
        !onlyFor("--force", {"import"})) {
        return false;
    }
    auto readsStandardInput = [&line]() {
        for (const std::string& operand : line.operands) {
            if (operand == "-") return true;
        }
        return false;
    };
    if (line.command == "convert") {
        if (!onlyFor("--create", {}) || !onlyFor("--append", {})) return false;
        if (line.exact && line.svg) {
            error = "--exact keeps the filter's metafile; it does not apply to --format svg";
            return false;
        }
        if (line.operands.empty()) {
            error = "convert needs at least one PIC file";
            return false;
        }
        if (line.output && line.directory) {
            error = "convert takes -o or -d, not both";
            return false;
        }
        if (line.output && line.operands.size() != 1) {
            error = "-o names the output of one input; use -d for several";
            return false;
        }
        if (readsStandardInput() && !line.output) {
            error = "convert - reads the picture from standard input and needs -o OUT (-o - for standard output)";
            return false;
        }
    } else if (line.command == "import") {
        if (!onlyFor("--exact", {}) || !onlyFor("-o", {}) || !onlyFor("-d", {})) return false;
        if (line.create == line.append) {
            error = "import needs exactly one of --create and --append";
            return false;
        }
        if (line.operands.size() != 2) {
            error = "import needs OUTPUT and FILE.pic";
            return false;
        }
        if (line.append && line.operands[0] == "-") {
            error = "import --append needs a file to append to, not standard output";
            return false;
        }
        if (line.force && !line.append) {
            error = "--force applies to import --append only";
            return false;
        }
    } else if (line.command == "dump") {
        if (!onlyFor("--exact", {}) || !onlyFor("-o", {}) || !onlyFor("-d", {}) || !onlyFor("--create", {}) ||
            !onlyFor("--append", {})) {
            return false;
        }
        if (line.operands.size() != 1) {
            error = "dump needs exactly one file";
            return false;
        }
    } else if (line.command == "extract") {
        if (!onlyFor("--exact", {}) || !onlyFor("-o", {}) || !onlyFor("--create", {}) || !onlyFor("--append", {})) {
            return false;
        }
        if (line.operands.size() != 1) {
            error = "extract needs exactly one rich-text file";
            return false;
        }
        if (readsStandardInput()) {
            error = "extract names its outputs after the rich-text file and does not read standard input";
            return false;
        }
    } else if (line.command == "render") {
        if (!onlyFor("--exact", {}) || !onlyFor("--create", {}) || !onlyFor("--append", {})) return false;
        if (line.operands.size() != 1) {
            error = "render needs exactly one metafile or rich-text file";
            return false;
        }
        if (line.output && line.directory) {
            error = "render takes -o or -d, not both";
            return false;
        }
        if (readsStandardInput() && !line.output) {
            error = "render - reads standard input and needs -o OUT.svg (-o - for standard output)";
            return false;
        }
    } else {
        error = "unknown command '" + line.command + "'";
        return false;
    }
    return true;
}

void ApplyHostOptions(const HostOptions& options) {
    picf::HostSettings& settings = picf::CurrentHostSettings();
    if (options.fontPrefs) {
        settings.fontPreferencesPath = options.fontPrefs->empty() ? std::string() : AbsolutePath(*options.fontPrefs);
    }
    if (options.utf8) settings.textEncoding = *options.utf8 ? picf::TextEncoding::Utf8 : picf::TextEncoding::None;
    if (options.codePage) settings.picCodePage = *options.codePage;
    if (options.screenWidth) settings.screenWidth = *options.screenWidth;
    if (options.screenHeight) settings.screenHeight = *options.screenHeight;
    if (options.dpi) settings.screenDpi = *options.dpi;
}

const char* UsageText() {
    return "Usage:\n"
           "  pic2cgm convert [--exact | --format svg] [--palette FILE] FILE.pic...\n"
           "                  [-o OUT | -d DIR]\n"
           "  pic2cgm import (--create | --append [--force]) OUTPUT FILE.pic\n"
           "  pic2cgm dump FILE\n"
           "  pic2cgm extract OUTPUT [-d DIR]\n"
           "  pic2cgm render [--palette FILE] FILE [-o OUT.svg | -d DIR]\n"
           "  pic2cgm --help | --version\n"
           "\n"
           "Commands:\n"
           "  convert   Convert PIC pictures into binary CGM metafiles. Each FILE.pic\n"
           "            becomes FILE.cgm beside it, OUT.cgm with -o (one input only),\n"
           "            or DIR/FILE.cgm with -d. A picture that fails leaves no output;\n"
           "            the others are still converted.\n"
           "            The metafile is written in a portable form that common CGM\n"
           "            readers open: standard TEXT ALIGNMENT, a BACKGROUND COLOUR and\n"
           "            COLOUR TABLE from the palette, a complete METAFILE ELEMENT\n"
           "            LIST, text in pieces of at most 127 bytes.\n"
           "            --exact       write the metafile exactly as the filter produced it\n"
           "            --format svg  write the SVG preview FILE.svg instead\n"
           "            --palette FILE  colours of indices 0-16 (see below)\n"
           "  import    Import FILE.pic into the rich-text file OUTPUT, as a host\n"
           "            program would: --create makes a new OUTPUT, --append adds one\n"
           "            more metafile record to an existing one. The filter's messages\n"
           "            are written to standard error.\n"
           "            Before appending, OUTPUT (up to 1 GiB) is checked: it must be\n"
           "            empty, or an optional leading word and records that reach\n"
           "            exactly its end. A damaged file is not appended to unless\n"
           "            --force is given.\n"
           "  dump      List the elements of a CGM metafile, or the leading word, the\n"
           "            records and the elements of every metafile in a rich-text\n"
           "            file: offset, class, id, element name, parameters. A\n"
           "            malformed element is reported and ends the listing.\n"
           "  extract   Write each metafile of the rich-text file OUTPUT to its own\n"
           "            file BASENAME-N.cgm (N from 1), where BASENAME is OUTPUT's\n"
           "            name without its extension; beside OUTPUT, or in DIR with -d.\n"
           "            A damaged record ends the extraction (exit status 1).\n"
           "  render    Draw the SVG preview of a CGM metafile (either form) as\n"
           "            FILE.svg, OUT.svg with -o, or DIR/FILE.svg with -d; of a\n"
           "            rich-text file, each metafile as BASENAME-N.svg (N from 1).\n"
           "            A COLOUR TABLE in the metafile wins over --palette.\n"
           "\n"
           "Files:\n"
           "  -         standard input as the picture of convert and import and as\n"
           "            the file of dump and render (convert - and render - need -o);\n"
           "            standard output as -o - and as the OUTPUT of import --create.\n"
           "  Inputs are read only from regular files (or standard input): a FIFO,\n"
           "  device or socket is refused at once. Size limits: palette file 64 KiB\n"
           "  (65536 bytes); the file of dump, extract and render, and standard\n"
           "  input, 16 MiB (16777216 bytes); the check before import --append 1 GiB\n"
           "  (1073741824 bytes); font preferences 1 MiB (read by the filter).\n"
           "  Outputs: a regular file is replaced only once the new one is complete\n"
           "  (written beside it and renamed over it; a link is followed and stays a\n"
           "  link); a character device or FIFO is written in place; a directory,\n"
           "  block device or socket is refused. No output may be one of the inputs.\n"
           "  SIGINT, SIGTERM and SIGHUP leave the outputs as they were and exit\n"
           "  with 128 + the signal's number.\n"
           "\n"
           "Palette file: lines 'colour INDEX RED GREEN BLUE', INDEX 0-16, each\n"
           "component 0-255, '#' starts a comment; indices not named keep the\n"
           "default colours: 0 white (the background), 1 black, 2 red, 3 green,\n"
           "4 blue, 5 magenta, 6 dark cyan, 7 orange, 8 grey, 9 dark red, 10 dark\n"
           "green, 11 navy, 12 purple, 13 teal, 14 brown, 15 dark grey, 16 black.\n"
           "\n"
           "Host settings (every command):\n"
           "  --font-prefs FILE          font preferences file (default: built-in fonts)\n"
           "  --text-encoding none|utf-8 translate picture text to UTF-8 (default none)\n"
           "  --pic-codepage 437|850     code page of the picture's text (default 437)\n"
           "  --screen WxH               screen size in pixels (default 1024x768)\n"
           "  --dpi N                    screen resolution (default 96)\n"
           "\n"
           "Exit status: 0 success, 1 a file failed, 2 usage error, 128 + N stopped\n"
           "by signal N.\n";
}

}  // namespace pic2cgm
