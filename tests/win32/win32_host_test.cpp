// The Windows default host, driven directly: files over the Win32 file API
// with all-or-nothing reads and buffered writes, handles that go stale,
// devices refused, exclusive creates and replaced outputs, memory blocks, message texts from this program's own
// string table in the process's code page, the code-page translation
// against the Linux build's, and the screen's device context.
//
//   win32_host_test.exe REFERENCE-DIRECTORY WORK-DIRECTORY
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/default_calls.h"
#include "host/host.h"
#include "host/host_settings.h"
#include "host/host_stats.h"
#include "resources/string_table.h"
#include "tests/win32/import_cases.h"

using namespace picf;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Both check macros raise this count and carry on, so one run reports each failed check it
// reaches. main turns a nonzero count into exit code 1.
int gFailures = 0;
// Each test sets this first, because the failure lines print it to say which test they belong to.
const char* gTest = "";

// A failed check prints and goes on, so the statements after it still run with whatever the call
// left behind. The do/while(0) makes the macro a single statement that is fit for an if without
// braces.
#define CHECK(condition)                                                         \
    do {                                                                         \
        if (!(condition)) {                                                      \
            std::printf("FAIL %s (line %d): %s\n", gTest, __LINE__, #condition); \
            ++gFailures;                                                         \
        }                                                                        \
    } while (0)

// Evaluates each operand exactly once, so a call with side effects can stand inside it. Widening
// both to long long lets a 32-bit unsigned result and a plain int compare by value and print with
// one format.
#define CHECK_EQ(actual, expected)                                                                           \
    do {                                                                                                     \
        const long long a_ = static_cast<long long>(actual);                                                 \
        const long long e_ = static_cast<long long>(expected);                                               \
        if (a_ != e_) {                                                                                      \
            std::printf("FAIL %s (line %d): %s is %lld, expected %lld\n", gTest, __LINE__, #actual, a_, e_); \
            ++gFailures;                                                                                     \
        }                                                                                                    \
    } while (0)

// main sets this before the first test and gives the host the same directory, so a bare name
// passed to the host and Path(name) passed to Win32 mean the same file.
std::string gWork;

std::string Path(const char* name) { return gWork + "\\" + name; }

// Goes straight to Win32, so the files a test starts from do not depend on the host being tested.
// CREATE_ALWAYS empties a file that already exists, where the host's own create would refuse.
void WriteBytes(const char* name, const Bytes& bytes) {
    HANDLE h = CreateFileA(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    if (!bytes.empty()) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(h);
}

// The counterpart of WriteBytes, also past the host. A file that cannot be opened and an empty one
// both come back as an empty vector, so a caller that must tell them apart has to check
// separately.
Bytes ReadBytes(const std::string& path) {
    Bytes out;
    HANDLE h =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    out.resize(GetFileSize(h, nullptr));
    DWORD got = 0;
    if (!out.empty()) ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
    // Cuts the vector to what was really read, so a short read does not leave a tail of zeros that
    // looks like content.
    out.resize(got);
    CloseHandle(h);
    return out;
}

// Follows the file position through ten bytes whose values equal their offsets, so a byte read
// also tells where it came from: 4 bytes take it from 0 to 4, 6 more to 10, and the seek puts it
// back to 7.
void ReadsAreAllOrNothing() {
    gTest = "reads are all or nothing";
    WriteBytes("ten", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    HostFile f = 0;
    CHECK_EQ(HostFileOpenRead("ten", &f), 0);
    // Larger than the 11 bytes asked for below, so even a read that wrongly went ahead would stay
    // inside it.
    std::uint8_t buf[16] = {};
    CHECK_EQ(HostFileRead(f, buf, 11), PIC_HOST_READ_PAST_END);
    CHECK_EQ(HostFileRead(f, buf, 4), 0);  // the failed read moved nothing
    CHECK_EQ(buf[0], 0);
    CHECK_EQ(buf[3], 3);
    std::uint32_t size = 0;
    CHECK_EQ(HostFileSize(f, &size), 0);
    CHECK_EQ(size, 10);
    CHECK_EQ(HostFileRead(f, buf + 4, 6), 0);  // the size left the position alone
    CHECK_EQ(buf[9], 9);
    // The position is now 10, the end of the file, where even one byte is too many.
    CHECK_EQ(HostFileRead(f, buf, 1), PIC_HOST_READ_PAST_END);
    CHECK_EQ(HostFileSeek(f, 7), 0);
    CHECK_EQ(HostFileRead(f, buf, 3), 0);
    CHECK_EQ(buf[0], 7);
    CHECK_EQ(buf[2], 9);
    // The seek to 7 and the 3 bytes read have put the position at the end again. Asking for
    // nothing there still succeeds, unlike asking for one byte.
    CHECK_EQ(HostFileRead(f, buf, 0), 0);
    CHECK_EQ(HostFileClose(f), 0);
}

void ReadsAcrossTheBufferAreExact() {
    gTest = "reads across the host's buffer";
    Bytes data(40000);
    // i * 7 alone repeats every 256 bytes. The slowly growing i / 251 breaks that period, so data
    // taken from a block 256 bytes too early or too late does not compare equal.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    WriteBytes("big", data);
    HostFile f = 0;
    CHECK_EQ(HostFileOpenRead("big", &f), 0);
    Bytes back;
    // The sizes add up to exactly 40000, the whole file. Tiny reads alternate with large ones, so
    // the chunks start at uneven offsets such as 17, 1041 and 1042.
    for (std::uint32_t n : {17u, 1024u, 1u, 9000u, 1024u, 3u, 20000u, 8931u}) {
        Bytes chunk(n);
        CHECK_EQ(HostFileRead(f, chunk.data(), n), 0);
        back.insert(back.end(), chunk.begin(), chunk.end());
    }
    // Comparing the joined chunks finds bytes lost or repeated at the seams, which the status of
    // the single reads would not show.
    CHECK(back == data);
    std::uint8_t extra = 0;
    CHECK_EQ(HostFileRead(f, &extra, 1), PIC_HOST_READ_PAST_END);
    HostFileClose(f);
}

// Writes 20000 numbers as big-endian pairs, so number i lies at offset 2 * i, and then uses the
// same handle to measure, read and patch them.
void WritesAreBufferedAndReadBack() {
    gTest = "writes are buffered";
    HostFile f = 0;
    CHECK_EQ(HostFileCreate("w", 1, &f), 0);
    // Taken after the create, so the difference below counts the calls made for the writes alone.
    const std::uint64_t before = DefaultHostStats().systemCalls;
    for (int i = 0; i < 20000; ++i) {
        std::uint8_t word[2] = {static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
        // Tested by hand and not with CHECK_EQ, so a broken write is reported once and ends the
        // loop and does not print up to 20000 lines.
        if (HostFileWrite(f, word, 2) != 0) {
            CHECK(!"a write failed");
            break;
        }
    }
    // 40000 bytes in 2-byte writes cost a handful of system calls.
    CHECK(DefaultHostStats().systemCalls - before < 30);
    std::uint32_t size = 0;
    CHECK_EQ(HostFileSize(f, &size), 0);  // counts what is still buffered
    CHECK_EQ(size, 40000);
    // The last pair holds 19999, which is 0x4E1F, hence the two bytes expected below.
    CHECK_EQ(HostFileSeek(f, 39998), 0);
    std::uint8_t back[6] = {};
    CHECK_EQ(HostFileRead(f, back, 2), 0);
    CHECK_EQ(back[0], 0x4E);
    CHECK_EQ(back[1], 0x1F);
    // An overwrite in the middle, then a read over it.
    CHECK_EQ(HostFileSeek(f, 2), 0);
    // Offset 2 is the pair for number 1, so the first six bytes become 00 00, AA BB, 00 02. Both
    // neighbours are compared too, to show that the overwrite touched nothing else.
    const std::uint8_t patch[2] = {0xAA, 0xBB};
    CHECK_EQ(HostFileWrite(f, patch, 2), 0);
    CHECK_EQ(HostFileSeek(f, 0), 0);
    CHECK_EQ(HostFileRead(f, back, 6), 0);
    CHECK(std::memcmp(back, "\x00\x00\xAA\xBB\x00\x02", 6) == 0);
    CHECK_EQ(HostFileClose(f), 0);
    // Read past the host after the close, when everything buffered must be on disk. The size is
    // still 40000 because the patch replaced bytes and added none.
    CHECK_EQ(ReadBytes(Path("w")).size(), 40000);
}

void TruncateCutsTheFile() {
    gTest = "truncate";
    HostFile f = 0;
    CHECK_EQ(HostFileCreate("t", 1, &f), 0);
    CHECK_EQ(HostFileWrite(f, "0123456789", 10), 0);
    CHECK_EQ(HostFileTruncate(f, 4), 0);  // pending writes land first
    std::uint32_t size = 0;
    CHECK_EQ(HostFileSize(f, &size), 0);
    CHECK_EQ(size, 4);
    // Seeks explicitly, so the result does not depend on where the truncate left the position.
    // Four kept bytes plus "xy" give "0123xy".
    CHECK_EQ(HostFileSeek(f, 4), 0);
    CHECK_EQ(HostFileWrite(f, "xy", 2), 0);
    CHECK_EQ(HostFileClose(f), 0);
    Bytes back = ReadBytes(Path("t"));
    CHECK(std::string(back.begin(), back.end()) == "0123xy");
    HostFile r = 0;
    CHECK_EQ(HostFileOpenRead("t", &r), 0);
    // A handle opened for reading may not change the file, and the refusal is a matter of access,
    // not a bad handle.
    CHECK_EQ(HostFileTruncate(r, 0), PIC_HOST_ACCESS_DENIED);
    HostFileClose(r);
}

void OpenFailuresHaveTheirStatus() {
    gTest = "open failures";
    HostFile f = 0;
    CHECK_EQ(HostFileOpenRead("missing.pic", &f), PIC_HOST_FILE_NOT_FOUND);
    // A failed open leaves 0 in the handle, a value that the stale-handle test shows is refused as
    // a handle.
    CHECK_EQ(f, 0);
    CHECK_EQ(HostFileOpen("missing.rtf", &f), PIC_HOST_FILE_NOT_FOUND);
    // A missing directory on the way gets the same status as a missing file.
    CHECK_EQ(HostFileOpenRead("no-such-dir\\x.pic", &f), PIC_HOST_FILE_NOT_FOUND);
    CreateDirectoryA(Path("adir").c_str(), nullptr);
    // A directory does exist, so the answer is a denial and not "not found".
    CHECK_EQ(HostFileOpenRead("adir", &f), PIC_HOST_ACCESS_DENIED);
    CHECK_EQ(HostFileCreate("adir", 1, &f), PIC_HOST_ACCESS_DENIED);
    CHECK_EQ(HostFileOpenRead(nullptr, &f), PIC_HOST_BAD_ARGUMENT);
    // Devices are no files: a read from one could wait forever.
    for (const char* device : {"NUL", "CON", "\\\\.\\NUL"}) {
        // Any nonzero status will do here. If an open succeeds after all, the handle is closed, so
        // the open-file count below does not report the same failure again.
        Status s = HostFileOpenRead(device, &f);
        CHECK(s != 0);
        if (s == 0) HostFileClose(f);
    }
    CHECK_EQ(HostFileDelete("missing.rtf"), PIC_HOST_FILE_NOT_FOUND);
    // None of the refused opens may leave a file counted as open.
    CHECK_EQ(DefaultHostStats().openFiles, 0);
}

void HandlesGoStale() {
    gTest = "stale handles";
    HostFile f = 0;
    CHECK_EQ(HostFileCreate("x", 1, &f), 0);
    CHECK_EQ(HostFileClose(f), 0);
    std::uint8_t b = 0;
    // The variable still holds the old number after the close. Both the write and the second close
    // must recognise it as dead.
    CHECK_EQ(HostFileWrite(f, &b, 1), PIC_HOST_BAD_HANDLE);
    CHECK_EQ(HostFileClose(f), PIC_HOST_BAD_HANDLE);
    HostFile again = 0;
    CHECK_EQ(HostFileOpenRead("x", &again), 0);
    CHECK(again != f);  // the slot is reused under a new generation
    // This handle is live but was opened for reading, so the status is a denial, while the stale
    // one above gave a bad handle.
    CHECK_EQ(HostFileWrite(again, &b, 1), PIC_HOST_ACCESS_DENIED);
    CHECK_EQ(HostFileRead(0, &b, 1), PIC_HOST_BAD_HANDLE);
    HostFileClose(again);
}

void PathsResolveAgainstTheSetting() {
    gTest = "working directory";
    HostSettings& s = CurrentHostSettings();
    HostFile f = 0;
    CHECK_EQ(HostFileCreate("PIC2CGM.TMP", 1, &f), 0);
    HostFileClose(f);
    // Asks Win32 for the full path, which shows that the bare name landed in the configured
    // directory and not in the process's current one.
    CHECK(GetFileAttributesA(Path("PIC2CGM.TMP").c_str()) != INVALID_FILE_ATTRIBUTES);
    // An absolute path, with backslashes, is taken as it stands.
    const std::string saved = s.workingDirectory;
    // With the setting pointing elsewhere, the open and the delete can only find the file if the
    // absolute path is not joined to it. The saved value is put back at the end because later
    // tests use bare names again.
    s.workingDirectory = "C:\\nowhere";
    CHECK_EQ(HostFileOpenRead(Path("PIC2CGM.TMP").c_str(), &f), 0);
    HostFileClose(f);
    CHECK_EQ(HostFileDelete(Path("PIC2CGM.TMP").c_str()), 0);
    CHECK(GetFileAttributesA(Path("PIC2CGM.TMP").c_str()) == INVALID_FILE_ATTRIBUTES);
    s.workingDirectory = saved;
}

void MemoryBlocks() {
    gTest = "memory blocks";
    // The counts are compared with this starting value, so the test does not depend on no other
    // block being alive.
    const std::uint32_t liveBefore = DefaultHostStats().liveBlocks;
    HostBlock b = 0;
    CHECK_EQ(HostMemAlloc(0x1D02, 5000, &b), 0);
    CHECK_EQ(DefaultHostStats().liveBlocks, liveBefore + 1);
    auto* p = static_cast<std::uint8_t*>(HostMemLock(b));
    CHECK(p != nullptr);
    if (p != nullptr) {
        // The OR is zero only if both the first and the last byte are zero, so a new block must
        // arrive cleared at both ends.
        CHECK_EQ(p[0] | p[4999], 0);
        // Writes the full size asked for, up to the last byte the block has to provide.
        std::memset(p, 0xAB, 5000);
    }
    CHECK_EQ(HostMemUnlock(b), 0);
    CHECK_EQ(HostMemUnlock(b), PIC_HOST_BAD_HANDLE);  // not locked
    CHECK_EQ(HostMemFree(b), 0);
    CHECK_EQ(DefaultHostStats().liveBlocks, liveBefore);
    // b still holds the freed block's number. Locking it yields null and freeing it again is
    // refused.
    CHECK(HostMemLock(b) == nullptr);
    CHECK_EQ(HostMemFree(b), PIC_HOST_BAD_HANDLE);
    // The size is 16 bytes short of 4 GiB, so adding a header or rounding up in 32 bits could wrap
    // to a small number. It must be refused, and b, which held the old handle until now, must
    // become 0.
    CHECK_EQ(HostMemAlloc(1, 0xFFFFFFF0u, &b), PIC_HOST_OUT_OF_MEMORY);
    CHECK_EQ(b, 0);
}

// The messages as the filter keeps them, UTF-8, and in the process's code
// page as the lookup must deliver them.
struct Message {
    std::uint16_t id;
    const char* text;
};
// The include expands to one initialiser per message, so a message added to that list is tested
// here without further work.
const Message kMessages[] = {
#define PIC_MESSAGE(id, text) {id, text},
#include "resources/messages.inc"
#undef PIC_MESSAGE
};

// Converts by way of UTF-16, since Win32 has no direct step between two code pages. The length of
// -1 includes the terminator in both conversions.
std::string InProcessCodePage(const char* utf8) {
    wchar_t wide[512] = {};
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 512);
    char text[512] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
}

void MessagesComeFromTheStringTable() {
    gTest = "message lookup";
    const void* self = FilterMessageModule();
    CHECK(self == GetModuleHandleW(nullptr));  // this program carries the table
    char buffer[256];
    for (const Message& m : kMessages) {
        const std::string expected = InProcessCodePage(m.text);
        // The filler shows that the lookup writes its own terminator. Without it, a zero left by
        // an earlier message could hide a missing one.
        std::memset(buffer, '#', sizeof buffer);
        // The return value is the length without the terminator.
        CHECK_EQ(HostMessageLookup(self, m.id, buffer, 255), expected.size());
        CHECK(buffer == expected);
    }
    // An independent check with the bytes spelled out, possible only where the process's code page
    // is 1252, in which 0xFC is the u with umlaut. The text has 18 characters, one byte each.
    if (GetACP() == 1252) {
        CHECK_EQ(HostMessageLookup(self, PIC_ERR_INVALID, buffer, 255), 18);
        CHECK(std::strcmp(buffer, "PIC-Datei ung\xFCltig") == 0);
    }
    // The limit counts the terminator.
    std::memset(buffer, '#', sizeof buffer);
    // A limit of 5 leaves room for 4 characters and the terminator, so the text is cut to "PIC-".
    CHECK_EQ(HostMessageLookup(self, PIC_ERR_INVALID, buffer, 5), 4);
    CHECK(std::strcmp(buffer, "PIC-") == 0);
    // An id without a string gives length 0 and an empty buffer. The buffer still held "PIC-", so
    // the zero must come from this call.
    CHECK_EQ(HostMessageLookup(self, PIC_ERR_VERSION + 1, buffer, 255), 0);
    CHECK_EQ(buffer[0], 0);
    // Anything but a loaded module is refused before the resource calls.
    int local = 0;
    CHECK_EQ(HostMessageLookup(nullptr, PIC_ERR_INVALID, buffer, 255), 0);
    CHECK_EQ(HostMessageLookup(&local, PIC_ERR_INVALID, buffer, 255), 0);
    CHECK_EQ(HostMessageLookup(reinterpret_cast<const void*>(0x10), PIC_ERR_INVALID, buffer, 255), 0);
    // A real, loaded module, but not the one that carries the messages. It gives 0 as well.
    CHECK_EQ(HostMessageLookup(GetModuleHandleW(L"kernel32.dll"), PIC_ERR_INVALID, buffer, 255), 0);
    CHECK(HostHookLookup(HOOK_DISPLAY) == nullptr);
}

void CodePagesTranslateAsOnLinux(const std::string& referenceDir) {
    gTest = "character sets";
    HostSettings& s = CurrentHostSettings();
    CHECK_EQ(HostCharsetFlags(), 0);
    HostTable t = 0;
    CHECK(HostTableRequest(0, &t) != 0);  // no translation unless asked for
    CHECK_EQ(t, 0);
    s.textEncoding = TextEncoding::Utf8;
    CHECK_EQ(HostCharsetFlags() & 1, 1);
    CHECK(HostTableRequest(0xFFFF, &t) != 0);
    for (int codePage : win32test::kCodePages) {
        // The table is requested with the same argument in every round, so this setting alone
        // tells the rounds apart and must be set before the request.
        s.picCodePage = static_cast<std::uint16_t>(codePage);
        const Bytes linux = ReadBytes(referenceDir + "\\charset-" + std::to_string(codePage) + ".txt");
        // A missing reference file reads as empty, so this separates a wrong directory from a
        // wrong translation.
        CHECK(!linux.empty());
        t = 0;
        CHECK_EQ(HostTableRequest(0, &t), 0);
        char source[255];
        // Covers the byte values 1 to 255 and leaves out 0.
        for (int i = 0; i < 255; ++i) source[i] = static_cast<char>(i + 1);
        // UTF-8 needs at most four bytes for a character, so 255 source bytes fit at that rate.
        char out[255 * 4];
        // Goes in as the capacity of the output and comes back as the number of bytes written.
        std::uint32_t length = sizeof out;
        HostTranslate(source, sizeof source, t, out, &length, 10, 0, 0);
        CHECK(Bytes(out, out + length) == linux);
        if (Bytes(out, out + length) != linux) std::printf("  code page %d differs from the Linux build\n", codePage);
        // The capacity is never exceeded, and no character is cut.
        std::memset(out, '#', sizeof out);
        // "A" takes one byte and each 0x81 becomes the two bytes C3 BC. The second would need
        // bytes 4 and 5 of a capacity of 4, so the result stops at 3 and the '#' after it
        // survives.
        length = 4;
        HostTranslate("A\x81\x81", 3, t, out, &length, 10, 0, 0);
        CHECK_EQ(length, 3);
        CHECK(std::memcmp(out, "A\xC3\xBC#", 4) == 0);
        CHECK_EQ(HostTableRelease(t), 0);
        // A table can be released only once.
        CHECK(HostTableRelease(t) != 0);
    }
    // Turns the translation off again, so the tests that follow do not run with it.
    s.textEncoding = TextEncoding::None;
    s.picCodePage = 437;
    CHECK_EQ(DefaultHostStats().liveTables, 0);
}

void TheScreenIsTheScreensDeviceContext() {
    gTest = "screen";
    HostDC dc = HostGetDC();
    CHECK(dc != 0);
    // A second context, taken directly from Windows, supplies the values that the host's answers
    // are compared with.
    HDC real = GetDC(nullptr);
    CHECK_EQ(HostGetDeviceCaps(dc, CAPS_HORZRES), GetDeviceCaps(real, HORZRES));
    CHECK_EQ(HostGetDeviceCaps(dc, CAPS_VERTRES), GetDeviceCaps(real, VERTRES));
    const double widthMm = GetDeviceCaps(real, HORZSIZE);
    ReleaseDC(nullptr, real);
    const std::int32_t previous = HostSetMapMode(dc, MAPMODE_HIMETRIC);
    // A fresh device context starts in MM_TEXT, where one unit is one pixel.
    CHECK_EQ(previous, MM_TEXT);
    HostPoint points[2] = {{0, 0}, {768, 576}};
    CHECK_EQ(HostDPtoLP(dc, points, 2), 1);
    // HIMETRIC: hundredths of a millimetre, y pointing up.
    const double pixels = HostGetDeviceCaps(dc, CAPS_HORZRES);
    // Millimetres per pixel times 768 pixels, in hundredths. A screen 1920 pixels and 508 mm wide
    // would give 768 * 508 * 100 / 1920 = 20320. The margin of 100 units is one millimetre, for
    // rounding in the mapping.
    const double expected = 768.0 * widthMm * 100.0 / pixels;
    CHECK(points[1].x - points[0].x > expected - 100 && points[1].x - points[0].x < expected + 100);
    // The second point lies 576 pixels further down the screen, so with y pointing up its value is
    // the smaller one.
    CHECK(points[1].y < points[0].y);
    CHECK_EQ(HostSetMapMode(dc, previous), MAPMODE_HIMETRIC);
    CHECK_EQ(HostReleaseDC(dc), 1);
    CHECK_EQ(HostReleaseDC(dc), 0);  // released
    CHECK_EQ(HostGetDeviceCaps(dc, CAPS_HORZRES), 0);
    CHECK_EQ(HostDPtoLP(0, points, 2), 0);
}

// Counts the entries of the work directory, "." and ".." aside.
int EntriesInWork() {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(Path("*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    // FindFirstFileA has already delivered an entry, so the body runs before the next one is
    // fetched.
    do {
        if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0) ++n;
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return n;
}

// Empties the work directory of an earlier run: every create of the host
// is exclusive.
void ClearWork() {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(Path("*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::string path = Path(found.cFileName);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            RemoveDirectoryA(path.c_str());
        } else {
            // Windows refuses to delete a read-only file, and the tests make one, so the
            // attributes are reset first.
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
        }
    } while (FindNextFileA(h, &found));
    FindClose(h);
}

// Creates are exclusive, a taken name gets a unique variant, an output is
// replaced only on commit, devices are refused, and a file open for
// reading is never written.
void FilesAreCreatedAndReplacedSafely() {
    gTest = "safe files";
    ClearWork();
    HostFile f = 0;
    WriteBytes("taken", {1, 2, 3});
    CHECK_EQ(HostFileCreate("taken", 1, &f), PIC_HOST_FILE_EXISTS);
    WriteBytes("ro", {1});
    SetFileAttributesA(Path("ro").c_str(), FILE_ATTRIBUTE_READONLY);
    // An existing read-only file is reported as denied, where the ordinary one above is reported
    // as existing.
    CHECK_EQ(HostFileCreate("ro", 1, &f), PIC_HOST_ACCESS_DENIED);
    CHECK_EQ(HostFileOpen("ro", &f), PIC_HOST_ACCESS_DENIED);
    // The refused create must not have emptied the file. The inner parentheses are needed because
    // the preprocessor would otherwise split the macro's argument at the commas in the braces.
    CHECK(ReadBytes(Path("taken")) == (Bytes{1, 2, 3}));

    char used[32] = {};
    CHECK_EQ(HostFileCreateUnique("PIC2CGM.TMP", used, sizeof used, &f), 0);
    // The variant puts a hyphen and six characters between stem and extension: 8 + 6 + 4 = 18,
    // with ".TMP" starting at 14.
    CHECK(std::strncmp(used, "PIC2CGM-", 8) == 0 && std::strlen(used) == 18 && std::strcmp(used + 14, ".TMP") == 0);
    HostFileClose(f);
    CHECK(GetFileAttributesA(Path(used).c_str()) != INVALID_FILE_ATTRIBUTES);
    CHECK_EQ(HostFileDelete(used), 0);

    WriteBytes("out.rtf", {9, 9});
    // Counted once out.rtf exists. An equal count after a close or a commit shows that no
    // temporary file stayed in the directory.
    const int entries = EntriesInWork();
    const std::uint8_t fresh[3] = {7, 7, 7};
    CHECK_EQ(HostFileReplace("out.rtf", &f), 0);
    CHECK_EQ(HostFileWrite(f, fresh, 3), 0);
    CHECK_EQ(HostFileClose(f), 0);  // no commit: the old file stays
    CHECK(ReadBytes(Path("out.rtf")) == (Bytes{9, 9}));
    CHECK_EQ(EntriesInWork(), entries);
    CHECK_EQ(HostFileReplace("out.rtf", &f), 0);
    CHECK_EQ(HostFileWrite(f, fresh, 3), 0);
    // The commit also ends the handle: nothing closes it afterwards, and the open-file count at
    // the end must still be 0.
    CHECK_EQ(HostFileCommit(f), 0);
    CHECK(ReadBytes(Path("out.rtf")) == (Bytes{7, 7, 7}));
    CHECK_EQ(EntriesInWork(), entries);
    // Replacing a name that does not exist creates it, and a commit without any write still leaves
    // a file there.
    CHECK_EQ(HostFileReplace("new.rtf", &f), 0);
    CHECK_EQ(HostFileCommit(f), 0);
    CHECK(GetFileAttributesA(Path("new.rtf").c_str()) != INVALID_FILE_ATTRIBUTES);

    CHECK_EQ(HostFileReplace("NUL", &f), PIC_HOST_NOT_REGULAR_FILE);
    CHECK_EQ(HostFileOpen("NUL", &f), PIC_HOST_NOT_REGULAR_FILE);
    // The name is still free, so the replacement can start. Closing it without a commit leaves no
    // file, which lets the directory take the name.
    CHECK_EQ(HostFileReplace("adir-2", &f), 0);
    HostFileClose(f);
    CreateDirectoryA(Path("adir-2").c_str(), nullptr);
    CHECK_EQ(HostFileReplace("adir-2", &f), PIC_HOST_ACCESS_DENIED);

    HostFile reading = 0;
    CHECK_EQ(HostFileOpenRead("taken", &reading), 0);
    CHECK_EQ(HostFileReplace("taken", &f), PIC_HOST_ACCESS_DENIED);
    CHECK_EQ(HostFileOpen("taken", &f), PIC_HOST_ACCESS_DENIED);
    HostFileClose(reading);
    // The same open that was denied while the read handle existed now succeeds, so that handle was
    // the reason and not the file itself.
    CHECK_EQ(HostFileOpen("taken", &f), 0);
    HostFileClose(f);

    // The module's lock may be taken again by the thread that holds it.
    HostEnterModule();
    HostEnterModule();
    HostLeaveModule();
    HostLeaveModule();
    CHECK_EQ(DefaultHostStats().openFiles, 0);
    ClearWork();
}

// The file's access control list in the system's own text form.
std::string AccessListOf(const std::string& path) {
    DWORD needed = 0;
    // With no buffer this call can only report how many bytes the descriptor needs. The second
    // call fetches it.
    GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    std::vector<std::uint8_t> descriptor(needed == 0 ? 1 : needed);
    if (!GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed, &needed)) return "?";
    char* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor.data(), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr))
        return "?";
    // Copied before the release, because the system allocated the text and LocalFree ends its
    // life.
    std::string result = text;
    LocalFree(text);
    return result;
}

// A replaced output keeps who may read it: the old file's access control
// list (one that grants less than a new file's would) and its attributes
// stay on the new content.
void AReplacementKeepsTheOldFilesSecurity() {
    gTest = "a replacement keeps the old file's security";
    ClearWork();
    WriteBytes("guarded.rtf", {1, 2});
    const std::string path = Path("guarded.rtf");
    PSECURITY_DESCRIPTOR owner = nullptr;
    // The list is protected from inheritance and grants full access to the owner and read access
    // to the built-in users group. The owner's entry lets this test go on changing the file.
    CHECK(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;OW)(A;;FR;;;BU)", SDDL_REVISION_1, &owner,
                                                               nullptr));
    CHECK(SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, owner));
    LocalFree(owner);
    CHECK(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    // Read back from the file and not taken from the literal above, so both sides of the later
    // comparison are in the system's own wording.
    const std::string before = AccessListOf(path);
    // A new file would grant more than the guarded one does.
    WriteBytes("fresh.rtf", {1});
    // Gives the comparison its meaning: if a new file had the same list, the check after the
    // commit would pass even with nothing carried over.
    CHECK(AccessListOf(Path("fresh.rtf")) != before);
    HostFile f = 0;
    const std::uint8_t fresh[3] = {7, 7, 7};
    CHECK_EQ(HostFileReplace("guarded.rtf", &f), 0);
    CHECK_EQ(HostFileWrite(f, fresh, 3), 0);
    CHECK_EQ(HostFileCommit(f), 0);
    CHECK(ReadBytes(path) == (Bytes{7, 7, 7}));
    CHECK(AccessListOf(path) == before);
    CHECK((GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ClearWork();
}

}  // namespace

// Returns 0 if every check held, 1 if one failed and 2 for wrong arguments. The tests share one
// directory and one set of host settings, so each uses its own file names, clears the directory
// first or puts back what it changed.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("usage: %s REFERENCE-DIRECTORY WORK-DIRECTORY\n", argc > 0 ? argv[0] : "win32_host_test");
        return 2;
    }
    const std::string referenceDir = argv[1];
    gWork = argv[2];
    // The result is not needed when the directory is already there. Only the last part of the path
    // is created, so its parent must exist.
    CreateDirectoryA(gWork.c_str(), nullptr);
    // Must come before the first test, since the tests hand the host bare names and look for the
    // files under gWork.
    CurrentHostSettings().workingDirectory = gWork;
    ClearWork();

    ReadsAreAllOrNothing();
    ReadsAcrossTheBufferAreExact();
    WritesAreBufferedAndReadBack();
    TruncateCutsTheFile();
    OpenFailuresHaveTheirStatus();
    HandlesGoStale();
    PathsResolveAgainstTheSetting();
    MemoryBlocks();
    MessagesComeFromTheStringTable();
    CodePagesTranslateAsOnLinux(referenceDir);
    TheScreenIsTheScreensDeviceContext();
    FilesAreCreatedAndReplacedSafely();
    AReplacementKeepsTheOldFilesSecurity();

    gTest = "leaks";
    // By now each test should have given back what it took, so a nonzero count points to a handle
    // or block kept by one of them or by the host.
    CHECK_EQ(DefaultHostStats().openFiles, 0);
    CHECK_EQ(DefaultHostStats().liveBlocks, 0);
    std::printf("%s: %d failure(s)\n", gFailures == 0 ? "PASS" : "FAIL", gFailures);
    return gFailures == 0 ? 0 : 1;
}
