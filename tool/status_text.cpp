#include "tool/status_text.h"

#include <cstdio>

#include "entry/import.h"
#include "resources/string_table.h"

namespace pic2cgm {

using picf::Status;

Status AsReported(Status status) {
    status = picf::WithoutShown(status);
    return picf::IsShownStatus(status) ? picf::WithShown(status) : status;
}

std::string StatusMessage(Status status) {
    status = picf::WithoutShown(status);
    if (picf::IsShownStatus(status)) {
        char text[256];
        picf::FilterStatusText(status, text);
        return text;
    }
    switch (status) {
        case PIC_HOST_FILE_NOT_FOUND: return "file not found";
        case PIC_HOST_ACCESS_DENIED: return "access denied";
        case PIC_HOST_READ_PAST_END: return "read past the end of the file";
        case PIC_HOST_WRITE_FAILED: return "write failed";
        case PIC_HOST_OUT_OF_MEMORY: return "out of memory";
        case PIC_HOST_BAD_HANDLE: return "bad file handle";
        case PIC_HOST_METAFILE_TOO_LARGE: return "metafile too large for one record";
        case PIC_HOST_SEEK_FAILED: return "seek failed";
        case PIC_HOST_IO_ERROR: return "input/output error";
        case PIC_HOST_TOO_MANY_FILES: return "too many open files";
        case PIC_HOST_BAD_ARGUMENT: return "bad argument";
        case PIC_HOST_NO_TRANSLATION: return "no character-set translation";
        case PIC_HOST_NOT_REGULAR_FILE: return "not a regular file";
        case PIC_HOST_FILE_EXISTS: return "file exists";
        case PIC_HOST_BUFFER_TOO_SMALL: return "buffer too small";
        default: return std::string();
    }
}

std::string StatusHex(Status status) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(status));
    return text;
}

}  // namespace pic2cgm
