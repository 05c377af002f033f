/* A host written in C, linked against the shared library the way an
 * embedding program links it: imports a small picture into a new
 * rich-text file, appends a second one, and checks that a picture with a
 * bad signature is reported through the display hook.
 *
 * Usage: c_host DIRECTORY   (absolute path of an existing directory it may
 * write in; it is also the host's working directory for the imports) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "picfilter.h"

static int failures = 0;

#define CHECK(cond, ...)                                            \
    do {                                                            \
        if (!(cond)) {                                              \
            fprintf(stderr, "c_host: %s:%d: ", __FILE__, __LINE__); \
            fprintf(stderr, __VA_ARGS__);                           \
            fputc('\n', stderr);                                    \
            ++failures;                                             \
        }                                                           \
    } while (0)

static char shown[8][256];
static int shownCount = 0;

static void PICFILTER_CALL RecordMessage(const char* text, uint32_t arg) {
    if (shownCount < 8) {
        strncpy(shown[shownCount], text, sizeof shown[0] - 1);
        shown[shownCount][sizeof shown[0] - 1] = '\0';
    }
    ++shownCount;
    (void)arg;
}

static const unsigned char kSignature[17] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44,
                                             0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x09, 0x06};

static int WriteBytes(const char* path, const unsigned char* a, size_t na, const unsigned char* b, size_t nb) {
    FILE* f = fopen(path, "wb");
    if (f == NULL) return 0;
    int ok = fwrite(a, 1, na, f) == na && fwrite(b, 1, nb, f) == nb;
    return fclose(f) == 0 && ok;
}

/* Reads up to capacity bytes; returns the count or -1. */
static long ReadBytes(const char* path, unsigned char* out, size_t capacity) {
    FILE* f = fopen(path, "rb");
    if (f == NULL) return -1;
    size_t n = fread(out, 1, capacity, f);
    fclose(f);
    return (long)n;
}

