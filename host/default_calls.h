// The plain host functions on the module's default context, for the tests
// and tools that drive the default host directly. The filter itself never
// uses them: it calls its host through the context it was given.
#pragma once

#include "host/host.h"

namespace picf {

inline Status HostFileOpenRead(const char* path, HostFile* out) {
    return HostFileOpenRead(DefaultHostContext(), path, out);
}
inline Status HostFileOpen(const char* path, HostFile* out) { return HostFileOpen(DefaultHostContext(), path, out); }
inline Status HostFileCreate(const char* path, std::uint16_t mode, HostFile* out) {
    return HostFileCreate(DefaultHostContext(), path, mode, out);
}
inline Status HostFileCreateUnique(const char* path, char* used, std::uint32_t capacity, HostFile* out) {
    return HostFileCreateUnique(DefaultHostContext(), path, used, capacity, out);
}
inline Status HostFileReplace(const char* path, HostFile* out) {
    return HostFileReplace(DefaultHostContext(), path, out);
}
inline Status HostFileCommit(HostFile file) { return HostFileCommit(DefaultHostContext(), file); }
inline Status HostFileClose(HostFile file) { return HostFileClose(DefaultHostContext(), file); }
inline Status HostFileDelete(const char* path) { return HostFileDelete(DefaultHostContext(), path); }
inline Status HostFileSeek(HostFile file, std::uint32_t offset) {
    return HostFileSeek(DefaultHostContext(), file, offset);
}
inline Status HostFileSize(HostFile file, std::uint32_t* size) {
    return HostFileSize(DefaultHostContext(), file, size);
}
inline Status HostFileRead(HostFile file, void* buffer, std::uint32_t count) {
    return HostFileRead(DefaultHostContext(), file, buffer, count);
}
inline Status HostFileWrite(HostFile file, const void* buffer, std::uint32_t count) {
    return HostFileWrite(DefaultHostContext(), file, buffer, count);
}
inline Status HostFileTruncate(HostFile file, std::uint32_t length) {
    return HostFileTruncate(DefaultHostContext(), file, length);
}
inline Status HostStructWrite(HostFile file, std::uint16_t type, const void* record, std::uint16_t count) {
    return HostStructWrite(DefaultHostContext(), file, type, record, count);
}
inline Status HostMemAlloc(std::uint16_t tag, std::uint32_t size, HostBlock* out) {
    return HostMemAlloc(DefaultHostContext(), tag, size, out);
}
inline void* HostMemLock(HostBlock block) { return HostMemLock(DefaultHostContext(), block); }
inline Status HostMemUnlock(HostBlock block) { return HostMemUnlock(DefaultHostContext(), block); }
inline Status HostMemFree(HostBlock block) { return HostMemFree(DefaultHostContext(), block); }
inline std::uint16_t HostMessageLookup(const void* module, Status id, char* buffer, std::uint16_t limit) {
    return HostMessageLookup(DefaultHostContext(), module, id, buffer, limit);
}
inline DisplayHook HostHookLookup(std::uint16_t hook) { return HostHookLookup(DefaultHostContext(), hook); }
inline Status HostTableRequest(std::uint16_t selector, HostTable* out) {
    return HostTableRequest(DefaultHostContext(), selector, out);
}
inline Status HostTranslate(const char* source, std::uint32_t length, HostTable table, char* dest,
                            std::uint32_t* inOutLength, std::uint16_t mode, std::uint32_t zero1, std::uint32_t zero2) {
    return HostTranslate(DefaultHostContext(), source, length, table, dest, inOutLength, mode, zero1, zero2);
}
inline Status HostTableRelease(HostTable table) { return HostTableRelease(DefaultHostContext(), table); }
inline Status ReadFontPreferences(std::uint32_t* fontMap, std::uint16_t mapCount, FontPreference* fontTable,
                                  std::uint16_t tableCount, std::uint16_t* configured, std::uint32_t reserved) {
    return ReadFontPreferences(DefaultHostContext(), fontMap, mapCount, fontTable, tableCount, configured, reserved);
}
inline std::int32_t HostGetDeviceCaps(HostDC dc, std::int32_t index) {
    return HostGetDeviceCaps(DefaultHostContext(), dc, index);
}
inline std::int32_t HostSetMapMode(HostDC dc, std::int32_t mode) {
    return HostSetMapMode(DefaultHostContext(), dc, mode);
}
inline std::int32_t HostDPtoLP(HostDC dc, HostPoint* points, std::int32_t count) {
    return HostDPtoLP(DefaultHostContext(), dc, points, count);
}
inline std::int32_t HostReleaseDC(HostDC dc) { return HostReleaseDC(DefaultHostContext(), dc); }
inline std::uint16_t HostCharsetFlags() { return HostCharsetFlags(DefaultHostContext()); }
inline HostDC HostGetDC() { return HostGetDC(DefaultHostContext()); }

}  // namespace picf
