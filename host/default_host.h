// The parts of the default host that are the same on every platform: the
// table of open files over BufferedFile, the memory blocks, the byte-to-
// UTF-8 translation tables and the services the host settings answer, each
// on the HostState it is given as `self`. The platform's host adds the
// operating-system calls (opening files, the raw file, the code-page
// conversion, messages, the screen) and its table of operations names
// these functions where they serve; the memory host uses the blocks, the
// tables and the settings' services.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "host/buffered_file.h"
#include "host/host.h"
#include "host/host_state.h"
#include "host/host_types.h"

namespace picf {

// --- Open files -------------------------------------------------------------
// At most this many files are open at once.
inline constexpr std::uint32_t kMaxOpenFiles = 64;

std::uint32_t OpenFileCount(const HostState& state);
// Takes an opened raw file into the table. When the table has no room the
// raw file is closed and the result is PIC_HOST_TOO_MANY_FILES.
Status AddOpenFile(HostState& state, std::unique_ptr<RawFile> raw, bool writable, const FileIdentity& identity,
                   HostFile* out);
// Whether a file the table holds open for reading has this identity: such
// a file (the picture being imported) is never opened for writing or
// replaced.
bool IsOpenForReading(const HostState& state, const FileIdentity& identity);

// Closes a file; one of fileReplace that was not committed is removed.
Status DefaultFileClose(void* self, HostFile handle);
Status DefaultFileCommit(void* self, HostFile handle);
Status DefaultFileSeek(void* self, HostFile handle, std::uint32_t offset);
Status DefaultFileSize(void* self, HostFile handle, std::uint32_t* size);
Status DefaultFileRead(void* self, HostFile handle, void* buffer, std::uint32_t count);
Status DefaultFileWrite(void* self, HostFile handle, const void* buffer, std::uint32_t count);
Status DefaultFileTruncate(void* self, HostFile handle, std::uint32_t length);
Status DefaultStructWrite(void* self, HostFile handle, std::uint16_t type, const void* record, std::uint16_t count);

// --- Names of new files ----------------------------------------------------
// Attempts at a free name before a unique create gives up.
inline constexpr int kUniqueNameAttempts = 100;
// Six lower-case letters and digits made from `seed`, for a unique name
// (one case only, so that names differ where the file system ignores
// case). Uniqueness itself comes from the exclusive create.
std::string UniqueSuffix(std::uint64_t seed);
// `path` with a dash and `suffix` before the extension of its last part:
// "PIC2CGM.TMP" gives "PIC2CGM-k3xa9q.TMP".
std::string UniqueVariant(const std::string& path, const std::string& suffix);
// The loop of a unique create: variants of `path` made from `seed()` are
// tried with `create(name)`, which makes and opens the file exclusively,
// until one is not taken; `used` receives the name that was, within
// `capacity` (PIC_HOST_BAD_ARGUMENT when it does not fit). PIC_HOST_FILE_EXISTS
// when every attempt found its name taken.
template <typename Seed, typename Create>
Status CreateUnderUniqueName(const char* path, char* used, std::uint32_t capacity, Seed seed, Create create) {
    for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
        std::string name = UniqueVariant(path, UniqueSuffix(seed()));
        if (name.size() >= capacity) return PIC_HOST_BAD_ARGUMENT;
        Status status = create(name);
        if (status == PIC_HOST_FILE_EXISTS) continue;
        if (status == PIC_STATUS_OK) std::memcpy(used, name.c_str(), name.size() + 1);
        return status;
    }
    return PIC_HOST_FILE_EXISTS;
}
// Where the replacement of `target` is written: ".NAME.suffix" in the
// target's own directory.
std::string ReplacementName(const std::string& target, const std::string& suffix);

// --- Memory blocks ----------------------------------------------------------
// Zero-filled blocks from the C heap, with a tag and a lock count.
std::uint32_t LiveBlockCount(const HostState& state);
Status DefaultMemAlloc(void* self, std::uint16_t tag, std::uint32_t size, HostBlock* out);
void* DefaultMemLock(void* self, HostBlock handle);
Status DefaultMemUnlock(void* self, HostBlock handle);
Status DefaultMemFree(void* self, HostBlock handle);

