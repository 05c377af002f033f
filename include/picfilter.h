/* picfilter: imports a PIC vector picture into a rich-text output file as
 * a binary Computer Graphics Metafile, or converts one from memory to
 * memory.
 *
 * A host calls ImportPICToCD once per picture. Failures of the filter's
 * own package (0x1D00) and of the workstation library (0x1E00) come back
 * with bit 15 set after their message was handed to the display hook. */
#ifndef PICFILTER_H
#define PICFILTER_H

#include <stdint.h>

#if defined(_WIN32)
#define PICFILTER_CALL __stdcall
#if defined(PICFILTER_BUILDING)
#define PICFILTER_API __declspec(dllexport)
#else
#define PICFILTER_API __declspec(dllimport)
#endif
#else
#define PICFILTER_CALL
#define PICFILTER_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint16_t PicStatus;

/* Status words.
 *
 * ImportPICToCD returns a 16-bit status word; 0 is success. Bits 8-13
 * name the package whose failure it is (PIC_PKG_MASK), bits 0-7 the
 * failure within that package (PIC_CODE_MASK).
 *
 * Bit 15 (PIC_STATUS_SHOWN) tells whether the user has already been told.
 * A failure of the filter's own package (PIC_PKG_PICFILTER) or of the
 * workstation library (PIC_PKG_WORKSTATION) comes back with bit 15 set:
 * its text was handed to the display hook, or would have been had one
 * been installed. A failure of the host package (PIC_PKG_HOST) comes back
 * with bit 15 clear: nothing was shown, and it is the host's to report. */
#define PIC_STATUS_OK 0x0000u    /* success */
#define PIC_STATUS_SHOWN 0x8000u /* bit 15: the failure's text was already shown */
#define PIC_PKG_MASK 0x3F00u     /* bits 8-13: the package */
#define PIC_CODE_MASK 0x00FFu    /* bits 0-7: the failure within the package */

/* The filter's own package. Each of its failures has a German text in the
 * string table of the message module (ids 7425-7429, the status with bit
 * 15 clear, in decimal), shown through the display hook. */
#define PIC_PKG_PICFILTER 0x1D00u
/* The font preferences configure no metafile font: no "font N NAME" line
 * in the preferences file. */
#define PIC_ERR_NO_FONTS 0x1D01u
/* No metafile colours configured. The message table holds its text; an
 * import does not return it. */
#define PIC_ERR_NO_COLOURS 0x1D02u
/* The metafile bits could not be loaded. The message table holds its
 * text; an import does not return it. */
#define PIC_ERR_METAFILE_BITS 0x1D03u
/* The picture is not a valid PIC file: it is empty or its 17-byte
 * signature differs, its data end before the end instruction or inside
 * one, a string runs past the 1024-byte chunk it starts in, a sub-picture
 * lies outside the data, or sub-pictures nest deeper than 16 levels or
 * run more than 4194304 instructions in one import. */
#define PIC_ERR_INVALID 0x1D04u
/* The PIC file's version is not supported. The message table holds its
 * text; an import does not return it. */
#define PIC_ERR_VERSION 0x1D05u

/* The workstation library's package: the font preferences. The message
 * table has no texts for it; the display hook is shown "#30:N", N the
 * code in decimal. */
#define PIC_PKG_WORKSTATION 0x1E00u
/* The font preferences file cannot be read: it is missing, is a
 * directory, has no read permission, or is a FIFO, device or socket
 * rather than a regular file. */
#define PIC_WS_PREFS_UNREADABLE 0x1E01u
/* A line of the font preferences file is neither a comment nor
 * "font N NAME" (N 0-19, NAME 1-31 bytes) nor "map F N" (F 0-1, N an
 * unsigned 32-bit number). */
#define PIC_WS_PREFS_MALFORMED 0x1E02u
/* The font preferences were asked for without the tables to fill; an
 * import does not return it. */
#define PIC_WS_BAD_ARGUMENT 0x1E03u
/* The font preferences file is larger than 1 MiB (1048576 bytes). It is
 * read whole or not at all. */
