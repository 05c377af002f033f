// Host services the filter is written against. Every operation that touches
// the operating system or can fail goes through a table of operations
// (HostOps) that reaches the filter in a HostContext, with the state of
// its host; tests wrap a table to record calls, count live objects and
// make the Nth call fail. Pure services (text format, string length,
// memory copy, real arithmetic) are plain functions.
#pragma once

#include <cstdint>

#include "host/host_types.h"

namespace picf {

// The table of operations. Each entry mirrors one plain function below.
struct HostOps {
    // Files. Paths are zero-terminated 8-bit; relative paths are resolved
    // against the host's working-directory setting. Only regular files are
    // opened: a directory or a file without write permission where one is
    // written gives PIC_HOST_ACCESS_DENIED, a FIFO, device or socket
    // PIC_HOST_NOT_REGULAR_FILE at once, without waiting for a peer. A file the
    // host holds open for reading (the picture of an import) is never
    // opened for writing or replaced: PIC_HOST_ACCESS_DENIED.
    Status (*fileOpenRead)(void* self, const char* path, HostFile* out);
    Status (*fileOpen)(void* self, const char* path, HostFile* out);  // existing, writable
    // A new empty file, readable and writable (mode HOST_CREATE_NEW), made
    // exclusively and never through a link: when anything has the name it
    // fails, with PIC_HOST_ACCESS_DENIED for a directory or a file without
    // write permission and PIC_HOST_FILE_EXISTS for anything else.
    Status (*fileCreate)(void* self, const char* path, std::uint16_t mode, HostFile* out);
    // Like fileCreate, under a name made from `path` that nothing has: its
    // stem gets a dash and six characters ("PIC2CGM.TMP" gives, say,
    // "PIC2CGM-k3Xa9Q.TMP"), in the same directory. `used` receives that
    // name, relative where `path` is, zero-terminated within `capacity`.
    Status (*fileCreateUnique)(void* self, const char* path, char* used, std::uint32_t capacity, HostFile* out);
    // A writable file that replaces `path` when committed: a new file
    // beside the target, made exclusively. A link as the target is
    // followed to its file. Closing it without a commit removes it and
    // leaves the target as it was. A target that is a directory or has no
    // write permission gives PIC_HOST_ACCESS_DENIED; a FIFO, device or socket
    // PIC_HOST_NOT_REGULAR_FILE, and it is never touched.
    Status (*fileReplace)(void* self, const char* path, HostFile* out);
    // Writes out a file of fileReplace, moves it over its target and closes
    // it. On a failure the file is removed and the target stays as it was;
    // either way the handle is closed. Any other file is just closed.
    Status (*fileCommit)(void* self, HostFile file);
    Status (*fileClose)(void* self, HostFile file);
    Status (*fileDelete)(void* self, const char* path);
    Status (*fileSeek)(void* self, HostFile file, std::uint32_t offset);
    Status (*fileSize)(void* self, HostFile file, std::uint32_t* size);
    // Reads exactly count bytes or fails.
    Status (*fileRead)(void* self, HostFile file, void* buffer, std::uint32_t count);
    Status (*fileWrite)(void* self, HostFile file, const void* buffer, std::uint32_t count);
    Status (*fileTruncate)(void* self, HostFile file, std::uint32_t length);
    Status (*structWrite)(void* self, HostFile file, std::uint16_t type, const void* record, std::uint16_t count);

    // Memory blocks.
    Status (*memAlloc)(void* self, std::uint16_t tag, std::uint32_t size, HostBlock* out);
    void* (*memLock)(void* self, HostBlock block);  // nullptr on failure
    Status (*memUnlock)(void* self, HostBlock block);
    Status (*memFree)(void* self, HostBlock block);

    // Messages and hooks.
    std::uint16_t (*messageLookup)(void* self, const void* module, Status id, char* buffer, std::uint16_t limit);
    DisplayHook (*hookLookup)(void* self, std::uint16_t hook);

    // Character sets.
    std::uint16_t (*charsetFlags)(void* self);
    Status (*tableRequest)(void* self, std::uint16_t selector, HostTable* out);
    Status (*translate)(void* self, const char* source, std::uint32_t length, HostTable table, char* dest,
                        std::uint32_t* inOutLength, std::uint16_t mode, std::uint32_t zero1, std::uint32_t zero2);
    Status (*tableRelease)(void* self, HostTable table);

