// A 32-bit Windows host of picfilter.dll's conversions from memory: loads
// the DLL with LoadLibrary, finds PicFilterProbe, PicFilterConvert,
// PicFilterConvertAlloc and PicFilterFree by their plain names and holds
// them against ImportPICToCD in the same process. For each picture and
// settings of import_cases.h (and a few settings of their own) the
// metafile, status and message of a conversion must be those of an import:
// the metafile embedded behind the record of a created output file, the
// status it returned and the text its display hook was shown. Then short
// buffers, short message buffers, refused settings and pointers, the probe,
// and conversions on several threads at once while another thread imports
// and changes the module's settings.
//
//   win32_convert_test.exe REFERENCE-DIRECTORY WORK-DIRECTORY
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "picfilter.h"
#include "testkit/pic_builder.h"
#include "tests/win32/import_cases.h"
#include "tests/win32/win32_support.h"

using namespace picf::win32test;

namespace {

// The entry points as a host declares them for GetProcAddress.
typedef PicStatus(__stdcall* ImportFunction)(const char* outputPath, uint32_t flags, const void* messageModule,
                                             uint32_t reserved, const char* picPath);
typedef int(__stdcall* SetHookFunction)(PicDisplayHook hook);
typedef int(__stdcall* SetTextFunction)(const char* text);
typedef int(__stdcall* SetNumberFunction)(int value);
typedef int(__stdcall* ProbeFunction)(const void* data, uint32_t size);
typedef PicStatus(__stdcall* ConvertFunction)(const void* pic, uint32_t picSize, const PicFilterSettings* settings,
                                              void* metafile, uint32_t capacity, uint32_t* metafileSize, char* message,
                                              uint32_t messageCapacity);
typedef PicStatus(__stdcall* ConvertAllocFunction)(const void* pic, uint32_t picSize, const PicFilterSettings* settings,
                                                   void** metafile, uint32_t* metafileSize, char* message,
                                                   uint32_t messageCapacity);
typedef void(__stdcall* FreeFunction)(void* metafile);

// The public header declares the same functions with the same convention.
static_assert(std::is_same_v<ProbeFunction, decltype(&PicFilterProbe)>);
static_assert(std::is_same_v<ConvertFunction, decltype(&PicFilterConvert)>);
static_assert(std::is_same_v<ConvertAllocFunction, decltype(&PicFilterConvertAlloc)>);
static_assert(std::is_same_v<FreeFunction, decltype(&PicFilterFree)>);

// Holds each entry point as GetProcAddress finds it. main fills it once and leaves on a failed
// lookup, so the checks call through these pointers without testing them.
struct Filter {
    HMODULE module = nullptr;
    ImportFunction import = nullptr;
    SetHookFunction setHook = nullptr;
    SetTextFunction setWorkingDirectory = nullptr;
    SetTextFunction setFontPreferences = nullptr;
    SetNumberFunction setTextEncoding = nullptr;
    SetNumberFunction setCodePage = nullptr;
    ProbeFunction probe = nullptr;
    ConvertFunction convert = nullptr;
    ConvertAllocFunction convertAlloc = nullptr;
    FreeFunction free = nullptr;
};

Filter gFilter;

// Filled by RecordHook and emptied before each import or group of conversions whose messages are
// to be seen. It has no lock: while several threads run, CountHook is installed instead.
std::vector<std::string> gShown;

void __stdcall RecordHook(const char* text, uint32_t) { gShown.push_back(text != nullptr ? text : "(null)"); }

// One picture with the settings it is converted with. The import takes the
// module's settings and the font preferences as a file; the conversion the
// same in a PicFilterSettings, the preferences as text.
struct Conversion {
    std::string name;
    Bytes picture;
    bool hasSignature;         // PicFilterProbe's answer for the picture
    PicStatus expectedStatus;  // what the import must return, so that no comparison is of two faults
    int textEncoding;
    int codePage;          // the import's
    int settingsCodePage;  // the conversion's: 0 asks for 437
    bool hasFontPreferences;
    std::string fontPreferences;  // the preferences file's text
    std::string ignoredTail;      // follows the text in the conversion's buffer, beyond its length
};

// What either side made of a conversion.
struct Outcome {
    // Import, Convert and ConvertAlloc fill this alike so that Describe can compare them. A
    // failure leaves the metafile empty, and the message stays empty when no text was shown.
    PicStatus status = 0;
    Bytes metafile;
    std::string message;
};

constexpr std::size_t kMessageCapacity = 256;
// Buffers are filled with this value before a call, so that a byte changed outside the reported
// metafile shows up afterwards.
constexpr std::uint8_t kUntouched = 0xCC;
// Larger than any metafile: an import refuses those past 65517 bytes.
constexpr std::uint32_t kMetafileCapacity = 65536;

// Reads four bytes, lowest first: 76 00 00 00 in hex gives 0x76, or 118. The caller must make sure
// that b holds at least at + 4 bytes.
std::uint32_t Dword(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The metafile of a created output file: the leading word 1, then the
// 18-byte record (signature 0xFF93, its length covering record and
// metafile), then the metafile up to the end of the file.
bool ExtractMetafile(const Bytes& output, Bytes* metafile, std::string* why) {
    // This minimum of 20 bytes also keeps the fixed reads below, up to byte 7, inside the output.
    if (output.size() < 2 + 18) {
        *why = "the output has no complete record";
        return false;
    }
    if (output[0] != 0x01 || output[1] != 0x00) {
        *why = "the output does not start with the word 1";
        return false;
    }
    if (output[2] != 0x93 || output[3] != 0xFF) {
        *why = "the record's signature is not 0xFF93";
        return false;
    }
    const std::uint32_t length = Dword(output, 4);
    // The length counts from the record's start at byte 2. A metafile of 100 bytes gives a length
    // of 118 and an output of 120 bytes, with the metafile at bytes 20 to 119. Anything behind the
    // record is a fault too, as the output was newly created.
    if (length < 18 || output.size() != 2 + static_cast<std::size_t>(length)) {
        *why = Join("the record's length ", std::to_string(length), " does not reach the end of the output of ",
                    std::to_string(output.size()), " bytes");
        return false;
    }
    metafile->assign(output.begin() + 20, output.end());
    return true;
}

// The returned settings point into *preferencesBuffer, so the caller has to keep that string alive
// and unchanged until its last conversion with them. Without preferences the string is not
// touched, and the pointer and length stay null and 0.
PicFilterSettings SettingsOf(const Conversion& c, std::string* preferencesBuffer) {
    PicFilterSettings s{};
    s.size = sizeof s;
    s.textEncoding = c.textEncoding;
    s.codePage = c.settingsCodePage;
    if (c.hasFontPreferences) {
        *preferencesBuffer = c.fontPreferences;
        *preferencesBuffer += c.ignoredTail;
        s.fontPreferences = preferencesBuffer->data();
        // The length leaves out the ignored tail although the buffer holds it. A conversion that
        // read to the terminating zero instead would meet the tail's malformed line and fail.
        s.fontPreferencesLength = static_cast<uint32_t>(c.fontPreferences.size());
    }
    return s;
}

// ImportPICToCD of the picture into a new output file, in a directory of
// its own, with the filter's message module.
Outcome Import(const Conversion& c, const std::string& workDir) {
    Outcome out;
    const std::string run = Join(workDir, "\\", c.name);
    // The result is not looked at, because the call also fails when an earlier run left the
    // directory. The old output is deleted below, so that a file found after a failed import can
    // only come from this import.
    CreateDirectoryA(run.c_str(), nullptr);
    const std::string pic = Join(run, "\\picture.pic");
    const std::string output = Join(run, "\\output.rtf");
    const std::string prefs = Join(run, "\\fonts.prefs");
    DeleteFileA(output.c_str());
    WriteAll(pic, c.picture.data(), c.picture.size());
    if (c.hasFontPreferences) WriteAll(prefs, c.fontPreferences.data(), c.fontPreferences.size());

    // The module's settings are set for this one call and put back right after it. The conversions
    // that follow therefore run beside default module settings, and one that read those instead of
    // its own argument would give a different result.
    gFilter.setWorkingDirectory(run.c_str());
    gFilter.setTextEncoding(c.textEncoding);
    gFilter.setCodePage(c.codePage);
    gFilter.setFontPreferences(c.hasFontPreferences ? prefs.c_str() : nullptr);
    gShown.clear();
    out.status = gFilter.import(output.c_str(), PIC_IMPORT_CREATE, gFilter.module, kReservedArgument, pic.c_str());
    gFilter.setWorkingDirectory(nullptr);
    gFilter.setTextEncoding(0);
    gFilter.setCodePage(437);
    gFilter.setFontPreferences(nullptr);

    const char* where = c.name.c_str();
    // Compared with the table before the conversions are held against it; otherwise an import and
    // a conversion that fail in the same wrong way would agree.
    if (out.status != c.expectedStatus)
        Fail(where, Join("the import's status ", Hex(out.status), ", expected ", Hex(c.expectedStatus)));
    if (gShown.size() > 1) Fail(where, "the import showed more than one message");
    if (!gShown.empty()) out.message = gShown.front();
    // Both sides are true when the bit says that a text was shown and the hook got none, and both
    // are false when the hook got a text without the bit. Equality is therefore the fault.
    if (gShown.empty() == ((out.status & PIC_STATUS_SHOWN) != 0))
        Fail(where, "the import's shown bit and its display hook disagree");

    Bytes file;
    const bool haveOutput = ReadAll(output, &file);
    // After a failure the metafile is left empty, which is what a failed conversion has to match.
    if (out.status != PIC_STATUS_OK) {
        if (haveOutput) Fail(where, "a failed import left an output file");
        return out;
    }
    std::string why;
    if (!haveOutput) {
        Fail(where, "no output file");
    } else if (!ExtractMetafile(file, &out.metafile, &why)) {
        Fail(where, why);
    } else if (out.metafile.empty()) {
        Fail(where, "the import embedded an empty metafile");
    }
    return out;
}

// Names the first difference, in the order status, message, metafile, since a wrong status usually
// explains the others. An empty string means that the outcomes are equal.
std::string Describe(const Outcome& got, const Outcome& expected) {
    if (got.status != expected.status) return Join("status ", Hex(got.status), ", the import's ", Hex(expected.status));
    if (got.message != expected.message)
        return Join("message \"", got.message, "\", the import's \"", expected.message, "\"");
    if (got.metafile != expected.metafile)
        return Join("a metafile of ", std::to_string(got.metafile.size()), " bytes differs from the import's of ",
                    std::to_string(expected.metafile.size()));
    return std::string();
}

// PicFilterConvert into a buffer with room for any metafile.
Outcome Convert(const Conversion& c, const PicFilterSettings* settings, std::string* why) {
    // Faults of the call itself go to *why, which stays empty when there are none; whether the
    // result is the right one is left to Describe. The buffer, message and size all start with
    // values that the call has to replace or leave alone, so an output it forgot to set is
    // noticed.
    why->clear();
    Outcome out;
    Bytes buffer(kMetafileCapacity, kUntouched);
    char message[kMessageCapacity];
    std::memset(message, 'x', sizeof message);
    uint32_t size = 12345;
    out.status = gFilter.convert(c.picture.data(), static_cast<uint32_t>(c.picture.size()), settings, buffer.data(),
                                 kMetafileCapacity, &size, message, sizeof message);
    // Checked before the array is made into a string, which would otherwise read on past its end.
    if (std::memchr(message, '\0', sizeof message) == nullptr) {
        *why = "the message is not zero-terminated";
        return out;
    }
    out.message = message;
    // A size past the buffer has to be caught here, because the copy below would run beyond the
    // buffer's end.
    if (size > kMetafileCapacity) {
        *why = "a metafile size past the buffer";
        return out;
    }
    out.metafile.assign(buffer.begin(), buffer.begin() + size);
    if (out.status != PIC_STATUS_OK) {
        if (size != 0) *why = "a failure with a metafile size other than 0";
        // The whole buffer is scanned, so a partly written metafile is found even when the
        // reported size is 0.
        for (std::uint8_t b : buffer)
            if (b != kUntouched) *why = "a failure wrote to the metafile buffer";
    } else {
        for (std::size_t i = size; i < buffer.size(); ++i)
            if (buffer[i] != kUntouched) *why = "bytes written past the metafile";
    }
    return out;
}

Outcome ConvertAlloc(const Conversion& c, const PicFilterSettings* settings, std::string* why) {
    why->clear();
    Outcome out;
    // Neither null nor an address the DLL could return, so a failure that leaves the pointer unset
    // differs from one that clears it.
    void* metafile = reinterpret_cast<void*>(1);
    uint32_t size = 12345;
    char message[kMessageCapacity];
    std::memset(message, 'x', sizeof message);
    out.status = gFilter.convertAlloc(c.picture.data(), static_cast<uint32_t>(c.picture.size()), settings, &metafile,
                                      &size, message, sizeof message);
    // Unlike in Convert, this fault does not return at once: a successful call has handed over a
    // metafile that still has to be freed below.
    if (std::memchr(message, '\0', sizeof message) == nullptr) {
        *why = "the message is not zero-terminated";
    } else {
        out.message = message;
    }
    if (out.status != PIC_STATUS_OK) {
        if (metafile != nullptr || size != 0) *why = "a failure with a metafile or a size";
        return out;
    }
    if (metafile == nullptr) {
        *why = "success without a metafile";
        return out;
    }
    // Copied before it is released, and released through the DLL's own function, since the memory
    // comes from the DLL and the program's runtime may use another heap.
    const auto* bytes = static_cast<const std::uint8_t*>(metafile);
    out.metafile.assign(bytes, bytes + size);
    gFilter.free(metafile);
    return out;
}

// Both conversions against the import, and on success the buffer sizes
// around the metafile's.
void CheckAgainstImport(const Conversion& c, const Outcome& imported) {
    const char* where = c.name.c_str();
    std::string preferences;
    const PicFilterSettings settings = SettingsOf(c, &preferences);
    // The import's text is already kept in imported, so whatever is found here later was shown by
    // a conversion. Conversions report through their message buffer and must not call the hook.
    gShown.clear();

    std::string why;
    const Outcome converted = Convert(c, &settings, &why);
    if (!why.empty()) Fail(where, Join("PicFilterConvert: ", why));
    why = Describe(converted, imported);
    if (!why.empty()) Fail(where, Join("PicFilterConvert: ", why));

    const Outcome allocated = ConvertAlloc(c, &settings, &why);
    if (!why.empty()) Fail(where, Join("PicFilterConvertAlloc: ", why));
    why = Describe(allocated, imported);
    if (!why.empty()) Fail(where, Join("PicFilterConvertAlloc: ", why));

    // The defaults: no settings at all.
    if (c.textEncoding == 0 && c.settingsCodePage == 437 && !c.hasFontPreferences) {
        // Null settings have to mean text encoding 0, code page 437 and the built-in fonts, so
        // this runs just for conversions with exactly those values.
        const Outcome defaults = Convert(c, nullptr, &why);
        if (why.empty()) why = Describe(defaults, imported);
        if (!why.empty()) Fail(where, Join("PicFilterConvert without settings: ", why));
    }
    if (!gShown.empty()) Fail(where, "a conversion called the display hook");
    // The size checks need a metafile to measure. Leaving here also keeps n - 1 below from
    // wrapping around to a huge capacity.
    if (imported.status != PIC_STATUS_OK || imported.metafile.empty()) return;

    // The size query, one byte short, and exactly the size.
    const auto n = static_cast<uint32_t>(imported.metafile.size());
    const auto* pic = c.picture.data();
    const auto picSize = static_cast<uint32_t>(c.picture.size());
    uint32_t size = 0;
    char message[8] = "x";
    // A null buffer with capacity 0 asks for the size alone. The message starts as "x", so its
    // first byte becomes 0 only if the call empties it.
    PicStatus status = gFilter.convert(pic, picSize, &settings, nullptr, 0, &size, message, sizeof message);
    if (status != PIC_HOST_BUFFER_TOO_SMALL || size != n || message[0] != '\0')
        Fail(where, Join("no room: status ", Hex(status), " and size ", std::to_string(size), ", expected ",
                         Hex(PIC_HOST_BUFFER_TOO_SMALL), " and ", std::to_string(n)));
    // The 16 spare bytes let a write past the stated capacity be seen instead of damaging other
    // memory. The same buffer serves the next call, as the short one must leave it unchanged.
    Bytes buffer(n + 16, kUntouched);
    size = 0;
    status = gFilter.convert(pic, picSize, &settings, buffer.data(), n - 1, &size, message, sizeof message);
    if (status != PIC_HOST_BUFFER_TOO_SMALL || size != n)
        Fail(where, Join("one byte short: status ", Hex(status), " and size ", std::to_string(size)));
    for (std::uint8_t b : buffer)
        if (b != kUntouched) {
            Fail(where, "one byte short: the buffer was written to");
            break;
        }
    // Reset so that the size left by the call before cannot pass for an answer of this one.
    size = 0;
    status = gFilter.convert(pic, picSize, &settings, buffer.data(), n, &size, message, sizeof message);
    if (status != PIC_STATUS_OK || size != n ||
        !std::equal(buffer.begin(), buffer.begin() + n, imported.metafile.begin()))
        Fail(where, "exactly the size: not the import's metafile");
    for (std::size_t i = n; i < buffer.size(); ++i)
        if (buffer[i] != kUntouched) {
            Fail(where, "exactly the size: bytes written past the buffer");
            break;
        }
}

// A shown failure's text cut to the message buffer, the rest of which is
// left alone.
void CheckMessageCapacity(const Conversion& c, const Outcome& imported) {
    // Called for imports that showed a text. Those conversions fail whatever room there is for a
    // metafile, so none is given and the status must stay the import's.
    const char* where = c.name.c_str();
    std::string preferences;
    const PicFilterSettings settings = SettingsOf(c, &preferences);
    uint32_t size = 0;
    // Capacity 0 allows no write at all, 1 has room for the terminating zero alone, and 5 takes
    // four characters and the zero.
    for (uint32_t capacity : {0u, 1u, 5u}) {
        char message[8];
        std::memset(message, 'x', sizeof message);
        const PicStatus status = gFilter.convert(c.picture.data(), static_cast<uint32_t>(c.picture.size()), &settings,
                                                 nullptr, 0, &size, message, capacity);
        if (status != imported.status) Fail(where, "a short message buffer changed the status");
        const std::string expected = capacity == 0 ? std::string() : imported.message.substr(0, capacity - 1);
        // With capacity 0 there is no terminator to look for. With 5 and a text of at least four
        // characters, bytes 0 to 3 hold its start and byte 4 the zero, while the loop below
        // expects bytes 5 to 7 to be x still.
        const bool cut = capacity == 0 || (std::memcmp(message, expected.data(), expected.size()) == 0 &&
                                           message[expected.size()] == '\0');
        bool rest = true;
        for (std::size_t i = capacity; i < sizeof message; ++i) rest = rest && message[i] == 'x';
        if (!cut || !rest)
            Fail(where, Join("a message buffer of ", std::to_string(capacity), " bytes is not the text cut to it"));
    }
    // A null message pointer has to mean that no text is wanted, even beside a capacity that
    // promises room for one.
    if (gFilter.convert(c.picture.data(), static_cast<uint32_t>(c.picture.size()), &settings, nullptr, 0, &size,
                        nullptr, 100) != imported.status)
        Fail(where, "no message buffer changed the status");
}

void CheckProbe(const std::vector<Conversion>& conversions) {
    for (const Conversion& c : conversions) {
        const int got = gFilter.probe(c.picture.data(), static_cast<uint32_t>(c.picture.size()));
        if (got != (c.hasSignature ? 1 : 0)) Fail(c.name.c_str(), Join("PicFilterProbe says ", std::to_string(got)));
    }
    // The signature is 17 bytes long, so a size of 16 lacks just its last byte. The probe must go
    // by the given size, although the bytes behind it are there and would match.
    const Bytes& signature = picf::testing::PicSignatureBytes();
    struct ProbeCase {
        const char* what;
        const void* data;
        uint32_t size;
        int expected;
    };
    // With its terminating zero this array has 21 bytes, more than the signature, so the probe
    // must refuse it for its contents and not for its length.
    const char riff[] = "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0";
    const ProbeCase cases[] = {
        {"the signature alone", signature.data(), 17, 1},
        {"the signature but its last byte", signature.data(), 16, 0},
        {"no data", nullptr, 17, 0},
        {"no bytes", signature.data(), 0, 0},
        {"other bytes", riff, sizeof riff, 0},
    };
    for (const ProbeCase& p : cases)
        if (gFilter.probe(p.data, p.size) != p.expected) Fail("PicFilterProbe", p.what);
}

// Refused settings and pointers: PIC_HOST_BAD_ARGUMENT from both
// conversions, no metafile, no size and no message.
void CheckBadArguments(const Bytes& picture) {
    const auto* pic = picture.data();
    const auto picSize = static_cast<uint32_t>(picture.size());
    const uint32_t size = sizeof(PicFilterSettings);
    struct BadSettings {
        const char* what;
        PicFilterSettings settings;
    };
    // Each row breaks one rule and keeps the other fields acceptable, so a refusal can be put down
    // to that field. Code page 0 is not listed, because it is accepted as 437.
    const BadSettings cases[] = {
        {"size 0", {0, 0, 437, nullptr, 0}},
        {"size one short", {size - 1, 0, 437, nullptr, 0}},
        {"size 4 more", {size + 4, 0, 437, nullptr, 0}},
        {"text encoding 2", {size, 2, 437, nullptr, 0}},
        {"text encoding -1", {size, -1, 437, nullptr, 0}},
        {"code page 1252", {size, 0, 1252, nullptr, 0}},
        {"code page -437", {size, 0, -437, nullptr, 0}},
        {"a preferences length without text", {size, 0, 437, nullptr, 5}},
    };
    for (const BadSettings& b : cases) {
        std::string where = "bad settings, ";
        where += b.what;
        // Fresh for each row, and large enough for any metafile, so that a wrongly accepted
        // setting would lead to a written buffer and not to a complaint about room.
        Bytes buffer(kMetafileCapacity, kUntouched);
        uint32_t length = 12345;
        char message[16] = "junk";
        PicStatus status = gFilter.convert(pic, picSize, &b.settings, buffer.data(), kMetafileCapacity, &length,
                                           message, sizeof message);
        if (status != PIC_HOST_BAD_ARGUMENT || length != 0 || message[0] != '\0' || buffer[0] != kUntouched)
            Fail(where.c_str(), Join("PicFilterConvert: status ", Hex(status), ", size ", std::to_string(length)));
        void* metafile = reinterpret_cast<void*>(1);
        length = 12345;
        // The first conversion should have emptied the message, so it is filled again; otherwise
        // the second could leave it alone and still pass.
        std::strcpy(message, "junk");
        status = gFilter.convertAlloc(pic, picSize, &b.settings, &metafile, &length, message, sizeof message);
        if (status != PIC_HOST_BAD_ARGUMENT || metafile != nullptr || length != 0 || message[0] != '\0')
            Fail(where.c_str(), Join("PicFilterConvertAlloc: status ", Hex(status), ", size ", std::to_string(length)));
    }

    char buffer[64];
    uint32_t length = 0;
    void* metafile = nullptr;
    struct BadPointers {
        const char* what;
        PicStatus status;
    };
    // The calls run while the array is being filled, in the order written, and their statuses are
    // compared afterwards. Settings are null throughout, which is allowed, so the pointer named in
    // each row is the sole reason to refuse.
    const BadPointers pointers[] = {
        {"PicFilterConvert without a size",
         gFilter.convert(pic, picSize, nullptr, buffer, sizeof buffer, nullptr, nullptr, 0)},
        {"PicFilterConvert without a buffer but a capacity",
         gFilter.convert(pic, picSize, nullptr, nullptr, sizeof buffer, &length, nullptr, 0)},
        {"PicFilterConvert without a picture but a size",
         gFilter.convert(nullptr, picSize, nullptr, buffer, sizeof buffer, &length, nullptr, 0)},
        {"PicFilterConvertAlloc without a metafile pointer",
         gFilter.convertAlloc(pic, picSize, nullptr, nullptr, &length, nullptr, 0)},
        {"PicFilterConvertAlloc without a size",
         gFilter.convertAlloc(pic, picSize, nullptr, &metafile, nullptr, nullptr, 0)},
        {"PicFilterConvertAlloc without a picture but a size",
         gFilter.convertAlloc(nullptr, picSize, nullptr, &metafile, &length, nullptr, 0)},
    };
    for (const BadPointers& p : pointers)
        if (p.status != PIC_HOST_BAD_ARGUMENT) Fail(p.what, Join("status ", Hex(p.status)));
    // The two calls that were given this pointer must have left it null, and a block set by either
    // would have no owner to free it.
    if (metafile != nullptr) Fail("PicFilterConvertAlloc", "a metafile from a refused call");
    // Freeing null has to do nothing; the check is that the program gets past this call.
    gFilter.free(nullptr);
}

// Conversions on several threads at once, each result the lone one, while
// another thread imports and changes every module setting a conversion
// must not read. The workers go on converting until the imports are done.
struct Worker {
    // The two vectors are shared by all workers and just read, with lone[k] the outcome for
    // conversions[k]. The remaining fields are written by one worker thread and read by
    // CheckThreads once that thread has ended.
    const std::vector<Conversion>* conversions;
    const std::vector<Outcome>* lone;
    std::size_t index;
    int rounds;
    int mismatches;
    std::string first;
};

constexpr int kRounds = 2;  // at least, for each worker
constexpr std::size_t kWorkers = 6;
constexpr int kImports = 24;

// Set to 1 when the imports are over, or when their thread could not be started. Until then no
// worker may leave its loop, so a path that forgets to set it would leave CheckThreads waiting
// without end.
volatile LONG gStop = 0;
volatile LONG gHookCalls = 0;

// Repeats the lone conversions and compares each result with the stored one. Nothing is reported
// from here: differences are counted in the Worker, and CheckThreads turns them into failures
// later.
DWORD WINAPI ConvertLoop(void* argument) {
    Worker& w = *static_cast<Worker*>(argument);
    const std::size_t n = w.conversions->size();
    // Exchanging 0 for 0 changes nothing and serves as an atomic read of the flag. It is tested
    // between rounds, so a round that has begun is completed.
    for (int round = 0; round < kRounds || InterlockedCompareExchange(&gStop, 0, 0) == 0; ++round) {
        w.rounds = round + 1;
        for (std::size_t i = 0; i < n; ++i) {
            // Shifts the start by worker and by round, so that different pictures and settings are
            // converted at the same moment. With 8 conversions, worker 2 in round 1 begins at (0 +
            // 10 + 1) % 8 = 3 and still visits each one once.
            const std::size_t k = (i + w.index * 5 + static_cast<std::size_t>(round)) % n;
            const Conversion& c = (*w.conversions)[k];
            std::string preferences;
            const PicFilterSettings settings = SettingsOf(c, &preferences);
            std::string why;
            // Neighbouring workers take opposite functions at the same step, so both conversions
            // run beside each other. The settings and their preferences text are locals of this
            // step and are not shared.
            const Outcome got = (i + w.index) % 2 == 0 ? Convert(c, &settings, &why) : ConvertAlloc(c, &settings, &why);
            if (why.empty()) why = Describe(got, (*w.lone)[k]);
            if (!why.empty()) {
                // Later differences are counted, but only the first keeps its text, so a fault
                // that repeats in each round stays readable.
                if (w.mismatches++ == 0) {
                    w.first = c.name;
                    w.first += ": ";
                    w.first += why;
                }
            }
        }
    }
    return 0;
}

// May be called from several threads if a conversion wrongly shows a message, hence the atomic
// count in place of a recorded text.
void __stdcall CountHook(const char*, uint32_t) { InterlockedIncrement(&gHookCalls); }

// Written by the import thread alone and read after the wait for it, so the counters need no
// atomic access.
struct Importer {
    std::string dir;
    std::string picture;
    LONG shownImports = 0;
    LONG imports = 0;
    LONG unexpected = 0;  // imports whose status is not the one of their settings
};

// The one thread that touches the module's settings while the workers run. It changes them before
// each import, so a conversion that read them would now and then give another metafile or status.
DWORD WINAPI ImportLoop(void* argument) {
    Importer& im = *static_cast<Importer*>(argument);
    const std::string output = Join(im.dir, "\\output.rtf");
    const std::string noFonts = Join(im.dir, "\\no-fonts.prefs");
    // A comment and no font line: an import with this file has to fail with the shown status for
    // missing fonts.
    const std::string prefs = "# none\n";
    WriteAll(noFonts, prefs.data(), prefs.size());
    gFilter.setWorkingDirectory(im.dir.c_str());
    for (int i = 0; i < kImports; ++i) {
        // Imports 3, 7, 11 and so on up to 23 fail, 6 of the 24. The encoding changes with every
        // import and the code page in steps of three, so the combinations repeat after 12 imports
        // and each is run twice.
        const bool fonts = i % 4 != 3;
        gFilter.setTextEncoding(i % 2);
        gFilter.setCodePage(i % 3 == 0 ? 850 : 437);
        gFilter.setFontPreferences(fonts ? nullptr : noFonts.c_str());
        const PicStatus status =
            gFilter.import(output.c_str(), PIC_IMPORT_CREATE, gFilter.module, 0, im.picture.c_str());
        ++im.imports;
        if ((status & PIC_STATUS_SHOWN) != 0) ++im.shownImports;
        if (status != (fonts ? PIC_STATUS_OK : (PIC_STATUS_SHOWN | PIC_ERR_NO_FONTS))) ++im.unexpected;
    }
    // Lets the workers go after their current round. It has to come after the last import, or the
    // final imports would run with no conversions beside them.
    InterlockedExchange(&gStop, 1);
    gFilter.setWorkingDirectory(nullptr);
    gFilter.setTextEncoding(0);
    gFilter.setCodePage(437);
    gFilter.setFontPreferences(nullptr);
    return 0;
}

// Runs one importing thread and six converting ones and reports after all have ended. The importer
// and the workers live in this function, so it must not return while a thread still uses them.
void CheckThreads(const std::vector<Conversion>& conversions, const std::vector<Outcome>& lone,
                  const std::string& workDir, const std::string& textPicture) {
    Importer importer;
    importer.dir = Join(workDir, "\\threads");
    CreateDirectoryA(importer.dir.c_str(), nullptr);
    importer.picture = textPicture;
    // Installed before the first thread starts and replaced after the last one ends, so the hook
    // does not change under a running import.
    gFilter.setHook(CountHook);
    gStop = 0;
    gHookCalls = 0;
    HANDLE importThread = CreateThread(nullptr, 0, ImportLoop, &importer, 0, nullptr);

    // Sized in full before any thread starts, because each thread keeps a pointer to its element
    // and a growing vector would move them.
    std::vector<Worker> workers(kWorkers);
    std::vector<HANDLE> threads;
    for (std::size_t i = 0; i < kWorkers; ++i) {
        workers[i] = Worker{&conversions, &lone, i, 0, 0, std::string()};
        HANDLE h = CreateThread(nullptr, 0, ConvertLoop, &workers[i], 0, nullptr);
        if (h == nullptr) {
            Fail("threads", "CreateThread failed");
            // The test goes on with fewer threads; this worker's entry stays at 0 rounds and 0
            // mismatches.
            continue;
        }
        threads.push_back(h);
    }
    if (importThread == nullptr) {
        Fail("threads", "CreateThread failed");
        // Without the import thread nothing else would set the flag, and the workers started above
        // would never finish.
        InterlockedExchange(&gStop, 1);
    } else {
        // The importer is waited for first, since its end is what releases the workers. The second
        // wait is skipped with no handles, as Windows refuses a count of 0; it also takes at most
        // 64, far above the six used here.
        WaitForSingleObject(importThread, INFINITE);
        CloseHandle(importThread);
    }
    if (!threads.empty() &&
        WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE) != WAIT_OBJECT_0)
        Fail("threads", "waiting for the conversions failed");
    for (HANDLE h : threads) CloseHandle(h);
    gFilter.setHook(RecordHook);

    for (const Worker& w : workers)
        if (w.mismatches != 0)
            Fail("threads",
                 Join(std::to_string(w.mismatches), " result(s) differ from the lone ones, first ", w.first));
    if (importer.unexpected != 0)
        Fail("threads",
             Join(std::to_string(importer.unexpected), " import(s) beside the conversions with a wrong status"));
    // Each import with the shown bit accounts for one call of the hook. A larger count therefore
    // points to conversions, which must return their text and not show it.
    if (gHookCalls != importer.shownImports)
        Fail("threads",
             Join(std::to_string(gHookCalls), " message(s) shown for ", std::to_string(importer.shownImports),
                  " shown import failure(s): the conversions showed some"));
    int rounds = 0;
    for (const Worker& w : workers) rounds += w.rounds;
    std::printf("threads: %d rounds of %zu conversions on %zu threads beside %ld imports\n", rounds, conversions.size(),
                kWorkers, static_cast<long>(importer.imports));
}

// A picture whose metafile passes the 65517 bytes of one record.
Bytes LargePicture() {
    // The factors spread the points so that neighbouring ones differ: i = 100 gives 3700 % 3000 =
    // 700 and 9100 % 2000 = 1100. With 20000 points, four bytes for each already make 80000, well
    // past the limit.
    picf::testing::PicBuilder pic;
    pic.Move(0, 0);
    for (unsigned i = 0; i < 20000; ++i) pic.Line((i * 37) % 3000, (i * 91) % 2000);
    return pic.End().File();
}

// Compares what a conversion can be given. Flags, old output contents and message module are left
// out, so "append-odd" counts as the same as "create" when their pictures are equal too.
bool SameSettings(const Conversion& a, const ImportCase& c) {
    const bool prefs = c.fontPreferences != nullptr;
    return a.textEncoding == c.textEncoding && a.codePage == c.codePage && a.hasFontPreferences == prefs &&
           (!prefs || a.fontPreferences == c.fontPreferences);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("usage: %s REFERENCE-DIRECTORY WORK-DIRECTORY\n", argc > 0 ? argv[0] : "win32_convert_test");
        return 2;
    }
    const std::string referenceDir = argv[1];
    const std::string workDir = argv[2];
    CreateDirectoryA(workDir.c_str(), nullptr);