#define PIC_WS_PREFS_TOO_LARGE 0x1E04u

/* The host package: the file, memory and character-set services the
 * filter runs on. Nothing is shown for these; bit 15 is clear. */
#define PIC_PKG_HOST 0x0100u
/* The picture does not exist, or the output file of an append, or a
 * directory on the path of either. */
#define PIC_HOST_FILE_NOT_FOUND 0x0101u
/* A file may not be used as asked: no permission, a read-only file
 * system, a directory, a loop of symbolic links, an output without write
 * permission, the picture itself named as the output, or a directory or
 * read-only file where the temporary metafile "PIC2CGM.TMP" is made. */
#define PIC_HOST_ACCESS_DENIED 0x0102u
/* A read wanted bytes past the end of the file: the picture is shorter
 * than its own data say. */
#define PIC_HOST_READ_PAST_END 0x0103u
/* A write did not complete: the disk, a quota or the file size limit is
 * reached, or the output is not as long as what was written to it. A
 * created output is then left as it was, an appended one cut back to its
 * length before the import. */
#define PIC_HOST_WRITE_FAILED 0x0104u
/* Memory for the picture, its state or a host block could not be had. */
#define PIC_HOST_OUT_OF_MEMORY 0x0105u
/* A handle that names no open file, memory block or translation table; an
 * import does not return it. */
#define PIC_HOST_BAD_HANDLE 0x0106u
/* The metafile is larger than 65517 bytes and does not fit into one
 * record of the output file, however long the picture. */
#define PIC_HOST_METAFILE_TOO_LARGE 0x0107u
/* A file's position could not be set (Windows). */
#define PIC_HOST_SEEK_FAILED 0x0108u
/* Any other failure the operating system reports for a file, or a file
 * larger than a 32-bit byte count can hold. */
#define PIC_HOST_IO_ERROR 0x0109u
/* The host's table of open files, the process or the system has no room
 * for another open file. */
#define PIC_HOST_TOO_MANY_FILES 0x010Au
/* An argument the host services refuse, such as a null path. */
#define PIC_HOST_BAD_ARGUMENT 0x010Bu
/* No character-set translation is set up for the picture's text; an
 * import does not return it, the text is then written as it stands. */
#define PIC_HOST_NO_TRANSLATION 0x010Cu
/* A FIFO, device or socket given as the picture or the output. It is
 * refused at once, without waiting for a peer, and never opened for
 * writing, deleted or replaced. */
#define PIC_HOST_NOT_REGULAR_FILE 0x010Du
/* A file the filter creates anew found its name taken, and no free unique
 * name was found beside it either. */
#define PIC_HOST_FILE_EXISTS 0x010Eu
/* The caller's buffer cannot hold the metafile of PicFilterConvert; the
 * size it needs was stored. */
#define PIC_HOST_BUFFER_TOO_SMALL 0x010Fu

/* flags bit 0 */
#define PIC_IMPORT_APPEND 0u
#define PIC_IMPORT_CREATE 1u

/* Imports the PIC file picPath into the rich-text file outputPath.
 * flags bit 0 set creates the output file, clear appends to it.
 * messageModule is the module that holds the message texts
 * (PicFilterMessageModule()); reserved is ignored. */
PICFILTER_API PicStatus PICFILTER_CALL ImportPICToCD(const char* outputPath, uint32_t flags, const void* messageModule,
                                                     uint32_t reserved, const char* picPath);

/* The display hook shows a zero-terminated message text; arg is 0. */
typedef void(PICFILTER_CALL* PicDisplayHook)(const char* text, uint32_t arg);

/* Host settings. Each returns 0, or -1 for a value it refuses. */
PICFILTER_API const void* PICFILTER_CALL PicFilterMessageModule(void);
PICFILTER_API int PICFILTER_CALL PicFilterSetDisplayHook(PicDisplayHook hook);
/* Directory against which relative paths (and the temporary metafile
 * "PIC2CGM.TMP") are resolved; NULL or "" for the process's own. */