    // Workstation library: font preferences.
    Status (*readFontPreferences)(void* self, std::uint32_t* fontMap, std::uint16_t mapCount, FontPreference* fontTable,
                                  std::uint16_t tableCount, std::uint16_t* configured, std::uint32_t reserved);

    // Screen device context.
    HostDC (*getDC)(void* self);
    std::int32_t (*getDeviceCaps)(void* self, HostDC dc, std::int32_t index);
    std::int32_t (*setMapMode)(void* self, HostDC dc, std::int32_t mode);  // previous mode
    std::int32_t (*dpToLP)(void* self, HostDC dc, HostPoint* points, std::int32_t count);
    std::int32_t (*releaseDC)(void* self, HostDC dc);
};

// The services one conversion runs on: a table of operations and the
// state of the host they belong to, handed back to every operation as its
// `self`. The caller owns both; the filter keeps no host of its own.
struct HostContext {
    const HostOps* ops;
    void* self;
};

// The default host of this platform.
const HostOps& DefaultHostOps();
// The module's default context: the default host's table (or one a test
// installed over it) on the default host's state. ImportPICToCD and the
// settings entries run on it, under the module's lock.
HostContext& DefaultHostContext();
// The table of the default context; never null.
const HostOps& ActiveHostOps();
// Installs a table on the default context (nullptr restores the default
// host's). Returns the previous one.
const HostOps* InstallHostOps(const HostOps* ops);

// The create mode of fileCreate: a new file, made exclusively.
inline constexpr std::uint16_t HOST_CREATE_NEW = 1;

// --- Plain functions: each calls its operation on the given host ------------
// Files.
inline Status HostFileOpenRead(const HostContext& h, const char* path, HostFile* out) {
    return h.ops->fileOpenRead(h.self, path, out);
}
inline Status HostFileOpen(const HostContext& h, const char* path, HostFile* out) {
    return h.ops->fileOpen(h.self, path, out);
}
inline Status HostFileCreate(const HostContext& h, const char* path, std::uint16_t mode, HostFile* out) {
    return h.ops->fileCreate(h.self, path, mode, out);
}
inline Status HostFileCreateUnique(const HostContext& h, const char* path, char* used, std::uint32_t capacity,
                                   HostFile* out) {
    return h.ops->fileCreateUnique(h.self, path, used, capacity, out);
}
inline Status HostFileReplace(const HostContext& h, const char* path, HostFile* out) {
    return h.ops->fileReplace(h.self, path, out);
}
inline Status HostFileCommit(const HostContext& h, HostFile file) { return h.ops->fileCommit(h.self, file); }
inline Status HostFileClose(const HostContext& h, HostFile file) { return h.ops->fileClose(h.self, file); }
inline Status HostFileDelete(const HostContext& h, const char* path) { return h.ops->fileDelete(h.self, path); }
inline Status HostFileSeek(const HostContext& h, HostFile file, std::uint32_t offset) {
    return h.ops->fileSeek(h.self, file, offset);
}
inline Status HostFileSize(const HostContext& h, HostFile file, std::uint32_t* size) {
    return h.ops->fileSize(h.self, file, size);
}
inline Status HostFileRead(const HostContext& h, HostFile file, void* buffer, std::uint32_t count) {
    return h.ops->fileRead(h.self, file, buffer, count);
}
inline Status HostFileWrite(const HostContext& h, HostFile file, const void* buffer, std::uint32_t count) {
    return h.ops->fileWrite(h.self, file, buffer, count);
}
inline Status HostFileTruncate(const HostContext& h, HostFile file, std::uint32_t length) {
    return h.ops->fileTruncate(h.self, file, length);
}
inline Status HostStructWrite(const HostContext& h, HostFile file, std::uint16_t type, const void* record,
                              std::uint16_t count) {
    return h.ops->structWrite(h.self, file, type, record, count);
}

// Memory blocks.
inline Status HostMemAlloc(const HostContext& h, std::uint16_t tag, std::uint32_t size, HostBlock* out) {
    return h.ops->memAlloc(h.self, tag, size, out);
}
inline void* HostMemLock(const HostContext& h, HostBlock block) { return h.ops->memLock(h.self, block); }
inline Status HostMemUnlock(const HostContext& h, HostBlock block) { return h.ops->memUnlock(h.self, block); }
inline Status HostMemFree(const HostContext& h, HostBlock block) { return h.ops->memFree(h.self, block); }

// Messages and hooks.
inline std::uint16_t HostMessageLookup(const HostContext& h, const void* module, Status id, char* buffer,
                                       std::uint16_t limit) {
    return h.ops->messageLookup(h.self, module, id, buffer, limit);
}
inline DisplayHook HostHookLookup(const HostContext& h, std::uint16_t hook) { return h.ops->hookLookup(h.self, hook); }

// Character sets.
inline std::uint16_t HostCharsetFlags(const HostContext& h) { return h.ops->charsetFlags(h.self); }
inline Status HostTableRequest(const HostContext& h, std::uint16_t selector, HostTable* out) {
    return h.ops->tableRequest(h.self, selector, out);
}
inline Status HostTranslate(const HostContext& h, const char* source, std::uint32_t length, HostTable table, char* dest,
                            std::uint32_t* inOutLength, std::uint16_t mode, std::uint32_t zero1, std::uint32_t zero2) {
    return h.ops->translate(h.self, source, length, table, dest, inOutLength, mode, zero1, zero2);
}
inline Status HostTableRelease(const HostContext& h, HostTable table) { return h.ops->tableRelease(h.self, table); }

// Workstation library.
inline Status ReadFontPreferences(const HostContext& h, std::uint32_t* fontMap, std::uint16_t mapCount,
                                  FontPreference* fontTable, std::uint16_t tableCount, std::uint16_t* configured,
                                  std::uint32_t reserved) {
    return h.ops->readFontPreferences(h.self, fontMap, mapCount, fontTable, tableCount, configured, reserved);
}

// Screen.
inline HostDC HostGetDC(const HostContext& h) { return h.ops->getDC(h.self); }
inline std::int32_t HostGetDeviceCaps(const HostContext& h, HostDC dc, std::int32_t index) {
    return h.ops->getDeviceCaps(h.self, dc, index);
}
inline std::int32_t HostSetMapMode(const HostContext& h, HostDC dc, std::int32_t mode) {
    return h.ops->setMapMode(h.self, dc, mode);
}
inline std::int32_t HostDPtoLP(const HostContext& h, HostDC dc, HostPoint* points, std::int32_t count) {
    return h.ops->dpToLP(h.self, dc, points, count);
}
inline std::int32_t HostReleaseDC(const HostContext& h, HostDC dc) { return h.ops->releaseDC(h.self, dc); }

// --- Strings and memory -----------------------------------------------------
// printf-style format supporting %d (32-bit signed) and %%; writes at most
// capacity - 1 characters and always terminates. Returns the length.
std::uint32_t HostTextFormat(char* buffer, std::uint32_t capacity, const char* format, ...);
std::uint32_t HostStringLength(const char* text);
void HostMemCopy(const void* source, void* dest, std::uint32_t count);

// --- Real numbers -----------------------------------------------------------
inline constexpr std::uint16_t REAL_ADD = 0;
inline constexpr std::uint16_t REAL_MULTIPLY = 2;
inline constexpr std::uint16_t REAL_DIVIDE = 3;
inline constexpr std::uint16_t REAL_NEGATE = 6;
inline constexpr std::uint16_t REAL_SINE = 10;
inline constexpr std::uint16_t REAL_COSINE = 11;

Status HostIntToReal(std::int32_t value, HostReal* out);
// Rounds to nearest, ties away from zero; the result is the exactly rounded
// value modulo 2^32; NaN and infinities give 0.
Status HostRealToInt(const HostReal* value, std::int32_t* out);
Status HostRealArith(std::uint16_t code, const HostReal* a, const HostReal* b, HostReal* out);
Status HostRealFunc(std::uint16_t code, const HostReal* in, HostReal* out);

// --- The module's lock -------------------------------------------------------
// One process-wide lock that serialises the filter's entries. It is
// recursive: the thread that holds it may enter again (a display hook that
// starts another import). Every HostEnterModule is paired with one
// HostLeaveModule on the same thread.
void HostEnterModule();
void HostLeaveModule();

}  // namespace picf
