// Host services the filter is written against. Every operation that touches
// the operating system or can fail goes through one replaceable table of
// operations (HostOps); tests wrap the active table to record calls, count
// live objects and make the Nth call fail. Pure services (text format,
// string length, memory copy, real arithmetic) are plain functions.
#pragma once

#include <cstdint>

#include "host/host_types.h"

namespace picf {

// The table of operations. Each entry mirrors one plain function below.
struct HostOps {
    // Files. Paths are zero-terminated 8-bit; relative paths are resolved
    // against the host's working-directory setting. Only regular files are
    // opened: a directory or a file without write permission where one is
    // written gives HOST_ACCESS_DENIED, a FIFO, device or socket
    // HOST_NOT_REGULAR_FILE at once, without waiting for a peer. A file the
    // host holds open for reading (the picture of an import) is never
    // opened for writing or replaced: HOST_ACCESS_DENIED.
    Status (*fileOpenRead)(const char* path, HostFile* out);
    Status (*fileOpen)(const char* path, HostFile* out);  // existing, writable
    // A new empty file, readable and writable (mode HOST_CREATE_NEW), made
    // exclusively and never through a link: when anything has the name it
    // fails, with HOST_ACCESS_DENIED for a directory or a file without
    // write permission and HOST_FILE_EXISTS for anything else.
    Status (*fileCreate)(const char* path, std::uint16_t mode, HostFile* out);
    // Like fileCreate, under a name made from `path` that nothing has: its
    // stem gets a dash and six characters ("PIC2CGM.TMP" gives, say,
    // "PIC2CGM-k3Xa9Q.TMP"), in the same directory. `used` receives that
    // name, relative where `path` is, zero-terminated within `capacity`.
    Status (*fileCreateUnique)(const char* path, char* used, std::uint32_t capacity, HostFile* out);
    // A writable file that replaces `path` when committed: a new file
    // beside the target, made exclusively. A link as the target is
    // followed to its file. Closing it without a commit removes it and
    // leaves the target as it was. A target that is a directory or has no
    // write permission gives HOST_ACCESS_DENIED; a FIFO, device or socket
    // HOST_NOT_REGULAR_FILE, and it is never touched.
    Status (*fileReplace)(const char* path, HostFile* out);
    // Writes out a file of fileReplace, moves it over its target and closes
    // it. On a failure the file is removed and the target stays as it was;
    // either way the handle is closed. Any other file is just closed.
    Status (*fileCommit)(HostFile file);
    Status (*fileClose)(HostFile file);
    Status (*fileDelete)(const char* path);
    Status (*fileSeek)(HostFile file, std::uint32_t offset);
    Status (*fileSize)(HostFile file, std::uint32_t* size);
    // Reads exactly count bytes or fails.
    Status (*fileRead)(HostFile file, void* buffer, std::uint32_t count);
    Status (*fileWrite)(HostFile file, const void* buffer, std::uint32_t count);
    Status (*fileTruncate)(HostFile file, std::uint32_t length);
    Status (*structWrite)(HostFile file, std::uint16_t type, const void* record,
                          std::uint16_t count);

    // Memory blocks.
    Status (*memAlloc)(std::uint16_t tag, std::uint32_t size, HostBlock* out);
    void* (*memLock)(HostBlock block);  // nullptr on failure
    Status (*memUnlock)(HostBlock block);
    Status (*memFree)(HostBlock block);

    // Messages and hooks.
    std::uint16_t (*messageLookup)(const void* module, Status id, char* buffer,
                                   std::uint16_t limit);
    DisplayHook (*hookLookup)(std::uint16_t hook);

    // Character sets.
    std::uint16_t (*charsetFlags)();
    Status (*tableRequest)(std::uint16_t selector, HostTable* out);
    Status (*translate)(const char* source, std::uint32_t length, HostTable table,
                        char* dest, std::uint32_t* inOutLength, std::uint16_t mode,
                        std::uint32_t zero1, std::uint32_t zero2);
    Status (*tableRelease)(HostTable table);

    // Workstation library: font preferences.
    Status (*readFontPreferences)(std::uint32_t* fontMap, std::uint16_t mapCount,
                                  FontPreference* fontTable, std::uint16_t tableCount,
                                  std::uint16_t* configured, std::uint32_t reserved);

