// A 32-bit Windows host of picfilter.dll: loads it with LoadLibrary, finds
// ImportPICToCD with GetProcAddress and runs the imports of import_cases.h
// through a __stdcall function pointer. Each output file must equal the
// Linux build's (the display size aside, which comes from this screen), the
// German texts must reach the display hook in the process's code page, and
// the DLL's string table must hold the five texts under language 1033.
//
//   win32_import_test.exe REFERENCE-DIRECTORY WORK-DIRECTORY
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "picfilter.h"
#include "tests/win32/import_cases.h"
#include "tests/win32/win32_support.h"

using namespace picf::win32test;

namespace {

// The entry points as a host declares them for GetProcAddress.
typedef PicStatus(__stdcall* ImportFunction)(const char* outputPath, uint32_t flags, const void* messageModule,
                                             uint32_t reserved, const char* picPath);
// Under __stdcall on 32-bit x86 the callee removes the arguments from the stack, so each type here
// must match its export in convention and argument count. GetProcAddress hands back a generic
// pointer, and a wrong type would show up at run time, not at compile time.
typedef const void*(__stdcall* MessageModuleFunction)();
typedef int(__stdcall* SetHookFunction)(PicDisplayHook hook);
typedef int(__stdcall* SetTextFunction)(const char* text);
typedef int(__stdcall* SetNumberFunction)(int value);

// The public header declares the same calling convention.
static_assert(std::is_same_v<ImportFunction, decltype(&ImportPICToCD)>);
static_assert(std::is_same_v<SetHookFunction, decltype(&PicFilterSetDisplayHook)>);

// One call of the display hook. The text is copied because it is read after the import has
// returned, when the hook's pointer need not be valid any more.
struct Shown {
    std::string text;
    uint32_t arg;
};
// RecordHook appends in call order. The hook gets no context pointer, so the record is a global
// and has to be cleared before an import whose messages are to be judged.
std::vector<Shown> gShown;

// A null text is stored as an empty string, since building a std::string from null is undefined;
// the call still counts as one message.
void __stdcall RecordHook(const char* text, uint32_t arg) { gShown.push_back({text != nullptr ? text : "", arg}); }

// The loaded DLL and its entry points. The pointers are valid while the module stays loaded, and
// RunCase calls them without a null check, so main must have resolved them first.
struct Filter {
    HMODULE module = nullptr;
    ImportFunction import = nullptr;
    MessageModuleFunction messageModule = nullptr;
    SetHookFunction setHook = nullptr;
    SetTextFunction setWorkingDirectory = nullptr;
    SetTextFunction setFontPreferences = nullptr;
    SetNumberFunction setTextEncoding = nullptr;
    SetNumberFunction setCodePage = nullptr;
};

// The string table: ids 7425-7429, language 1033, the texts exactly.
void CheckStringTable(HMODULE module) {
    for (const Message& m : kMessages) {
        const std::string where = "string " + std::to_string(m.id);
        const wchar_t* text = nullptr;
        // With a buffer size of 0, LoadStringW stores a pointer to the resource itself instead of
        // copying. That text is read-only and need not end in a null, so the comparison below has
        // to use the returned length.
        int length = LoadStringW(module, m.id, reinterpret_cast<LPWSTR>(&text), 0);
        const std::wstring expected = Widen(m.text);
        if (expected.empty()) Fail(where.c_str(), "messages.inc holds no valid UTF-8 text");
        if (length <= 0 || text == nullptr || std::wstring(text, static_cast<std::size_t>(length)) != expected)
            Fail(where.c_str(), "the resource text differs from messages.inc");
        // Strings live in blocks of 16, block id / 16 + 1.
        HRSRC block = FindResourceExW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(m.id / 16 + 1),
                                      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        // LoadStringW takes no language, so this lookup is what ties the block to 1033. For
        // example 7425 / 16 + 1 and 7429 / 16 + 1 both give block 465.
        if (block == nullptr) Fail(where.c_str(), "no string block in language 1033");
    }
    const std::wstring invalid = Widen(MessageText(7428));
    // The loop proves equality of two texts; this pins down an actual character. UTF-8 bytes
    // wrongly read as single-byte text would give 00C3 00BC here in place of 00FC.
    if (invalid.find(L'\x00FC') == std::wstring::npos) Fail("string 7428", "no u-umlaut in the text");
}

// Everything but the display size of the record this import added.
bool SameOutput(const Bytes& actual, const Bytes& reference, std::uint32_t record, std::string* why) {
    // Equal sizes come first because the loop indexes both buffers with the same i.
    if (actual.size() != reference.size()) {
        *why = "size " + std::to_string(actual.size()) + ", the Linux build's " + std::to_string(reference.size());
        return false;
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // The skipped range is half-open and belongs to one record, so whatever stands before that
        // record must still match byte for byte.
        if (i >= record + kDisplaySizeOffset && i < record + kDisplaySizeOffset + kDisplaySizeLength) continue;
        if (actual[i] != reference[i]) {
            *why = "first difference at byte " + std::to_string(i);
            return false;
        }
    }
    return true;
}

// Reads a little-endian 16-bit value: bytes 34 12 give 0x1234. The caller must make sure that at +
// 1 lies inside the buffer.
std::uint32_t Word(const Bytes& b, std::uint32_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8);
}