static unsigned long Le32(const unsigned char* p) {
    return (unsigned long)p[0] | ((unsigned long)p[1] << 8) | ((unsigned long)p[2] << 16) | ((unsigned long)p[3] << 24);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: c_host DIRECTORY\n");
        return 2;
    }
    char pic[1024], bad[1024], out[1024], temp[1024];
    snprintf(pic, sizeof pic, "%s/line.pic", argv[1]);
    snprintf(bad, sizeof bad, "%s/bad.pic", argv[1]);
    snprintf(out, sizeof out, "%s/out.rt", argv[1]);
    snprintf(temp, sizeof temp, "%s/PIC2CGM.TMP", argv[1]);
    remove(out);

    /* Line to (100, 200), then the end instruction: digits 2 0064 00C8 6. */
    const unsigned char line[] = {0x20, 0x06, 0x40, 0x0C, 0x86};
    CHECK(WriteBytes(pic, kSignature, sizeof kSignature, line, sizeof line), "cannot write %s", pic);
    unsigned char badSignature[17];
    memcpy(badSignature, kSignature, sizeof badSignature);
    badSignature[16] = 0x07;
    CHECK(WriteBytes(bad, badSignature, sizeof badSignature, line, sizeof line), "cannot write %s", bad);

    const void* module = PicFilterMessageModule();
    CHECK(module != NULL, "no message module");
    CHECK(PicFilterSetWorkingDirectory(argv[1]) == 0, "working directory refused");
    CHECK(PicFilterSetDisplayHook(RecordMessage) == 0, "display hook refused");
    CHECK(PicFilterSetScreen(1024, 768, 96) == 0, "screen refused");
    CHECK(PicFilterSetScreen(0, 768, 96) == -1, "a screen without width was accepted");

    PicStatus status = ImportPICToCD(out, PIC_IMPORT_CREATE, module, 0, pic);
    CHECK(status == PIC_STATUS_OK, "create: status 0x%04X", (unsigned)status);
    unsigned char bytes[4096];
    long n = ReadBytes(out, bytes, sizeof bytes);
    CHECK(n > 20, "create: output holds %ld bytes", n);
    if (n > 20) {
        CHECK(bytes[0] == 0x01 && bytes[1] == 0x00 && bytes[2] == 0x93 && bytes[3] == 0xFF,
              "create: starts %02X %02X %02X %02X", bytes[0], bytes[1], bytes[2], bytes[3]);
        CHECK(Le32(bytes + 4) == (unsigned long)(n - 2), "create: length %lu for %ld bytes", Le32(bytes + 4), n);
        /* displayWidth and displayHeight of a 1024 x 768 screen at 96 dpi */
        CHECK(bytes[16] + 256 * bytes[17] == 20320 && bytes[18] + 256 * bytes[19] == 15240,
              "create: display size %d x %d", bytes[16] + 256 * bytes[17], bytes[18] + 256 * bytes[19]);
    }
    CHECK(ReadBytes(temp, bytes, 1) < 0, "the temporary metafile was left behind");

    /* flags 2: bit 0 clear appends */
    status = ImportPICToCD(out, 2u, module, 0xDEADBEEFu, pic);
    CHECK(status == PIC_STATUS_OK, "append: status 0x%04X", (unsigned)status);
    long appended = ReadBytes(out, bytes, sizeof bytes);
    CHECK(appended == 2 + 2 * (n - 2), "append: %ld bytes after %ld", appended, n);
    if (appended == 2 + 2 * (n - 2)) {
        CHECK(bytes[n] == 0x93 && bytes[n + 1] == 0xFF, "append: no record at offset %ld", n);
    }
    CHECK(shownCount == 0, "%d messages shown for two good imports", shownCount);

    status = ImportPICToCD(out, PIC_IMPORT_APPEND, module, 0, bad);
    CHECK(status == (PIC_ERR_INVALID | PIC_STATUS_SHOWN), "bad signature: status 0x%04X", (unsigned)status);
    CHECK(shownCount == 1, "bad signature: %d messages shown", shownCount);
    CHECK(shownCount < 1 || strcmp(shown[0], "PIC-Datei ung\xC3\xBCltig") == 0, "bad signature: shown \"%s\"",
          shown[0]);
    CHECK(ReadBytes(out, bytes, sizeof bytes) == appended, "bad signature changed the output");

    /* a module without the text: the numbered fallback */
    status = ImportPICToCD(out, PIC_IMPORT_APPEND, NULL, 0, bad);
    CHECK(status == (PIC_ERR_INVALID | PIC_STATUS_SHOWN), "no texts: status 0x%04X", (unsigned)status);
    CHECK(shownCount == 2 && strcmp(shown[1], "#29:4") == 0, "no texts: shown \"%s\"", shownCount > 1 ? shown[1] : "");

    /* no display hook: still reported as shown */
    PicFilterSetDisplayHook(NULL);
    status = ImportPICToCD(out, PIC_IMPORT_APPEND, module, 0, bad);
    CHECK(status == (PIC_ERR_INVALID | PIC_STATUS_SHOWN), "no hook: status 0x%04X", (unsigned)status);
    CHECK(shownCount == 2, "no hook: a message reached the removed hook");

    /* a missing picture: the open's status, unchanged and unshown */
    char missing[1100];
    snprintf(missing, sizeof missing, "%s/missing.pic", argv[1]);
    status = ImportPICToCD(out, PIC_IMPORT_APPEND, module, 0, missing);
    CHECK(status == PIC_HOST_FILE_NOT_FOUND, "missing picture: status 0x%04X", (unsigned)status);

    remove(pic);
    remove(bad);
    remove(out);
    if (failures != 0) {
        fprintf(stderr, "c_host: %d checks failed\n", failures);
        return 1;
    }
    printf("c_host: all checks passed\n");
    return 0;
}