    gFilter.module = LoadLibraryA("picfilter.dll");
    if (gFilter.module == nullptr) {
        std::printf("FAIL: picfilter.dll does not load (error %lu)\n", GetLastError());
        return 1;
    }
    Find(gFilter.module, "ImportPICToCD", &gFilter.import);
    Find(gFilter.module, "PicFilterSetDisplayHook", &gFilter.setHook);
    Find(gFilter.module, "PicFilterSetWorkingDirectory", &gFilter.setWorkingDirectory);
    Find(gFilter.module, "PicFilterSetFontPreferences", &gFilter.setFontPreferences);
    Find(gFilter.module, "PicFilterSetTextEncoding", &gFilter.setTextEncoding);
    Find(gFilter.module, "PicFilterSetCodePage", &gFilter.setCodePage);
    Find(gFilter.module, "PicFilterProbe", &gFilter.probe);
    Find(gFilter.module, "PicFilterConvert", &gFilter.convert);
    Find(gFilter.module, "PicFilterConvertAlloc", &gFilter.convertAlloc);
    Find(gFilter.module, "PicFilterFree", &gFilter.free);
    // Left before any call, as a function that was not found would be called through a null
    // pointer.
    if (gFailures != 0) return 1;

    // Each picture and settings of the import cases once, named after the
    // first case with them, imported into a new output file with the
    // filter's message module: a conversion has no output file and looks
    // its texts up in the filter's own table. A case's host failure is one
    // of its output file, which a new one does not meet; the missing
    // picture has nothing to convert.
    std::vector<Conversion> conversions;
    // One slot for each value of Picture, indexed by it, so a new value needs a larger array.
    // Cases with the same picture overwrite the slot in turn, and the last contents are used for
    // the added conversions below.
    Bytes pictures[7];
    for (const ImportCase& c : kImportCases) {
        if (c.picture == Picture::Missing) continue;
        Bytes& bytes = pictures[static_cast<int>(c.picture)];
        if (!ReadAll(Join(referenceDir, "\\", c.name, ".pic"), &bytes)) {
            Fail(c.name, "no picture from the Linux build");
            continue;
        }
        bool seen = false;
        for (const Conversion& earlier : conversions)
            seen = seen || (earlier.picture == bytes && SameSettings(earlier, c));
        if (seen) continue;
        const PicStatus expected = (c.status & PIC_PKG_MASK) == PIC_PKG_HOST ? PIC_STATUS_OK : c.status;
        conversions.push_back(Conversion{c.name, bytes,
                                         c.picture != Picture::BadSignature && c.picture != Picture::Empty, expected,
                                         c.textEncoding, c.codePage, c.codePage, c.fontPreferences != nullptr,
                                         c.fontPreferences != nullptr ? c.fontPreferences : "", ""});
    }
    // The conversions added below take their pictures from the slots filled above and would
    // quietly run on empty ones if a file could not be read.
    if (gFailures != 0) return 1;
    const Bytes& drawing = pictures[static_cast<int>(Picture::Drawing)];
    const Bytes& text = pictures[static_cast<int>(Picture::Text)];
    const Bytes& minimal = pictures[static_cast<int>(Picture::Minimal)];
    // Font 1 of the picture mapped to a record that is not configured: its
    // text falls back to font 0.
    const std::string remapped = "font 0 Courier\nfont 1 Symbol\nmap 1 7\n";
    conversions.push_back({"fonts-as-text", drawing, true, 0, 0, 437, 437, true, remapped, ""});
    // Only the given length counts: the malformed line behind it is not read.
    conversions.push_back({"fonts-length-counts", drawing, true, 0, 0, 437, 437, true, remapped, "font x\n"});
    conversions.push_back(
        {"fonts-malformed", minimal, true, 0x9E02, 0, 437, 437, true, "font 0 Courier\nfont x\n", ""});
    conversions.push_back({"fonts-empty-text", minimal, true, 0x9D01, 0, 437, 437, true, "", ""});
    conversions.push_back({"text-cp850-utf8-fonts", text, true, 0, 1, 850, 850, true, remapped, ""});
    // The import is told 437 and the conversion 0, and the results must still be equal. The text
    // picture is used because its output depends on the code page.
    conversions.push_back({"code-page-0-is-437", text, true, 0, 1, 437, 0, false, "", ""});
    conversions.push_back({"too-large", LargePicture(), true, PIC_HOST_METAFILE_TOO_LARGE, 0, 437, 437, false, "", ""});