// Three quarters of the screen in hundredths of a millimetre, within the
// rounding of the screen size in millimetres.
void CheckDisplaySize(const char* where, const Bytes& actual, std::uint32_t record) {
    HDC dc = GetDC(nullptr);
    const double widthMm = GetDeviceCaps(dc, HORZSIZE);
    const double heightMm = GetDeviceCaps(dc, VERTSIZE);
    ReleaseDC(nullptr, dc);
    // Millimetres times 100 times 3/4 is a factor of 75. A screen 320 mm wide gives 24000, and the
    // check below accepts 23900 to 24100.
    const double expected[2] = {widthMm * 75.0, heightMm * 75.0};
    for (int i = 0; i < 2; ++i) {
        const double got = Word(actual, record + kDisplaySizeOffset + 2 * static_cast<std::uint32_t>(i));
        if (got < expected[i] - 100.0 || got > expected[i] + 100.0)
            Fail(where, std::string(i == 0 ? "display width " : "display height ") + std::to_string(got) +
                            ", expected about " + std::to_string(expected[i]));
    }
}

// Runs one case in a directory of its own: prepare the files, set the DLL's options, import, then
// compare status, messages and output. A wrong status or message does not end the case, so one run
// can report several differences.
void RunCase(const Filter& filter, const ImportCase& c, const std::string& referenceDir, const std::string& workDir) {
    const std::string run = workDir + "\\" + c.name;
    CreateDirectoryA(run.c_str(), nullptr);
    const std::string pic = run + "\\picture.pic";
    const std::string output = run + "\\output.rtf";
    const std::string prefs = run + "\\fonts.prefs";
    // Files left by an earlier run would spoil the case: an old picture would turn up where none
    // should exist, and an old output could pass for a new one.
    DeleteFileA(pic.c_str());
    DeleteFileA(output.c_str());
    DeleteFileA((run + "\\PIC2CGM.TMP").c_str());
    if (c.picture != Picture::Missing) {
        Bytes bytes;
        if (!ReadAll(referenceDir + "\\" + c.name + ".pic", &bytes)) {
            Fail(c.name, "no picture from the Linux build");
            return;
        }
        WriteAll(pic, bytes.data(), bytes.size());
    }
    if (c.existingOutput != nullptr) WriteAll(output, c.existingOutput, std::strlen(c.existingOutput));
    if (c.fontPreferences != nullptr) WriteAll(prefs, c.fontPreferences, std::strlen(c.fontPreferences));

    // These options are state inside the DLL, not arguments of the import, so they must be set
    // before the call.
    filter.setWorkingDirectory(run.c_str());
    filter.setTextEncoding(c.textEncoding);
    filter.setCodePage(c.codePage);
    filter.setFontPreferences(c.fontPreferences != nullptr ? prefs.c_str() : nullptr);
    // GetModuleHandleW(nullptr) is the test program's own module and adds no reference that would
    // need releasing.
    const void* module = c.module == MessageModule::Filter ? static_cast<const void*>(filter.module)
                                                           : static_cast<const void*>(GetModuleHandleW(nullptr));
    gShown.clear();
    const PicStatus status = filter.import(output.c_str(), c.flags, module, kReservedArgument, pic.c_str());
    // Put the options back so that the next import does not run with this case's paths, encoding
    // or code page.
    filter.setWorkingDirectory(nullptr);
    filter.setTextEncoding(0);
    filter.setCodePage(437);
    filter.setFontPreferences(nullptr);

    if (status != c.status) Fail(c.name, "status " + Hex(status) + ", expected " + Hex(c.status));

    // The expected messages in the order they must appear: the table text first, then the fallback
    // text. Either may be absent, and with both absent the hook must not have been called.
    std::vector<std::string> expected;
    if (c.messageId != 0) expected.push_back(ToCodePage(Widen(MessageText(c.messageId)), CP_ACP));
    if (c.fallbackText != nullptr) expected.push_back(c.fallbackText);
    // The count is compared first, which keeps gShown[i] in range below.
    if (gShown.size() != expected.size()) {
        Fail(c.name, std::to_string(gShown.size()) + " message(s) shown, expected " + std::to_string(expected.size()));
    } else {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (gShown[i].text != expected[i])
                Fail(c.name, "shown \"" + gShown[i].text + "\", expected \"" + expected[i] + "\"");
            if (gShown[i].arg != 0) Fail(c.name, "the hook's second argument is not 0");
        }
    }
    // The file was deleted before the import, so one found here was left by this call. This holds
    // for failed imports too.
    if (Exists(run + "\\PIC2CGM.TMP")) Fail(c.name, "the temporary metafile remains");

    Bytes reference;
    const bool haveReference = ReadAll(referenceDir + "\\" + c.name + ".out", &reference);
    Bytes actual;
    const bool haveOutput = ReadAll(output, &actual);
    // A missing reference is a valid expectation: it means the import must leave no output file
    // either.
    if (haveReference != haveOutput) {
        Fail(c.name, haveOutput ? "an output file where the Linux build has none" : "no output file");
        return;
    }
    if (!haveOutput) return;
    std::string why;
    if (status != 0) {
        // A failed import leaves the output as it was.
        if (actual != reference) Fail(c.name, "the output file was changed");
        return;
    }
    // Existing text moves the new record only when bit 0 of the flags is clear. With flags 0 and
    // 12 bytes of text this is 12; with flags 1 it is 0.
    const std::uint32_t existing = c.existingOutput != nullptr && (c.flags & 1u) == 0
                                       ? static_cast<std::uint32_t>(std::strlen(c.existingOutput))
                                       : 0;
    const std::uint32_t record = RecordOffset(c, existing);
    // This must precede CheckDisplaySize, because Word does not check its offset against the
    // buffer.
    if (actual.size() < record + 18) {
        Fail(c.name, "the output has no complete record");
        return;
    }
    if (!SameOutput(actual, reference, record, &why)) Fail(c.name, "output differs from the Linux build: " + why);
    // The display size left out of the comparison is judged here against this machine's screen.
    CheckDisplaySize(c.name, actual, record);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("usage: %s REFERENCE-DIRECTORY WORK-DIRECTORY\n", argc > 0 ? argv[0] : "win32_import_test");
        return 2;
    }
    const std::string referenceDir = argv[1];
    const std::string workDir = argv[2];
    // CreateDirectoryA makes one level, so the parent must exist, and this has to run before
    // RunCase creates its subdirectories.
    CreateDirectoryA(workDir.c_str(), nullptr);

    Filter filter;
    filter.module = LoadLibraryA("picfilter.dll");
    if (filter.module == nullptr) {
        std::printf("FAIL: picfilter.dll does not load (error %lu)\n", GetLastError());
        return 1;
    }
    Find(filter.module, "ImportPICToCD", &filter.import);
    Find(filter.module, "PicFilterMessageModule", &filter.messageModule);
    Find(filter.module, "PicFilterSetDisplayHook", &filter.setHook);
    Find(filter.module, "PicFilterSetWorkingDirectory", &filter.setWorkingDirectory);
    Find(filter.module, "PicFilterSetFontPreferences", &filter.setFontPreferences);
    Find(filter.module, "PicFilterSetTextEncoding", &filter.setTextEncoding);
    Find(filter.module, "PicFilterSetCodePage", &filter.setCodePage);
    // The 32-bit __stdcall decoration ends in the argument bytes: five arguments of 4 bytes make
    // @20. Hosts look up the plain name.
    for (const char* decorated : {"_ImportPICToCD@20", "ImportPICToCD@20"})
        if (GetProcAddress(filter.module, decorated) != nullptr)
            Fail("exports", std::string("decorated export ") + decorated);
    // Stop before the first call through a pointer that may not have been found.
    if (gFailures != 0) return 1;

    if (filter.messageModule() != filter.module) Fail("PicFilterMessageModule", "not the DLL's module handle");
    CheckStringTable(filter.module);
    // The expected bytes hold for code page 1252 alone, where u-umlaut is the single byte FC, so
    // other systems skip this check.
    if (GetACP() == 1252 && ToCodePage(Widen(MessageText(7428)), CP_ACP) != "PIC-Datei ung\xFCltig")
        Fail("code page", "text 7428 is not in code page 1252");

    if (filter.setHook(RecordHook) != 0) Fail("PicFilterSetDisplayHook", "refused the hook");
    for (const ImportCase& c : kImportCases) RunCase(filter, c, referenceDir, workDir);

    // Without a hook nothing is shown, and the status still says shown.
    filter.setHook(nullptr);
    gShown.clear();
    const std::string missingOut = workDir + "\\no-hook.rtf";
    // RunCase has copied this picture into the work directory, so this step depends on the loop
    // above having run.
    const std::string bad = workDir + "\\bad-signature\\picture.pic";
    if (filter.import(missingOut.c_str(), 1, filter.module, 0, bad.c_str()) != (PIC_STATUS_SHOWN | PIC_ERR_INVALID))
        Fail("no hook", "status is not 0x9D04");
    if (!gShown.empty()) Fail("no hook", "a message was shown");

    // The function pointers in filter dangle from here on.
    if (!FreeLibrary(filter.module)) Fail("FreeLibrary", "the DLL does not unload");
    std::printf("%s: %zu imports, %d failure(s), code page %u\n", gFailures == 0 ? "PASS" : "FAIL",
                std::size(kImportCases), gFailures, GetACP());
    return gFailures == 0 ? 0 : 1;
}
