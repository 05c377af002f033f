/*
 * Turns one fuzz input into a real import on disk and judges the outcome. The first byte becomes
 * settings that shape the picture file, the font preferences, the output file and the host
 * settings. The checks after the import go from leaked resources and stray files to the status and
 * the output bytes, and the first failure ends the run. Last, the same bytes are converted in
 * memory and compared. Runs share the host settings, the hook's record and the directory, so they
 * must not overlap within a process.
 */
#include "testkit/fuzz_import.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "entry/import.h"
#include "testkit/import_oracle.h"
#include "host/host_settings.h"
#include "host/host_stats.h"
#include "pic/pic_format.h"
#include "picfilter.h"
#include "resources/string_table.h"

namespace picf::fuzzing {

namespace {

constexpr Status kInvalid = PIC_STATUS_SHOWN | PIC_ERR_INVALID;
constexpr Status kNoFonts = PIC_STATUS_SHOWN | PIC_ERR_NO_FONTS;
// Bit 15 is clear here, unlike in the two statuses above, so CheckShown demands that the hook was
// not called.
constexpr Status kTooLarge = 0x0107;
constexpr Status kReadPastEnd = PIC_HOST_READ_PAST_END;

// Both are cleared just before the import. The text is kept as a copy because it is compared long
// after the hook has returned.
unsigned gHookCalls = 0;
std::string gHookText;
void PICF_HOST_CALL CountingHook(const char* text, std::uint32_t /*arg*/) {
    ++gHookCalls;
    gHookText = text;
}

// The process's own directory for the import's files and its temporary
// metafile, so that parallel fuzzing processes never share one.
const std::filesystem::path& PrivateDirectory() {
    static const std::filesystem::path dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/pic2cgm-fuzz-XXXXXX";
        // mkdtemp overwrites the X's in place, so it needs a writable buffer with its own
        // terminating zero.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::filesystem::path made(buffer.data());
        // The exit handler can capture nothing, so the path it deletes is a static. It is
        // constructed before the handler is registered and is therefore still alive when the
        // handler runs.
        static const std::string keep = made.string();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(keep, ec);
        });
        return made;
    }();
    return dir;
}

void WriteFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    WriteFile(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string Hex(Status s) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(s));
    return text;
}

}  // namespace

// Every byte value is a valid choice. For example 0x8B sets bits 0, 1, 3 and 7: translation on,
// fontChoice 1, create mode and a raw file.
FuzzSettings DecodeSettings(std::uint8_t byte) {
    FuzzSettings s;
    s.translate = (byte & 0x01) != 0;
    s.fontChoice = (byte >> 1) & 3u;
    s.create = (byte & 0x08) != 0;
    s.oddAppend = (byte & 0x10) != 0;
    s.codePage850 = (byte & 0x20) != 0;
    s.unmappedFont = (byte & 0x40) != 0;
    s.rawFile = (byte & 0x80) != 0;
    return s;
}

std::string FuzzFontPreferences(const FuzzSettings& s) {
    if (s.fontChoice == 3) return std::string();
    std::string prefs = "# fuzz settings\n";
    if (s.fontChoice == 0) prefs += "font 0 Helvetica\nfont 1 Times\n";
    if (s.fontChoice == 1) prefs += "font 0 Helvetica\n";
    if (s.fontChoice == 2) prefs += "map 0 0\n";
    // Reached for choices 0 to 2 alone; with choice 3 the function has already returned and the
    // unmapped font bit has no effect.
    if (s.unmappedFont) prefs += "map 1 19\n";
    return prefs;
}

PicFilterSettings FuzzConvertSettings(const FuzzSettings& s, const std::string& prefs) {
    PicFilterSettings settings{};
    settings.size = sizeof settings;
    settings.textEncoding = s.translate ? 1 : 0;
    settings.codePage = s.codePage850 ? 850 : 437;
    // With choice 3 the pointer and length keep the zeros from the initialisation, matching the
    // cleared preferences path of the import.
    if (s.fontChoice != 3) {
        settings.fontPreferences = prefs.data();
        settings.fontPreferencesLength = static_cast<std::uint32_t>(prefs.size());
    }
    return settings;
}

