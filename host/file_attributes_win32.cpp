// A finished replacement moved over its target on Windows. ReplaceFile
// keeps the target's security descriptor, attributes and streams on the
// new content; a target that is not there yet is a plain move.
#include "host/file_attributes.h"

#include <windows.h>

namespace picf {

std::uint32_t MoveOverKeepingAttributes(const char* replacement, const char* target) {
    if (::ReplaceFileA(target, replacement, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) return 0;
    DWORD error = ::GetLastError();
    // No file to replace: the replacement becomes the target.
    if (error == ERROR_FILE_NOT_FOUND && ::GetFileAttributesA(target) == INVALID_FILE_ATTRIBUTES) {
        if (::MoveFileExA(replacement, target, MOVEFILE_WRITE_THROUGH)) return 0;
        return ::GetLastError();
    }
    // The old file is gone and the replacement kept its own name: finishing
    // the move is the only way to leave a file at the target.
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
        if (::MoveFileExA(replacement, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
        return ::GetLastError();
    }
    return error;
}

}  // namespace picf