// --- Character sets ---------------------------------------------------------
// Converts single bytes of the picture's code page to UTF-8.
class ByteConverter {
public:
    virtual ~ByteConverter() = default;
    // Writes the UTF-8 sequence of `byte` to out (room for 4 bytes) and
    // returns its length, or -1 when the byte has no character.
    virtual int ToUtf8(std::uint8_t byte, char* out) = 0;
};
// The platform's converter for code page 437 or 850; nullptr when the
// platform cannot convert from it.
using ByteConverterFactory = std::unique_ptr<ByteConverter> (*)(std::uint16_t codePage);

std::uint32_t LiveTableCount(const HostState& state);
std::uint16_t DefaultCharsetFlags(void* self);
// Builds the table of every byte's UTF-8 sequence, '?' for a byte without a
// character, when the settings ask for UTF-8 text.
Status RequestTranslationTable(HostState& state, std::uint16_t selector, ByteConverterFactory makeConverter,
                               HostTable* out);
// Translates byte by byte and stops before a sequence that would pass the
// capacity in *inOutLength, which receives the length made.
Status DefaultTranslate(void* self, const char* source, std::uint32_t length, HostTable handle, char* dest,
                        std::uint32_t* inOutLength, std::uint16_t mode, std::uint32_t zero1, std::uint32_t zero2);
Status DefaultTableRelease(void* self, HostTable handle);

// --- Whole files ------------------------------------------------------------
// Reads a whole regular file of at most `limit` bytes into text: opened
// without waiting for a peer, PIC_HOST_NOT_REGULAR_FILE for a FIFO, device or
// socket, PIC_HOST_ACCESS_DENIED for a directory, PIC_HOST_METAFILE_TOO_LARGE when
// it holds more than `limit` bytes (nothing past limit + 1 is read).
Status ReadRegularFile(const std::string& path, std::uint32_t limit, std::string& text);

// --- Settings-driven services -----------------------------------------------
DisplayHook DefaultHookLookup(void* self, std::uint16_t hook);
Status DefaultReadFontPreferences(void* self, std::uint32_t* fontMap, std::uint16_t mapCount, FontPreference* fontTable,
                                  std::uint16_t tableCount, std::uint16_t* configured, std::uint32_t reserved);

// --- The table of operations ------------------------------------------------
// The entries each platform supplies itself, in this order.
struct PlatformHostOps {
    decltype(HostOps::fileOpenRead) fileOpenRead;
    decltype(HostOps::fileOpen) fileOpen;
    decltype(HostOps::fileCreate) fileCreate;
    decltype(HostOps::fileCreateUnique) fileCreateUnique;
    decltype(HostOps::fileReplace) fileReplace;
    decltype(HostOps::fileDelete) fileDelete;
    decltype(HostOps::messageLookup) messageLookup;
    decltype(HostOps::tableRequest) tableRequest;
    decltype(HostOps::getDC) getDC;
    decltype(HostOps::getDeviceCaps) getDeviceCaps;
    decltype(HostOps::setMapMode) setMapMode;
    decltype(HostOps::dpToLP) dpToLP;
    decltype(HostOps::releaseDC) releaseDC;
};

// The default host's table: the platform's entries and the shared ones.
constexpr HostOps DefaultHostOpsWith(const PlatformHostOps& platform) {
    return HostOps{
        .fileOpenRead = platform.fileOpenRead,
        .fileOpen = platform.fileOpen,
        .fileCreate = platform.fileCreate,
        .fileCreateUnique = platform.fileCreateUnique,
        .fileReplace = platform.fileReplace,
        .fileCommit = DefaultFileCommit,
        .fileClose = DefaultFileClose,
        .fileDelete = platform.fileDelete,
        .fileSeek = DefaultFileSeek,
        .fileSize = DefaultFileSize,
        .fileRead = DefaultFileRead,
        .fileWrite = DefaultFileWrite,
        .fileTruncate = DefaultFileTruncate,
        .structWrite = DefaultStructWrite,
        .memAlloc = DefaultMemAlloc,
        .memLock = DefaultMemLock,
        .memUnlock = DefaultMemUnlock,
        .memFree = DefaultMemFree,
        .messageLookup = platform.messageLookup,
        .hookLookup = DefaultHookLookup,
        .charsetFlags = DefaultCharsetFlags,
        .tableRequest = platform.tableRequest,
        .translate = DefaultTranslate,
        .tableRelease = DefaultTableRelease,
        .readFontPreferences = DefaultReadFontPreferences,
        .getDC = platform.getDC,
        .getDeviceCaps = platform.getDeviceCaps,
        .setMapMode = platform.setMapMode,
        .dpToLP = platform.dpToLP,
        .releaseDC = platform.releaseDC,
    };
}

}  // namespace picf