std::string RunFuzzInput(const std::uint8_t* data, std::size_t size, std::uint16_t* statusOut) {
    // Without a settings byte there is nothing to run; this counts as a pass and leaves statusOut
    // unwritten.
    if (size == 0) return {};
    const FuzzSettings s = DecodeSettings(data[0]);
    const std::filesystem::path& dir = PrivateDirectory();
    const std::filesystem::path picPath = dir / "input.pic";
    const std::filesystem::path prefsPath = dir / "fonts.prefs";
    const std::filesystem::path outPath = dir / "out.rtf";
    const std::filesystem::path tempPath = dir / "PIC2CGM.TMP";
    std::error_code ec;
    // Files of the previous run would upset the check for stray files and, in create mode, the
    // check that a failed import leaves no output.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove(entry.path(), ec);

    std::vector<std::uint8_t> pic;
    if (!s.rawFile) pic.assign(std::begin(PicSignature), std::end(PicSignature));
    // The settings byte is skipped. A raw input of one byte therefore gives an empty picture file,
    // which has its own expected status below.
    pic.insert(pic.end(), data + 1, data + size);
    WriteFile(picPath, pic.data(), pic.size());

    std::set<std::string> ours = {"input.pic"};
    const std::string prefsText = FuzzFontPreferences(s);
    HostSettings& host = CurrentHostSettings();
    host.workingDirectory = dir.string();
    host.textEncoding = s.translate ? TextEncoding::Utf8 : TextEncoding::None;
    host.picCodePage = s.codePage850 ? 850 : 437;
    host.displayHook = CountingHook;
    // The host settings outlive a run, so a path set by an earlier input must be cleared for
    // choice 3.
    host.fontPreferencesPath.clear();
    if (s.fontChoice != 3) {
        WriteText(prefsPath, prefsText);
        host.fontPreferencesPath = prefsPath.string();
        ours.insert("fonts.prefs");
    }

    std::optional<oracle::Bytes> before;
    if (!s.create) {
        oracle::Bytes existing = {0x01, 0x00};
        // Three bytes instead of two make the import add a pad byte: the record then starts at
        // offset 4, not 3.
        if (s.oddAppend) existing.push_back(0x2A);
        WriteFile(outPath, existing.data(), existing.size());
        before = existing;
    }
    // Listed even if the import fails in create mode; whether the file may exist then is left to
    // CheckOutput.
    ours.insert("out.rtf");

    // The counts are compared with this snapshot rather than with zero, so only a change during
    // the import is reported.
    const HostStats start = DefaultHostStats();
    gHookCalls = 0;
    gHookText.clear();
    const std::string out = outPath.string();
    const std::string in = picPath.string();
    Status status = ImportPic(out.c_str(), s.create ? 1u : 0u, FilterMessageModule(), 0, in.c_str());
    if (statusOut != nullptr) *statusOut = status;
    const HostStats end = DefaultHostStats();

    if (end.openFiles != start.openFiles) return "open files " + std::to_string(end.openFiles) + " after the import";
    if (end.liveBlocks != start.liveBlocks)
        return "memory blocks " + std::to_string(end.liveBlocks) + " after the import";
    if (end.liveTables != start.liveTables)
        return "translation tables " + std::to_string(end.liveTables) + " after the import";
    if (std::filesystem::exists(tempPath)) return "PIC2CGM.TMP left behind";
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        std::string name = entry.path().filename().string();
        if (ours.count(name) == 0) return "the import left a file " + name;
    }

    // The statuses an import of these bytes may give.
    bool allowed = false;
    // The order matters: without a font the import must report that, even if the picture is empty
    // or cut short as well.
    if (s.fontChoice == 2) {
        allowed = status == kNoFonts;
    } else if (pic.empty()) {
        allowed = status == kInvalid;
    } else if (pic.size() < sizeof PicSignature) {
        // Possible for raw files alone, as otherwise the whole signature is in front. Ten input
        // bytes, for instance, leave a picture of 9.
        allowed = status == kReadPastEnd;
    } else {
        allowed = status == 0 || status == kInvalid || status == kTooLarge;
    }
    if (!allowed) return "status " + Hex(status) + " is not one this input may give";

    std::string problem = oracle::CheckShown(status, gHookCalls);
    if (!problem.empty()) return problem;
    // Filled by CheckOutput after a successful import and empty otherwise, so a failed import
    // requires that the conversion from memory yields no bytes either.
    oracle::Bytes embedded;
    problem = oracle::CheckOutput(s.create, before, oracle::ReadIfExists(out), status == 0, &embedded);
    if (!problem.empty()) return "status " + Hex(status) + ": " + problem;

    // The conversion from memory of the same bytes and settings agrees
    // with the import: the same status and the same metafile.
    PicFilterSettings settings = FuzzConvertSettings(s, prefsText);
    void* metafile = nullptr;
    std::uint32_t metafileSize = 0;
    char message[256];
    Status memory = PicFilterConvertAlloc(pic.data(), static_cast<std::uint32_t>(pic.size()), &settings, &metafile,
                                          &metafileSize, message, sizeof message);
    oracle::Bytes converted;
    if (metafile != nullptr)
        converted.assign(static_cast<const std::uint8_t*>(metafile),
                         static_cast<const std::uint8_t*>(metafile) + metafileSize);
    // The bytes are copied and the block released before the comparisons, so the early returns
    // below have nothing to free.
    PicFilterFree(metafile);
    if (memory != status) return "the conversion from memory gives " + Hex(memory) + ", the import " + Hex(status);
    if (converted != embedded) return "the conversion from memory gives other metafile bytes than the import";
    // If the hook was not called, its text is still empty and the message must be empty too.
    if (gHookText != message)
        return "the conversion from memory says \"" + std::string(message) + "\", the import showed \"" + gHookText +
               "\"";
    return {};
}

}  // namespace picf::fuzzing
