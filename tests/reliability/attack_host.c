/* A host linked against the shared library, driven by attacks.sh: it
 * imports pictures the way an embedding program does, once, many times in
 * a row, or from several threads at once, and says what each import
 * returned.
 *
 * Usage:
 *   attack_host [--workdir DIR] [--font-prefs FILE] [--rounds N]
 *               [--expect FILE] (create | append) OUTPUT PICTURE
 *       One import (N with --rounds). Prints "status 0xXXXX" of the first
 *       import that failed, or of the last one. With --expect, OUTPUT must
 *       hold exactly the bytes of FILE after every import.
 *   attack_host --threads N [--rounds R] --workdir DIR PICTURE...
 *       Imports each picture alone into a fresh DIR/alone-T.rt (thread T
 *       takes picture T modulo their count), then runs N threads at once,
 *       thread T creating DIR/thread-T.rt from its picture R times; every
 *       import must return 0 with the bytes the picture gave alone.
 *
 * Exit status: 0 every import returned 0 (and matched), 1 otherwise,
 * 2 usage or a file this program could not read. */
#define _POSIX_C_SOURCE 200809L

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "picfilter.h"

static void PICFILTER_CALL ShowMessage(const char* text, uint32_t arg) {
    fprintf(stderr, "attack_host: shown: %s\n", text);
    (void)arg;
}

typedef struct {
    unsigned char* data;
    size_t size;
} Bytes;

/* Reads the whole file; 0 when it cannot be opened or read. */
static int ReadWhole(const char* path, Bytes* out) {
    out->data = NULL;
    out->size = 0;
    FILE* f = fopen(path, "rb");
    if (f == NULL) return 0;
    size_t capacity = 0;
    int ok = 1;
    for (;;) {
        if (out->size == capacity) {
            size_t grown = capacity == 0 ? 65536 : 2 * capacity;
            unsigned char* data = realloc(out->data, grown);
            if (data == NULL) {
                ok = 0;
                break;
            }
            out->data = data;
            capacity = grown;
        }
        size_t n = fread(out->data + out->size, 1, capacity - out->size, f);
        out->size += n;
        if (n == 0) {
            ok = !ferror(f);
            break;
        }
    }
    fclose(f);
    if (!ok) {
        free(out->data);
        out->data = NULL;
        out->size = 0;
    }
    return ok;
}

static int SameBytes(const Bytes* a, const Bytes* b) {
    return a->size == b->size && (a->size == 0 || memcmp(a->data, b->data, a->size) == 0);
}

/* Creates `output` from `picture` and reads it back into `got`; the status,
 * or 0xFFFF when the output cannot be read after a successful import. */
static unsigned ImportAndRead(const char* output, const char* picture, Bytes* got) {
    got->data = NULL;
    got->size = 0;
    remove(output);
    PicStatus status = ImportPICToCD(output, PIC_IMPORT_CREATE, PicFilterMessageModule(), 0, picture);
    if (status != PIC_STATUS_OK) return status;
    return ReadWhole(output, got) ? 0u : 0xFFFFu;
}

typedef struct {
    char picture[1024];
    char output[1100];
    Bytes expected;
    int rounds;
    int failed; /* imports with a non-zero status */
    int wrong;  /* imports whose output was not the picture's own */
    unsigned firstStatus;
} ThreadWork;

static void* RunThread(void* arg) {
    ThreadWork* work = arg;
    for (int round = 0; round < work->rounds; ++round) {
        Bytes got;
        unsigned status = ImportAndRead(work->output, work->picture, &got);
        if (status != 0) {
            if (work->failed++ == 0) work->firstStatus = status;
        } else if (!SameBytes(&got, &work->expected)) {
            ++work->wrong;
        }
        free(got.data);
    }
    return NULL;
}