    // Screen device context.
    HostDC (*getDC)();
    std::int32_t (*getDeviceCaps)(HostDC dc, std::int32_t index);
    std::int32_t (*setMapMode)(HostDC dc, std::int32_t mode);  // previous mode
    std::int32_t (*dpToLP)(HostDC dc, HostPoint* points, std::int32_t count);
    std::int32_t (*releaseDC)(HostDC dc);
};

// The default host of this platform.
const HostOps& DefaultHostOps();
// The table in use; never null.
const HostOps& ActiveHostOps();
// Installs a table (nullptr restores the default). Returns the previous one.
const HostOps* InstallHostOps(const HostOps* ops);

// The create mode of fileCreate: a new file, made exclusively.
inline constexpr std::uint16_t HOST_CREATE_NEW = 1;

// --- Plain functions: files -------------------------------------------------
Status HostFileOpenRead(const char* path, HostFile* out);
Status HostFileOpen(const char* path, HostFile* out);
Status HostFileCreate(const char* path, std::uint16_t mode, HostFile* out);
Status HostFileCreateUnique(const char* path, char* used, std::uint32_t capacity, HostFile* out);
Status HostFileReplace(const char* path, HostFile* out);
Status HostFileCommit(HostFile file);
Status HostFileClose(HostFile file);
Status HostFileDelete(const char* path);
Status HostFileSeek(HostFile file, std::uint32_t offset);
Status HostFileSize(HostFile file, std::uint32_t* size);
Status HostFileRead(HostFile file, void* buffer, std::uint32_t count);
Status HostFileWrite(HostFile file, const void* buffer, std::uint32_t count);
Status HostFileTruncate(HostFile file, std::uint32_t length);
Status HostStructWrite(HostFile file, std::uint16_t type, const void* record,
                       std::uint16_t count);

// --- Memory blocks ----------------------------------------------------------
Status HostMemAlloc(std::uint16_t tag, std::uint32_t size, HostBlock* out);
void* HostMemLock(HostBlock block);
Status HostMemUnlock(HostBlock block);
Status HostMemFree(HostBlock block);

// --- Strings and memory -----------------------------------------------------
// printf-style format supporting %d (32-bit signed) and %%; writes at most
// capacity - 1 characters and always terminates. Returns the length.
std::uint32_t HostTextFormat(char* buffer, std::uint32_t capacity, const char* format, ...);
std::uint32_t HostStringLength(const char* text);
void HostMemCopy(const void* source, void* dest, std::uint32_t count);

// --- Messages and hooks -----------------------------------------------------
std::uint16_t HostMessageLookup(const void* module, Status id, char* buffer,
                                std::uint16_t limit);
DisplayHook HostHookLookup(std::uint16_t hook);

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

// --- Character sets ---------------------------------------------------------
std::uint16_t HostCharsetFlags();
Status HostTableRequest(std::uint16_t selector, HostTable* out);
Status HostTranslate(const char* source, std::uint32_t length, HostTable table, char* dest,
                     std::uint32_t* inOutLength, std::uint16_t mode, std::uint32_t zero1,
                     std::uint32_t zero2);
Status HostTableRelease(HostTable table);

// --- Workstation library ----------------------------------------------------
Status ReadFontPreferences(std::uint32_t* fontMap, std::uint16_t mapCount,
                           FontPreference* fontTable, std::uint16_t tableCount,
                           std::uint16_t* configured, std::uint32_t reserved);

// --- The module's lock -------------------------------------------------------
// One process-wide lock that serialises the filter's entries. It is
// recursive: the thread that holds it may enter again (a display hook that
// starts another import). Every HostEnterModule is paired with one
// HostLeaveModule on the same thread.
void HostEnterModule();
void HostLeaveModule();

// --- Screen -----------------------------------------------------------------
HostDC HostGetDC();
std::int32_t HostGetDeviceCaps(HostDC dc, std::int32_t index);
std::int32_t HostSetMapMode(HostDC dc, std::int32_t mode);
std::int32_t HostDPtoLP(HostDC dc, HostPoint* points, std::int32_t count);
std::int32_t HostReleaseDC(HostDC dc);

}  // namespace picf
