// Runs the Windows test program's imports (import_cases.h) through the
// filter built for Linux and keeps what they produce, for the Windows side
// to compare with:
//   <dir>/<case>.pic     the picture (none for a missing one)
//   <dir>/<case>.out     the output file after the import (none if absent)
//   <dir>/charset-N.txt  bytes 1-255 of code page N translated to UTF-8
// Each import's status and message are checked against the table here too,
// so that a fault in the table shows on Linux first.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/default_calls.h"
#include "host/host.h"
#include "host/host_settings.h"
#include "picfilter.h"
#include "testkit/pic_builder.h"
#include "tests/win32/import_cases.h"

namespace fs = std::filesystem;
using picf::testing::PicBuilder;
using namespace picf::win32test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Counts mismatches, not cases: one import with a wrong status and a wrong message adds two.
// Nothing stops at a failure; main turns the sum into the exit code after all cases and code pages
// have run.
int gFailures = 0;

void Fail(const ImportCase& c, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", c.name, what.c_str());
    ++gFailures;
}

Bytes PictureBytes(Picture picture) {
    PicBuilder pic;
    switch (picture) {
        case Picture::Drawing: {
            // The table's room is taken before the first instruction, since Sub(0) is written
            // while the body's position is still unknown. SetTableEntry fills in entry 0 once
            // ByteOffset can tell it.
            pic.ReserveTable();
            pic.Colour(2).Move(100, 200).Line(900, 200).Line(900, 700);
            pic.Polygons(false, {{{100, 100}, {400, 100}, {250, 400}}});
            pic.Colour(5).Polygons(true, {{{1000, 1000}, {1500, 1000}, {1500, 1500}, {1000, 1500}},
                                          {{1100, 1100}, {1200, 1100}, {1150, 1200}}});
            pic.Scale(0x180, 0x80).Rotate(30).Sub(0).Reset().Move(2000, 300).Line(3000, 2000);
            pic.Font(1).CharSize(40, 80).Move(200, 2100).Text(0, 4, "Drawing");
            pic.End();
            // A table entry holds a byte offset, so the body has to begin on a whole byte. Without
            // this step it would start wherever the main stream's last digit ended.
            pic.AlignToByte();
            pic.SetTableEntry(0, pic.ByteOffset());
            pic.Move(0, 0).Line(300, 300).Line(600, 0).End();
            return pic.File();
        }
        // The first literal is split after \xE1 because a hex escape takes each hex digit that
        // follows: joined, \xE1e would be read as one escape. The z after \xFE below is no hex
        // digit and needs no split.
        case Picture::Text:
            // u-umlaut, sharp s, and 0x9B: the cent sign in 437, o-slash in 850.
            pic.CharSize(60, 120)
                .Move(300, 1000)
                .Text(0, 4,
                      "Gr\x81\xE1"
                      "e \x9B")
                .Move(300, 600);
            pic.Text(0, 1, "A\xB0\xDB\xFEz").End();
            return pic.File();
        case Picture::Minimal: return pic.End().File();
        // File() is called without End(), which is what makes this picture stop short.
        case Picture::Truncated: return pic.Move(10, 10).Line(500, 500).Line(20, 30).File();
        case Picture::BadSignature: {
            Bytes file = pic.End().File();
            // Toggling one bit gives a different byte whatever value stood there, while the rest
            // stays equal to the minimal picture.
            file[8] ^= 0x01;
            return file;
        }
        case Picture::Empty:
        case Picture::Missing: return {};
    }
    return {};
}

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncation drops the tail of a longer file from an earlier run. The file is also created for
// size 0, which is how the empty picture gets its file of 0 bytes.
void WriteAll(const fs::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The messages as the filter keeps them, UTF-8.
std::string MessageText(std::uint16_t id) {
    struct Entry {
        std::uint16_t id;
        const char* text;
    };
    static const Entry kMessages[] = {
#define PIC_MESSAGE(id, text) {id, text},
#include "resources/messages.inc"
#undef PIC_MESSAGE
    };
    for (const Entry& e : kMessages)
        if (e.id == id) return e.text;
    // An id that the table lacks gives an empty text, so the comparison in RunCase fails unless
    // the hook was shown an empty text too.
    return std::string();
}

std::vector<std::string> gShown;

// A null text and a nonzero argument are both turned into part of the recorded string, so either
// one makes the comparison with the expected text fail.
void PICFILTER_CALL RecordHook(const char* text, uint32_t arg) {
    gShown.push_back(text != nullptr ? text : "(null)");
    if (arg != 0) gShown.back() += " (argument not 0)";
}

void RunCase(const ImportCase& c, const fs::path& dir) {
    const fs::path run = dir / (std::string("run-") + c.name);
    // Leftovers of an earlier run would change the result: an old output file would give the
    // append cases something to append to, and an old temporary file would be reported below.
    fs::remove_all(run);
    fs::create_directories(run);
    const fs::path pic = run / "picture.pic";
    const fs::path output = run / "output.rtf";
    if (c.picture != Picture::Missing) {
        Bytes bytes = PictureBytes(c.picture);
        WriteAll(dir / (std::string(c.name) + ".pic"), bytes.data(), bytes.size());
        WriteAll(pic, bytes.data(), bytes.size());
    }
    if (c.existingOutput != nullptr) WriteAll(output, c.existingOutput, std::strlen(c.existingOutput));
    std::string prefs;
    if (c.fontPreferences != nullptr) {
        prefs = (run / "fonts.prefs").string();
        WriteAll(prefs, c.fontPreferences, std::strlen(c.fontPreferences));
    }

    PicFilterSetWorkingDirectory(run.string().c_str());
    PicFilterSetTextEncoding(c.textEncoding);
    PicFilterSetCodePage(c.codePage);
    PicFilterSetFontPreferences(prefs.c_str());
    // Only the address matters: it is a valid pointer that differs from the filter's own module,
    // so the message lookup there finds nothing and the numbered text is shown.
    static const char foreignModule = 0;
    const void* module = c.module == MessageModule::Filter ? PicFilterMessageModule() : &foreignModule;
    gShown.clear();
    PicStatus status = ImportPICToCD(output.string().c_str(), c.flags, module, kReservedArgument, pic.string().c_str());
    // These settings belong to the filter, not to one call, so they are put back before the next
    // case or the code page translations run.
    PicFilterSetWorkingDirectory(nullptr);
    PicFilterSetTextEncoding(0);
    PicFilterSetCodePage(437);
    PicFilterSetFontPreferences(nullptr);

    if (status != c.status) {
        char text[64];
        std::snprintf(text, sizeof text, "status 0x%04X, expected 0x%04X", status, c.status);
        Fail(c, text);
    }
    // The whole list is compared, so an extra, missing or repeated message fails as well as a
    // wrong text. For "bad-signature-foreign-module" the id is 0 and the list is just "#29:4".
    std::vector<std::string> expected;
    if (c.messageId != 0) expected.push_back(MessageText(c.messageId));
    if (c.fallbackText != nullptr) expected.push_back(c.fallbackText);
    if (gShown != expected) Fail(c, "unexpected messages shown (" + std::to_string(gShown.size()) + ")");
    if (fs::exists(run / "PIC2CGM.TMP")) Fail(c, "the temporary metafile remains");

    const fs::path reference = dir / (std::string(c.name) + ".out");
    // Removed first, so that an import that leaves no output also leaves no reference from an
    // earlier run.
    fs::remove(reference);
    if (fs::exists(output)) {
        Bytes bytes = ReadAll(output);
        WriteAll(reference, bytes.data(), bytes.size());
    }
}

// Every byte but 0 of the code page, translated by the default host.
bool WriteCharset(int codePage, const fs::path& path) {
    // This is a reference to the current settings themselves, so the changes act on the calls
    // below and are undone before either return.
    picf::HostSettings& s = picf::CurrentHostSettings();
    s.textEncoding = picf::TextEncoding::Utf8;
    s.picCodePage = static_cast<std::uint16_t>(codePage);
    char source[255];
    for (int i = 0; i < 255; ++i) source[i] = static_cast<char>(i + 1);
    // UTF-8 takes at most four bytes for a character, so 1020 bytes hold any result. The length
    // variable passes this capacity in and brings the written length back.
    char out[255 * 4];
    std::uint32_t length = sizeof out;
    picf::HostTable table = 0;
    // Without a table the translation is not tried, and table stays 0 so that nothing is released.
    bool ok = picf::HostTableRequest(0, &table) == 0 &&
              picf::HostTranslate(source, sizeof source, table, out, &length, 10, 0, 0) == 0;
    if (table != 0) picf::HostTableRelease(table);
    s.textEncoding = picf::TextEncoding::None;
    s.picCodePage = 437;
    if (!ok) {
        std::fprintf(stderr, "code page %d: no translation\n", codePage);
        return false;
    }
    WriteAll(path, out, length);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s REFERENCE-DIRECTORY\n", argv[0]);
        return 2;
    }
    // Made absolute because the working directory, output and picture paths passed to the filter
    // are all built from it.
    const fs::path dir = fs::absolute(argv[1]);
    fs::create_directories(dir);
    PicFilterSetDisplayHook(RecordHook);
    for (const ImportCase& c : kImportCases) RunCase(c, dir);
    for (int codePage : kCodePages)
        if (!WriteCharset(codePage, dir / ("charset-" + std::to_string(codePage) + ".txt"))) ++gFailures;
    if (gFailures != 0) {
        std::fprintf(stderr, "%d failure(s)\n", gFailures);
        return 1;
    }
    std::printf("%zu reference imports written to %s\n", std::size(kImportCases), dir.string().c_str());
    return 0;
}