PICFILTER_API int PICFILTER_CALL PicFilterSetWorkingDirectory(const char* directory);
/* 0: text passes unchanged; 1: the picture's code page becomes UTF-8. */
PICFILTER_API int PICFILTER_CALL PicFilterSetTextEncoding(int encoding);
/* Code page of the picture's text: 437 or 850. */
PICFILTER_API int PICFILTER_CALL PicFilterSetCodePage(int codePage);
/* Font preferences file; NULL or "" for the built-in defaults. */
PICFILTER_API int PICFILTER_CALL PicFilterSetFontPreferences(const char* path);
/* Screen size in pixels and its resolution, where the platform has no
 * screen of its own to ask. */
PICFILTER_API int PICFILTER_CALL PicFilterSetScreen(int32_t width, int32_t height, int32_t dpi);

/* Conversions from memory to memory.
 *
 * These make the metafile that ImportPICToCD would embed for the same
 * picture and settings, byte for byte, with the same status, without a
 * file system, a temporary file or the host settings above: everything a
 * conversion uses is given on the call. They share nothing between calls,
 * so any number may run at once on any threads. */

/* The settings of one conversion. Zero-filled apart from `size`, it asks
 * for the defaults: text unchanged, code page 437, the built-in fonts. */
typedef struct PicFilterSettings {
    uint32_t size;        /* sizeof(PicFilterSettings) */
    int32_t textEncoding; /* 0: text passes unchanged; 1: to UTF-8 */
    int32_t codePage;     /* of the picture's text: 437 or 850; 0 for 437 */
    /* The whole text of a font preferences file (at most 1 MiB), or NULL
     * for the built-in defaults. */
    const char* fontPreferences;
    uint32_t fontPreferencesLength;
} PicFilterSettings;

/* 1 when the `size` bytes at `data` start with the 17-byte PIC signature,
 * 0 otherwise. It reads at most 17 bytes. */
PICFILTER_API int PICFILTER_CALL PicFilterProbe(const void* data, uint32_t size);

/* The room in which any metafile of PicFilterConvert fits: the 65,517
 * bytes a metafile record can announce, and one byte more. */
#define PIC_METAFILE_BUFFER_SIZE 65518u

/* Converts the `picSize` bytes of PIC picture at `pic` into its metafile,
 * written to `metafile` (room for `capacity` bytes); `*metafileSize`
 * receives its length. settings NULL: the defaults. On a failure nothing
 * is written to `metafile` and `*metafileSize` is 0, except for
 * PIC_HOST_BUFFER_TOO_SMALL, where it is the size needed; a buffer of
 * PIC_METAFILE_BUFFER_SIZE bytes has room for any metafile. The status is
 * as ImportPICToCD reports it (bit 15 set on a failure whose text it
 * would show); `message` (room for `messageCapacity` bytes, may be NULL)
 * receives that text, zero-terminated, or "" when there is none. Invalid
 * settings or pointers give PIC_HOST_BAD_ARGUMENT. */
PICFILTER_API PicStatus PICFILTER_CALL PicFilterConvert(const void* pic, uint32_t picSize,
                                                        const PicFilterSettings* settings, void* metafile,
                                                        uint32_t capacity, uint32_t* metafileSize, char* message,
                                                        uint32_t messageCapacity);

/* As PicFilterConvert, into a buffer the library allocates: `*metafile`
 * receives it (NULL on a failure), to be released with PicFilterFree. */
PICFILTER_API PicStatus PICFILTER_CALL PicFilterConvertAlloc(const void* pic, uint32_t picSize,
                                                             const PicFilterSettings* settings, void** metafile,
                                                             uint32_t* metafileSize, char* message,
                                                             uint32_t messageCapacity);

/* Releases a metafile of PicFilterConvertAlloc; NULL is ignored. */
PICFILTER_API void PICFILTER_CALL PicFilterFree(void* metafile);

#ifdef __cplusplus
}
#endif

#endif /* PICFILTER_H */
