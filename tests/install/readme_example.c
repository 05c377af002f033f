/* The library page's example of a conversion from memory (docs/library.md),
 * built as it stands there and run over a sample picture: its metafile must be the one
 * ImportPICToCD embeds for the same picture and settings.
 *
 *   readme_example PICTURE WORK-DIRECTORY */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "readme_snippet.c"

static unsigned char* read_all(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (f == NULL) return NULL;
    unsigned char* bytes = malloc(1u << 20);
    *size = bytes != NULL ? fread(bytes, 1, 1u << 20, f) : 0;
    fclose(f);
    return bytes;
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    char converted[4096], imported[4096];
    snprintf(converted, sizeof converted, "%s/converted.cgm", argv[2]);
    snprintf(imported, sizeof imported, "%s/imported.rt", argv[2]);
    size_t picSize = 0;
    unsigned char* pic = read_all(argv[1], &picSize);
    if (pic == NULL) return fprintf(stderr, "cannot read %s\n", argv[1]), 1;

    FILE* out = fopen(converted, "wb");
    if (out == NULL || convert(pic, (uint32_t)picSize, out) != 0) return fprintf(stderr, "convert failed\n"), 1;
    fclose(out);

    PicFilterSetTextEncoding(1);
    PicFilterSetCodePage(850);
    remove(imported);
    PicStatus status = ImportPICToCD(imported, PIC_IMPORT_CREATE, PicFilterMessageModule(), 0, argv[1]);
    if (status != PIC_STATUS_OK) return fprintf(stderr, "import failed: 0x%04X\n", status), 1;

    size_t metafileSize = 0, fileSize = 0;
    unsigned char* metafile = read_all(converted, &metafileSize);
    unsigned char* file = read_all(imported, &fileSize);
    /* The leading word, the 18-byte record, then the metafile. */
    if (metafile == NULL || file == NULL || fileSize != 20 + metafileSize ||
        memcmp(file + 20, metafile, metafileSize) != 0) {
        fprintf(stderr, "the documented conversion differs from the import (%zu and %zu bytes)\n", metafileSize,
                fileSize);
        return 1;
    }
    printf("the documented conversion gives the imported metafile (%zu bytes)\n", metafileSize);
    free(pic);
    free(metafile);
    free(file);
    return 0;
}
