// A host compiled against picfilter.h and linked with the import library:
// the header's declarations (dllimport, __stdcall) must reach the DLL's
// undecorated exports, the import and the conversions from memory alike,
// and call them with the right convention.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "picfilter.h"
#include "testkit/pic_builder.h"

namespace {

// The number of hook calls so far and the text of the latest one. The count is not reset, so later
// checks compare it with an expected running total.
int gShown = 0;
std::string gText;

void PICFILTER_CALL Show(const char* text, uint32_t) {
    ++gShown;
    gText = text != nullptr ? text : "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("usage: %s WORK-DIRECTORY\n", argc > 0 ? argv[0] : "win32_link_test");
        return 2;
    }
    int failures = 0;
    // Reports a failed check and carries on, so one run can list several. The loops below break
    // after their first failure to avoid a thousand equal lines.
    auto check = [&](bool ok, const char* what) {
        if (!ok) {
            std::printf("FAIL %s\n", what);
            ++failures;
        }
    };
    const std::string dir = argv[1];
    CreateDirectoryA(dir.c_str(), nullptr);

    // The import library has the DLL loaded at process start, so GetModuleHandleA can find it
    // without a LoadLibrary call.
    const void* module = PicFilterMessageModule();
    check(module == GetModuleHandleA("picfilter.dll"), "PicFilterMessageModule is the DLL's module handle");
    check(PicFilterSetDisplayHook(Show) == 0, "the hook is taken");
    // The imports below pass bare file names, which resolve against this directory.
    check(PicFilterSetWorkingDirectory(dir.c_str()) == 0, "the working directory is taken");

    // Many calls in a row: a convention mismatch would unbalance the stack.
    for (int i = 0; i < 1000; ++i) {
        if (ImportPICToCD("out.rtf", PIC_IMPORT_CREATE, module, 0, "missing.pic") != PIC_HOST_FILE_NOT_FOUND) {
            check(false, "a missing picture gives the host's not-found status");
            break;
        }
    }
    check(gShown == 0, "a missing picture shows nothing");

    // Nine bytes are given and the other eight are zero, so the picture is 17 bytes long.
    const unsigned char bad[17] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x45};
    HANDLE h = CreateFileA((dir + "\\bad.pic").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    WriteFile(h, bad, sizeof bad, &done, nullptr);
    // The file was opened with share mode 0, so the handle must be closed before the import can
    // open it.
    CloseHandle(h);
    check(ImportPICToCD("out.rtf", PIC_IMPORT_CREATE, module, 0, "bad.pic") == (PIC_STATUS_SHOWN | PIC_ERR_INVALID),
          "a bad signature gives 0x9D04");
    // rfind at position 0 is a prefix test. It stops before the umlaut, whose byte depends on the
    // code page.
    check(gShown == 1 && gText.rfind("PIC-Datei ung", 0) == 0, "the invalid-file text is shown once");

    // The conversions from memory: their decorated names reach the plain
    // exports, and many calls in a row keep the stack balanced.
    const std::vector<std::uint8_t> minimal = picf::testing::PicBuilder().End().File();
    const auto minimalSize = static_cast<uint32_t>(minimal.size());
    check(PicFilterProbe(minimal.data(), minimalSize) == 1 && PicFilterProbe(bad, sizeof bad) == 0,
          "PicFilterProbe tells the picture from the bad signature");
    uint32_t needed = 0;
    // First of two calls: a null buffer of size 0 fails but reports the size, which the second
    // call then supplies exactly.
    check(PicFilterConvert(minimal.data(), minimalSize, nullptr, nullptr, 0, &needed, nullptr, 0) ==
                  PIC_HOST_BUFFER_TOO_SMALL &&
              needed > 0,
          "no buffer gives the size needed");
    std::vector<std::uint8_t> metafile(needed);
    uint32_t size = 0;
    check(PicFilterConvert(minimal.data(), minimalSize, nullptr, metafile.data(), needed, &size, nullptr, 0) ==
                  PIC_STATUS_OK &&
              size == needed,
          "a buffer of that size takes the metafile");
    for (int i = 0; i < 1000; ++i) {
        // Both results are reset in each round so that values from the round before cannot pass
        // the check.
        void* copy = nullptr;
        size = 0;
        const PicStatus status = PicFilterConvertAlloc(minimal.data(), minimalSize, nullptr, &copy, &size, nullptr, 0);
        // The size is compared before memcmp so that it reads no further than metafile reaches,
        // and the comparison must come before the block is freed.
        const bool same = status == PIC_STATUS_OK && copy != nullptr && size == needed &&
                          std::memcmp(copy, metafile.data(), size) == 0;
        // The DLL allocated the block, so it goes back through the DLL's own function rather than
        // this program's heap.
        PicFilterFree(copy);
        if (!same) {
            check(false, "PicFilterConvertAlloc gives the same metafile every time");
            break;
        }
    }
    const int shownBefore = gShown;
    // The text and the size of 1 are deliberately wrong, so the check passes only if the failed
    // call overwrites both.
    char message[256] = "junk";
    size = 1;
    // gText still holds the message from the import of the same bytes, so that import must have
    // run first.
    check(PicFilterConvert(bad, sizeof bad, nullptr, metafile.data(), needed, &size, message, sizeof message) ==
                  (PIC_STATUS_SHOWN | PIC_ERR_INVALID) &&
              size == 0 && gText == message,
          "a bad signature converts to 0x9D04 with the text the import showed");
    check(gShown == shownBefore, "a conversion shows nothing");

    check(PicFilterSetTextEncoding(2) == -1 && PicFilterSetCodePage(1252) == -1, "refused settings say so");
    PicFilterSetWorkingDirectory(nullptr);
    PicFilterSetDisplayHook(nullptr);
    std::printf("%s: %d failure(s)\n", failures == 0 ? "PASS" : "FAIL", failures);
    return failures == 0 ? 0 : 1;
}