static int RunThreads(int threads, int rounds, const char* dir, char** pictures, int pictureCount) {
    ThreadWork* work = calloc((size_t)threads, sizeof *work);
    pthread_t* ids = calloc((size_t)threads, sizeof *ids);
    if (work == NULL || ids == NULL) return 2;
    int result = 0;
    for (int t = 0; t < threads; ++t) {
        snprintf(work[t].picture, sizeof work[t].picture, "%s", pictures[t % pictureCount]);
        snprintf(work[t].output, sizeof work[t].output, "%s/alone-%d.rt", dir, t);
        work[t].rounds = rounds;
        unsigned status = ImportAndRead(work[t].output, work[t].picture, &work[t].expected);
        if (status != 0 || work[t].expected.size == 0) {
            printf("alone %d (%s): status 0x%04X\n", t, work[t].picture, status);
            result = 1;
        }
        snprintf(work[t].output, sizeof work[t].output, "%s/thread-%d.rt", dir, t);
    }
    if (result != 0) return result;
    int started = 0;
    for (; started < threads; ++started) {
        if (pthread_create(&ids[started], NULL, RunThread, &work[started]) != 0) {
            printf("thread %d could not be started\n", started);
            result = 2;
            break;
        }
    }
    for (int t = 0; t < started; ++t) pthread_join(ids[t], NULL);
    for (int t = 0; t < started; ++t) {
        if (work[t].failed != 0 || work[t].wrong != 0) {
            printf("thread %d: %d of %d imports failed (first status 0x%04X), %d gave other bytes than alone\n", t,
                   work[t].failed, rounds, work[t].firstStatus, work[t].wrong);
            if (result == 0) result = 1;
        }
        free(work[t].expected.data);
    }
    if (result == 0) printf("threads %d x %d imports: each as alone\n", threads, rounds);
    free(work);
    free(ids);
    return result;
}

static int Usage(void) {
    fprintf(stderr,
            "usage: attack_host [--workdir DIR] [--font-prefs FILE] [--rounds N] [--expect FILE]"
            " (create|append) OUTPUT PICTURE\n"
            "       attack_host --threads N [--rounds R] --workdir DIR PICTURE...\n");
    return 2;
}

int main(int argc, char** argv) {
    const char* workdir = NULL;
    const char* fontPrefs = NULL;
    const char* expectPath = NULL;
    int rounds = 1;
    int threads = 0;
    int i = 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
        if (i + 1 >= argc) return Usage();
        if (strcmp(argv[i], "--workdir") == 0) {
            workdir = argv[++i];
        } else if (strcmp(argv[i], "--font-prefs") == 0) {
            fontPrefs = argv[++i];
        } else if (strcmp(argv[i], "--expect") == 0) {
            expectPath = argv[++i];
        } else if (strcmp(argv[i], "--rounds") == 0) {
            rounds = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--threads") == 0) {
            threads = atoi(argv[++i]);
        } else {
            return Usage();
        }
    }
    if (rounds < 1) return Usage();
    PicFilterSetDisplayHook(ShowMessage);
    if (workdir != NULL && PicFilterSetWorkingDirectory(workdir) != 0) {
        fprintf(stderr, "attack_host: working directory %s refused\n", workdir);
        return 2;
    }
    if (fontPrefs != NULL && PicFilterSetFontPreferences(fontPrefs) != 0) {
        /* A refused file is reported as a status, as an import's would be. */
        printf("font preferences refused\n");
        return 1;
    }

    if (threads > 0) {
        if (workdir == NULL || i >= argc) return Usage();
        return RunThreads(threads, rounds, workdir, argv + i, argc - i);
    }

    if (argc - i != 3) return Usage();
    uint32_t flags;
    if (strcmp(argv[i], "create") == 0) {
        flags = PIC_IMPORT_CREATE;
    } else if (strcmp(argv[i], "append") == 0) {
        flags = PIC_IMPORT_APPEND;
    } else {
        return Usage();
    }
    const char* output = argv[i + 1];
    const char* picture = argv[i + 2];
    Bytes expected = {NULL, 0};
    if (expectPath != NULL && !ReadWhole(expectPath, &expected)) {
        fprintf(stderr, "attack_host: cannot read %s\n", expectPath);
        return 2;
    }
    /* With a working directory, a relative OUTPUT is resolved there by
     * the filter; the comparison reads it from the same place. */
    char outputPath[2048];
    if (workdir != NULL && output[0] != '/') {
        snprintf(outputPath, sizeof outputPath, "%s/%s", workdir, output);
    } else {
        snprintf(outputPath, sizeof outputPath, "%s", output);
    }

    unsigned reported = 0;
    int failed = 0;
    int wrong = 0;
    for (int round = 0; round < rounds; ++round) {
        PicStatus status = ImportPICToCD(output, flags, PicFilterMessageModule(), 0, picture);
        if (status != PIC_STATUS_OK) {
            if (failed++ == 0) reported = status;
            continue;
        }
        if (failed == 0) reported = status;
        if (expectPath != NULL) {
            Bytes got;
            if (!ReadWhole(outputPath, &got) || !SameBytes(&got, &expected)) ++wrong;
            free(got.data);
        }
    }
    free(expected.data);
    printf("status 0x%04X\n", reported);
    if (rounds > 1 || expectPath != NULL) {
        printf("%d of %d imports failed, %d outputs were not the expected bytes\n", failed, rounds, wrong);
    }
    return failed == 0 && wrong == 0 ? 0 : 1;
}
