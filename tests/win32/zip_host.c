/* A host built against the Windows zip alone, its header and its import
 * library: converts a picture from memory into its exact metafile, and
 * imports it into a new rich-text file, through the zip's DLL.
 *
 * Usage: zip_host PICTURE METAFILE RICH-TEXT-FILE */
#include <stdio.h>
#include <stdlib.h>

#include "picfilter.h"

/* Reads the whole of `path` into a buffer of the C library's; NULL when it
 * cannot. */
static unsigned char* ReadWhole(const char* path, uint32_t* size) {
    FILE* in = fopen(path, "rb");
    if (in == NULL) return NULL;
    unsigned char* bytes = malloc(1 << 20);
    size_t n = bytes != NULL ? fread(bytes, 1, 1 << 20, in) : 0;
    fclose(in);
    *size = (uint32_t)n;
    return bytes;
}

int main(int argc, char** argv) {
    if (argc != 4) return fprintf(stderr, "usage: zip_host PICTURE METAFILE RICH-TEXT-FILE\n"), 2;
    uint32_t size = 0;
    unsigned char* pic = ReadWhole(argv[1], &size);
    if (pic == NULL) return fprintf(stderr, "zip_host: cannot read %s\n", argv[1]), 1;

    void* metafile = NULL;
    uint32_t metafileSize = 0;
    char message[256];
    PicStatus status = PicFilterConvertAlloc(pic, size, NULL, &metafile, &metafileSize, message, sizeof message);
    free(pic);
    if (status != PIC_STATUS_OK) return fprintf(stderr, "zip_host: convert: 0x%04X %s\n", status, message), 1;
    FILE* out = fopen(argv[2], "wb");
    int written = out != NULL && fwrite(metafile, 1, metafileSize, out) == metafileSize;
    if (out != NULL && fclose(out) != 0) written = 0;
    PicFilterFree(metafile);
    if (!written) return fprintf(stderr, "zip_host: cannot write %s\n", argv[2]), 1;

    status = ImportPICToCD(argv[3], PIC_IMPORT_CREATE, PicFilterMessageModule(), 0, argv[1]);
    if (status != PIC_STATUS_OK) return fprintf(stderr, "zip_host: import: 0x%04X\n", status), 1;
    return 0;
}