    gFilter.setHook(RecordHook);
    // Kept parallel to conversions: entry i is the outcome of conversion i, and the later checks
    // and the workers rely on that. Neither vector may be reordered or have entries removed from
    // here on.
    std::vector<Outcome> imported;
    for (const Conversion& c : conversions) {
        imported.push_back(Import(c, workDir));
        // The reference from back() is used before the next push_back, which may move the
        // elements.
        CheckAgainstImport(c, imported.back());
        if ((imported.back().status & PIC_STATUS_SHOWN) != 0) CheckMessageCapacity(c, imported.back());
    }

    // The settings must reach the metafile: pairs that differ in one
    // setting differ in their metafiles.
    auto metafileOf = [&](const char* name) -> const Bytes* {
        // Returns a pointer into imported, which no longer grows at this point. A name is found
        // only if its case was kept, that is, if it was the first with its picture and settings.
        for (std::size_t i = 0; i < conversions.size(); ++i)
            if (conversions[i].name == name) return &imported[i].metafile;
        Fail(name, "no such conversion");
        return nullptr;
    };
    const char* differing[][2] = {
        {"create", "fonts-as-text"},
        {"text-unchanged", "text-cp437-utf8"},
        {"text-cp437-utf8", "text-cp850-utf8"},
    };
    for (const auto& pair : differing) {
        const Bytes* a = metafileOf(pair[0]);
        const Bytes* b = metafileOf(pair[1]);
        // A null pointer was already reported by the lookup, so it is not counted a second time.
        if (a != nullptr && b != nullptr && *a == *b) {
            std::string what = "the same metafile as ";
            what += pair[0];
            Fail(pair[1], what);
        }
    }

