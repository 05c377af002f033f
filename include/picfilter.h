/* picfilter: imports a PIC vector picture into a rich-text output file as
 * a binary Computer Graphics Metafile.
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

/* Status words. */
#define PIC_STATUS_OK 0x0000u
#define PIC_STATUS_SHOWN 0x8000u          /* the message was already shown */
#define PIC_PKG_MASK 0x3F00u
#define PIC_PKG_PICFILTER 0x1D00u
#define PIC_PKG_WORKSTATION 0x1E00u
#define PIC_PKG_HOST 0x0100u
#define PIC_ERR_NO_FONTS 0x1D01u          /* no metafile fonts configured */
#define PIC_ERR_INVALID 0x1D04u           /* the PIC file is invalid */
#define PIC_HOST_FILE_NOT_FOUND 0x0101u
#define PIC_HOST_ACCESS_DENIED 0x0102u
#define PIC_HOST_READ_PAST_END 0x0103u
#define PIC_HOST_WRITE_FAILED 0x0104u
#define PIC_HOST_OUT_OF_MEMORY 0x0105u
#define PIC_HOST_METAFILE_TOO_LARGE 0x0107u /* too large for one record */
#define PIC_HOST_NOT_REGULAR_FILE 0x010Du   /* a FIFO, device or socket given as a file */
#define PIC_HOST_FILE_EXISTS 0x010Eu        /* a file the filter creates anew exists */
#define PIC_WS_PREFS_TOO_LARGE 0x1E04u      /* font preferences file over 1 MiB */

/* flags bit 0 */
#define PIC_IMPORT_APPEND 0u
#define PIC_IMPORT_CREATE 1u

/* Imports the PIC file picPath into the rich-text file outputPath.
 * flags bit 0 set creates the output file, clear appends to it.
 * messageModule is the module that holds the message texts
 * (PicFilterMessageModule()); reserved is ignored. */
PICFILTER_API PicStatus PICFILTER_CALL ImportPICToCD(const char* outputPath, uint32_t flags,
                                                     const void* messageModule, uint32_t reserved,
                                                     const char* picPath);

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

#ifdef __cplusplus
}
#endif

#endif /* PICFILTER_H */
