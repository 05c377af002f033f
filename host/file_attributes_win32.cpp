// A finished replacement moved over its target on Windows. The target's
// access control list and attributes are first given to the replacement,
// so that no one may read the new content who could not read the old; then
// ReplaceFile moves it over the target, keeping what else the system keeps
// of a replaced file (its streams, its creation time). A target that is not
// there yet is a plain move.
#include "host/file_attributes.h"

#include <windows.h>

#include <vector>

namespace picf {

namespace {

// The attributes a user's file carries that a new file may take over.
constexpr DWORD kCarriedAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

using GetFileSecurityCall = BOOL(WINAPI*)(LPCSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, DWORD, LPDWORD);
using SetFileSecurityCall = BOOL(WINAPI*)(LPCSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR);

// The security calls live in the system's ADVAPI32, which is looked up when
// a file is first replaced, so that the module's import table names only
// KERNEL32, USER32, GDI32 and the C runtime, as hosts have always seen it.
struct SecurityCalls {
    GetFileSecurityCall get = nullptr;
    SetFileSecurityCall set = nullptr;
};

SecurityCalls LookUpSecurityCalls() {
    SecurityCalls calls;
    HMODULE module = ::LoadLibraryA("advapi32.dll");
    if (module == nullptr) return calls;
    calls.get =
        reinterpret_cast<GetFileSecurityCall>(reinterpret_cast<void*>(::GetProcAddress(module, "GetFileSecurityA")));
    calls.set =
        reinterpret_cast<SetFileSecurityCall>(reinterpret_cast<void*>(::GetProcAddress(module, "SetFileSecurityA")));
    return calls;
}

// Gives `to` the access control list of `from`: 0, or the error.
DWORD CopyAccessList(const char* from, const char* to) {
    static const SecurityCalls calls = LookUpSecurityCalls();
    if (calls.get == nullptr || calls.set == nullptr) return ERROR_PROC_NOT_FOUND;
    DWORD needed = 0;
    calls.get(from, DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed == 0) return ::GetLastError();
    std::vector<BYTE> descriptor(needed);
    if (!calls.get(from, DACL_SECURITY_INFORMATION, descriptor.data(), needed, &needed)) return ::GetLastError();
    if (!calls.set(to, DACL_SECURITY_INFORMATION, descriptor.data())) return ::GetLastError();
    return 0;
}

}  // namespace

std::uint32_t MoveOverKeepingAttributes(const char* replacement, const char* target) {
    DWORD attributes = ::GetFileAttributesA(target);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD missing = ::GetLastError();
        if (missing != ERROR_FILE_NOT_FOUND && missing != ERROR_PATH_NOT_FOUND) return missing;
        // No file to replace: the replacement becomes the target.
        if (::MoveFileExA(replacement, target, MOVEFILE_WRITE_THROUGH)) return 0;
        return ::GetLastError();
    }
    DWORD error = CopyAccessList(target, replacement);
    if (error != 0) return error;
    if ((attributes & kCarriedAttributes) != 0 && !::SetFileAttributesA(replacement, attributes & kCarriedAttributes))
        return ::GetLastError();
    if (::ReplaceFileA(target, replacement, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) return 0;
    error = ::GetLastError();
    // The old file is gone and the replacement kept its own name: finishing
    // the move is the only way to leave a file at the target.
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
        if (::MoveFileExA(replacement, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
        return ::GetLastError();
    }
    return error;
}

}  // namespace picf