    CheckProbe(conversions);
    CheckBadArguments(drawing);
    // No picture at all is the empty picture, not a refused argument.
    {
        uint32_t size = 0;
        char message[kMessageCapacity];
        // A null picture is allowed here because its size is 0; CheckBadArguments expects the same
        // pointer with a size to be refused. Null settings match the empty picture's case, which
        // uses the defaults.
        const PicStatus status = gFilter.convert(nullptr, 0, nullptr, nullptr, 0, &size, message, sizeof message);
        const Outcome* empty = nullptr;
        for (std::size_t i = 0; i < conversions.size(); ++i)
            if (conversions[i].picture.empty()) empty = &imported[i];
        if (empty == nullptr || status != empty->status || message != empty->message)
            Fail("no picture", "not the empty picture's outcome");
    }

    // The path is that of the file which Import wrote for "text-unchanged", so this must come
    // after the loop of imports and depends on that conversion's name.
    CheckThreads(conversions, imported, workDir, Join(workDir, "\\text-unchanged\\picture.pic"));
    // Taken out while the DLL is still loaded, since the pointers in gFilter are no longer valid
    // after FreeLibrary.
    gFilter.setHook(nullptr);

    if (!FreeLibrary(gFilter.module)) Fail("FreeLibrary", "the DLL does not unload");
    std::printf("%s: %zu conversions, %d failure(s)\n", gFailures == 0 ? "PASS" : "FAIL", conversions.size(),
                gFailures);
    return gFailures == 0 ? 0 : 1;
}
