/*
 * Makes metafiles by running the importer on a picture written to a scratch directory, and gives
 * tests their own means to look at the result: a walk over the raw element framing, image readers
 * and a browser run from the shell. The PNG and PPM readers fill the same RGB image, so output of
 * different viewers can be compared with a tolerance. Screenshots go through the command runner,
 * which limits the time and logs the output. Failures come back as empty values, false, -1 or a
 * message.
 */
#include "tests/support/portable_support.h"

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "metafile/rich_text.h"
#include "include/picfilter.h"
#include "testkit/test_files.h"

namespace picf::testing {

Bytes ExactMetafile(const PicBuilder& pic, bool utf8, std::uint16_t codePage) {
    return ExactMetafileOfFile(pic.File(), utf8, codePage);
}

// The importer takes its text encoding and code page from settings made by separate calls, not
// from arguments, so they are set just before the import. It gets bare file names, while the bytes
// are written and read through the scratch directory, so both must lead to the same place.
Bytes ExactMetafileOfFile(const Bytes& picFile, bool utf8, std::uint16_t codePage) {
    ScratchDir dir;
    WriteFileBytes(dir.File("picture.pic"), picFile);
    PicFilterSetTextEncoding(utf8 ? 1 : 0);
    PicFilterSetCodePage(codePage);
    PicStatus status = ImportPICToCD("picture.out", PIC_IMPORT_CREATE, PicFilterMessageModule(), 0, "picture.pic");
    // Put back to the defaults of this function's arguments before the status is looked at, so
    // that a failed import does not leave them changed for the next test.
    PicFilterSetTextEncoding(0);
    PicFilterSetCodePage(437);
    if (status != PIC_STATUS_OK) return {};
    Bytes file = ReadFileBytes(dir.File("picture.out"));
    RichTextFile rich = ParseRichTextFile(file.data(), file.size());
    if (!rich.ok || rich.metafiles.size() != 1) return {};
    return rich.metafiles[0].metafile;
}

std::optional<std::vector<RawElement>> WalkElements(const Bytes& m) {
    std::vector<RawElement> out;
    std::size_t at = 0;
    // Big-endian; it reads two bytes without a check, so each use first makes sure that two are
    // left.
    auto word = [&](std::size_t i) { return static_cast<unsigned>((m[i] << 8) | m[i + 1]); };
    while (at < m.size()) {
        if (m.size() - at < 2) return std::nullopt;
        RawElement e{};
        e.offset = static_cast<std::uint32_t>(at);
        unsigned header = word(at);
        at += 2;
        // The header packs 4 bits of class, 7 of id and 5 of length: 0x1062 gives class 1, id 3
        // and 2 parameter bytes.
        e.elementClass = header >> 12;
        e.id = (header >> 5) & 0x7F;
        std::size_t length = header & 31;
        // A length field of 31 is no length; the real one follows in a word whose top bit says
        // that another partition comes after, so 0x8004 is 4 bytes with more to follow.
        e.longForm = length == 31;
        bool more = false;
        do {
            if (e.longForm) {
                if (m.size() - at < 2) return std::nullopt;
                unsigned lw = word(at);
                at += 2;
                more = (lw & 0x8000) != 0;
                if (more) e.partitioned = true;
                length = lw & 0x7FFF;
            }
            if (m.size() - at < length) return std::nullopt;
            e.params.insert(e.params.end(), m.begin() + static_cast<std::ptrdiff_t>(at),
                            m.begin() + static_cast<std::ptrdiff_t>(at + length));
            at += length;
            // Parameters are padded to an even count; the zero byte is checked and skipped but
            // kept out of params.
            if (length % 2 != 0) {
                if (at >= m.size() || m[at] != 0) return std::nullopt;
                ++at;
            }
        } while (more);
        out.push_back(std::move(e));
    }
    return out;
}

bool ReadPng(const std::string& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return false;
    png.format = PNG_FORMAT_RGB;
    // Three bytes per pixel, since the format set above makes libpng convert whatever the file
    // holds; the row stride of 0 below means rows without padding.
    std::vector<png_byte> buffer(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, buffer.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        return false;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = {buffer[3 * i], buffer[3 * i + 1], buffer[3 * i + 2]};
    }
    return true;
}

bool ReadPpm(const std::string& path, Image& image) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    if (!(in >> magic >> image.width >> image.height >> maxValue) || magic != "P6" || maxValue != 255) return false;
    if (image.width <= 0 || image.height <= 0 || image.width > 20000 || image.height > 20000) return false;
    // Only the single whitespace byte after the header is dropped; skipping more could eat pixel
    // bytes that look like spaces.
    in.get();
    std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    std::vector<char> buffer(3 * count);
    if (!in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) return false;
    image.pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        image.pixels[i] = {static_cast<std::uint8_t>(buffer[3 * i]), static_cast<std::uint8_t>(buffer[3 * i + 1]),
                           static_cast<std::uint8_t>(buffer[3 * i + 2])};
    }
    return true;
}

bool Near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        std::filesystem::path candidate = std::filesystem::path(dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

int RunCommand(const std::string& command, const std::string& logPath, int timeoutSeconds) {
    std::string quoted = "'";
    // Inside single quotes a quote has to close, be escaped and open again: it's becomes
    // 'it'\''s'.
    for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    std::string line =
        "timeout -k 10 " + std::to_string(timeoutSeconds) + " sh -c " + quoted + " >'" + logPath + "' 2>&1";
    int status = std::system(line.c_str());
    if (status == -1 || !WIFEXITED(status)) return -1;
    int code = WEXITSTATUS(status);
    // timeout exits with 124 when the limit has passed, and 137 is 128 + 9, from the kill it sends
    // 10 seconds later to a command still running.
    return code == 124 || code == 137 ? -1 : code;
}

std::string BrowserScreenshot(const std::string& browser, const std::string& svgPath, const std::string& pngPath,
                              int width, int height, const std::string& scratch) {
    std::string command = "'" + browser + "'";
    if (geteuid() == 0) command += " --no-sandbox";
    command +=
        " --headless --disable-gpu --no-first-run --disable-background-networking"
        " --disable-component-update --disable-sync --hide-scrollbars"
        " --user-data-dir='" +
        scratch + "/browser-profile'" + " --window-size=" + std::to_string(width) + "," + std::to_string(height) +
        " --screenshot='" + pngPath + "' 'file://" + svgPath + "'";
    std::string log = scratch + "/browser.log";
    int code = RunCommand(command, log);
    if (code != 0 || !FileExists(pngPath)) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return "the browser failed (exit " + std::to_string(code) + "): " + text.str();
    }
    return {};
}

std::string WithoutFontNames(const std::string& svg) {
    std::string named = svg;
    const std::pair<std::string, std::string> names[] = {
        {"'Helvetica', sans-serif", "sans-serif"}, {"'Times', serif", "serif"}, {"'Courier', monospace", "monospace"}};
    for (const auto& [from, to] : names) {
        // The search goes on from the replacement, which does not contain the searched text, so
        // the loop ends.
        for (std::size_t at = named.find(from); at != std::string::npos; at = named.find(from, at))
            named.replace(at, from.size(), to);
    }
    return named;
}

}  // namespace picf::testing
