// The default host on POSIX systems: buffered files over file descriptors,
// memory blocks over the C heap, code-page translation with iconv, the
// screen from the host settings.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/font_prefs.h"
#include "host/host.h"
#include "host/host_settings.h"
#include "host/host_stats.h"
#include "host/slot_table.h"
#include "host/struct_layout.h"
#include "resources/string_table.h"

namespace picf {

namespace {

std::uint64_t gSystemCalls = 0;

// --- Files ----------------------------------------------------------------------

constexpr std::uint32_t kBufferSize = 8192;
constexpr std::uint32_t kMaxOpenFiles = 64;

struct PosixFile {
    int fd = -1;
    bool writable = false;
    std::uint32_t pos = 0;
    std::uint8_t writeBuffer[kBufferSize];
    std::uint32_t writeStart = 0;
    std::uint32_t writeLength = 0;
    std::uint8_t readBuffer[kBufferSize];
    std::uint32_t readStart = 0;
    std::uint32_t readLength = 0;
};

SlotTable<PosixFile>& Files() {
    static SlotTable<PosixFile> table;
    return table;
}

Status StatusFromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return HOST_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return HOST_ACCESS_DENIED;
        case EMFILE:
        case ENFILE:
            return HOST_TOO_MANY_FILES;
        case ENOSPC:
        case EFBIG:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return HOST_WRITE_FAILED;
        case ENOMEM:
            return HOST_OUT_OF_MEMORY;
        default:
            return HOST_IO_ERROR;
    }
}

Status OpenWith(const char* path, int flags, bool writable, HostFile* out) {
    if (path == nullptr || out == nullptr) return HOST_BAD_ARGUMENT;
    *out = 0;
    if (Files().live >= kMaxOpenFiles) return HOST_TOO_MANY_FILES;
    std::string resolved = ResolveHostPath(path);
    ++gSystemCalls;
    int fd = ::open(resolved.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return StatusFromErrno(errno);
    struct stat st {};
    ++gSystemCalls;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ++gSystemCalls;
        ::close(fd);
        return HOST_ACCESS_DENIED;
    }
    auto file = std::make_unique<PosixFile>();
    file->fd = fd;
    file->writable = writable;
    HostFile handle = Files().Add(std::move(file));
    if (handle == 0) {
        ++gSystemCalls;
        ::close(fd);
        return HOST_TOO_MANY_FILES;
    }
    *out = handle;
    return STATUS_OK;
}

Status FlushWrites(PosixFile& f) {
    std::uint32_t done = 0;
    Status status = STATUS_OK;
    while (done < f.writeLength) {
        ++gSystemCalls;
        ssize_t n = ::pwrite(f.fd, f.writeBuffer + done, f.writeLength - done,
                             static_cast<off_t>(f.writeStart) + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            status = n < 0 ? StatusFromErrno(errno) : HOST_WRITE_FAILED;
            if (status == HOST_IO_ERROR) status = HOST_WRITE_FAILED;
            break;
        }
        done += static_cast<std::uint32_t>(n);
    }
    // Data that could not be written is dropped: the failure was reported.
    f.writeLength = 0;
    return status;
}

Status PwriteAll(PosixFile& f, const std::uint8_t* data, std::uint32_t count, std::uint32_t at) {
    std::uint32_t done = 0;
    while (done < count) {
        ++gSystemCalls;
        ssize_t n = ::pwrite(f.fd, data + done, count - done, static_cast<off_t>(at) + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Status status = n < 0 ? StatusFromErrno(errno) : HOST_WRITE_FAILED;
            return status == HOST_IO_ERROR ? HOST_WRITE_FAILED : status;
        }
        done += static_cast<std::uint32_t>(n);
    }
    return STATUS_OK;
}

// Reads up to count bytes at `at`; returns the number read or -1.
long PreadSome(PosixFile& f, std::uint8_t* data, std::uint32_t count, std::uint32_t at) {
    std::uint32_t done = 0;
    while (done < count) {
        ++gSystemCalls;
        ssize_t n = ::pread(f.fd, data + done, count - done, static_cast<off_t>(at) + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::uint32_t>(n);
    }
    return static_cast<long>(done);
}

Status PxFileOpenRead(const char* path, HostFile* out) { return OpenWith(path, O_RDONLY, false, out); }
Status PxFileOpen(const char* path, HostFile* out) { return OpenWith(path, O_RDWR, true, out); }
Status PxFileCreate(const char* path, std::uint16_t /*mode*/, HostFile* out) {
    return OpenWith(path, O_RDWR | O_CREAT | O_TRUNC, true, out);
}

Status PxFileClose(HostFile handle) {
    PosixFile* f = Files().Find(handle);
    if (f == nullptr) return HOST_BAD_HANDLE;
    Status status = FlushWrites(*f);
    ++gSystemCalls;
    if (::close(f->fd) != 0 && status == STATUS_OK) status = HOST_IO_ERROR;
    Files().Remove(handle);
    return status;
}

Status PxFileDelete(const char* path) {
    if (path == nullptr) return HOST_BAD_ARGUMENT;
    std::string resolved = ResolveHostPath(path);
    ++gSystemCalls;
    if (::unlink(resolved.c_str()) != 0) return StatusFromErrno(errno);
    return STATUS_OK;
}

Status PxFileSeek(HostFile handle, std::uint32_t offset) {
    PosixFile* f = Files().Find(handle);
    if (f == nullptr) return HOST_BAD_HANDLE;
    f->pos = offset;
    return STATUS_OK;
}

Status PxFileSize(HostFile handle, std::uint32_t* size) {
    PosixFile* f = Files().Find(handle);
    if (f == nullptr || size == nullptr) return HOST_BAD_HANDLE;
    Status status = FlushWrites(*f);
    if (status != STATUS_OK) return status;
    struct stat st {};
    ++gSystemCalls;
    if (::fstat(f->fd, &st) != 0) return StatusFromErrno(errno);
    if (st.st_size > static_cast<off_t>(0xFFFFFFFFu)) return HOST_IO_ERROR;
    *size = static_cast<std::uint32_t>(st.st_size);
    return STATUS_OK;
}

Status PxFileRead(HostFile handle, void* buffer, std::uint32_t count) {
    PosixFile* f = Files().Find(handle);
    if (f == nullptr || (buffer == nullptr && count != 0)) return HOST_BAD_HANDLE;
    if (f->writeLength != 0) {
        Status status = FlushWrites(*f);
        if (status != STATUS_OK) return status;
    }
    if (count > 0xFFFFFFFFu - f->pos) return HOST_READ_PAST_END;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint32_t pos = f->pos;
    std::uint32_t left = count;
    while (left > 0) {
        if (f->readLength != 0 && pos >= f->readStart && pos - f->readStart < f->readLength) {
            std::uint32_t offset = pos - f->readStart;
            std::uint32_t take = f->readLength - offset;
            if (take > left) take = left;
            std::memcpy(out, f->readBuffer + offset, take);
            out += take;
            pos += take;
            left -= take;
            continue;
        }
        if (left >= kBufferSize) {
            long n = PreadSome(*f, out, left, pos);
            if (n < 0) return HOST_IO_ERROR;
            if (static_cast<std::uint32_t>(n) != left) return HOST_READ_PAST_END;
            pos += left;
            left = 0;
            break;
        }
        long n = PreadSome(*f, f->readBuffer, kBufferSize, pos);
        if (n < 0) {
            f->readLength = 0;
            return HOST_IO_ERROR;
        }
        f->readStart = pos;
        f->readLength = static_cast<std::uint32_t>(n);
        if (n == 0) return HOST_READ_PAST_END;
    }
    f->pos = pos;
    return STATUS_OK;
}

Status PxFileWrite(HostFile handle, const void* buffer, std::uint32_t count) {
    PosixFile* f = Files().Find(handle);
    if (f == nullptr || (buffer == nullptr && count != 0)) return HOST_BAD_HANDLE;
    if (!f->writable) return HOST_ACCESS_DENIED;
    if (count == 0) return STATUS_OK;
    if (count > 0xFFFFFFFFu - f->pos) return HOST_WRITE_FAILED;
    f->readLength = 0;  // the read buffer may now be stale
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    if (f->writeLength != 0 && f->pos != f->writeStart + f->writeLength) {
        Status status = FlushWrites(*f);
        if (status != STATUS_OK) return status;
    }
    if (f->writeLength == 0) f->writeStart = f->pos;
    if (f->writeLength + count > kBufferSize) {
        Status status = FlushWrites(*f);
        if (status != STATUS_OK) return status;
        f->writeStart = f->pos;
        if (count >= kBufferSize) {
            status = PwriteAll(*f, data, count, f->pos);
            if (status != STATUS_OK) return status;
            f->pos += count;
            return STATUS_OK;
        }
    }
    std::memcpy(f->writeBuffer + f->writeLength, data, count);
    f->writeLength += count;
    f->pos += count;
    return STATUS_OK;
}

Status PxFileTruncate(HostFile handle, std::uint32_t length) {
    PosixFile* f = Files().Find(handle);
    if (f == nullptr) return HOST_BAD_HANDLE;
    if (!f->writable) return HOST_ACCESS_DENIED;
    Status status = FlushWrites(*f);
    f->readLength = 0;
    ++gSystemCalls;
    if (::ftruncate(f->fd, static_cast<off_t>(length)) != 0) return StatusFromErrno(errno);
    return status;
}

Status PxStructWrite(HostFile handle, std::uint16_t type, const void* record, std::uint16_t count) {
    std::uint8_t bytes[18 * 4];
    if (count > 4) return HOST_BAD_ARGUMENT;
    std::size_t n = SerializeStruct(type, record, count, bytes, sizeof bytes);
    if (n == 0) return HOST_BAD_ARGUMENT;
    return PxFileWrite(handle, bytes, static_cast<std::uint32_t>(n));
}

// --- Memory blocks -----------------------------------------------------------------

struct Block {
    void* data = nullptr;
    std::uint32_t size = 0;
    std::uint16_t tag = 0;
    std::uint32_t locks = 0;
    ~Block() { std::free(data); }
};

SlotTable<Block>& Blocks() {
    static SlotTable<Block> table;
    return table;
}

Status PxMemAlloc(std::uint16_t tag, std::uint32_t size, HostBlock* out) {
    if (out == nullptr) return HOST_BAD_ARGUMENT;
    *out = 0;
    void* data = std::calloc(1, size == 0 ? 1 : size);
    if (data == nullptr) return HOST_OUT_OF_MEMORY;
    auto block = std::make_unique<Block>();
    block->data = data;
    block->size = size;
    block->tag = tag;
    HostBlock handle = Blocks().Add(std::move(block));
    if (handle == 0) return HOST_OUT_OF_MEMORY;
    *out = handle;
    return STATUS_OK;
}

void* PxMemLock(HostBlock handle) {
    Block* b = Blocks().Find(handle);
    if (b == nullptr) return nullptr;
    ++b->locks;
    return b->data;
}

Status PxMemUnlock(HostBlock handle) {
    Block* b = Blocks().Find(handle);
    if (b == nullptr || b->locks == 0) return HOST_BAD_HANDLE;
    --b->locks;
    return STATUS_OK;
}

Status PxMemFree(HostBlock handle) {
    Block* b = Blocks().Find(handle);
    if (b == nullptr) return HOST_BAD_HANDLE;
    Blocks().Remove(handle);
    return STATUS_OK;
}

// --- Messages and hooks ----------------------------------------------------------------

std::uint16_t PxMessageLookup(const void* module, Status id, char* buffer, std::uint16_t limit) {
    return LookupModuleString(module, id, buffer, limit);
}

DisplayHook PxHookLookup(std::uint16_t hook) {
    return hook == HOOK_DISPLAY ? CurrentHostSettings().displayHook : nullptr;
}

// --- Character sets -----------------------------------------------------------------------
// The picture's 8-bit code page (437 or 850) becomes UTF-8. The table maps
// each byte to its UTF-8 sequence, built once per request with iconv.

struct Translation {
    std::uint8_t length[256];
    char bytes[256][4];
};

SlotTable<Translation>& Tables() {
    static SlotTable<Translation> table;
    return table;
}

std::uint16_t PxCharsetFlags() {
    return CurrentHostSettings().textEncoding == TextEncoding::Utf8 ? 1 : 0;
}

Status PxTableRequest(std::uint16_t selector, HostTable* out) {
    if (out == nullptr) return HOST_BAD_ARGUMENT;
    *out = 0;
    if (selector != 0 || CurrentHostSettings().textEncoding != TextEncoding::Utf8) return HOST_NO_TRANSLATION;
    const char* from = CurrentHostSettings().picCodePage == 850 ? "CP850" : "CP437";
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return HOST_NO_TRANSLATION;
    auto table = std::make_unique<Translation>();
    for (int c = 0; c < 256; ++c) {
        char in = static_cast<char>(c);
        char* inPtr = &in;
        std::size_t inLeft = 1;
        char* outPtr = table->bytes[c];
        std::size_t outLeft = 4;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
            table->bytes[c][0] = '?';
            table->length[c] = 1;
        } else {
            table->length[c] = static_cast<std::uint8_t>(4 - outLeft);
        }
    }
    iconv_close(cd);
    HostTable handle = Tables().Add(std::move(table));
    if (handle == 0) return HOST_OUT_OF_MEMORY;
    *out = handle;
    return STATUS_OK;
}

Status PxTranslate(const char* source, std::uint32_t length, HostTable handle, char* dest,
                   std::uint32_t* inOutLength, std::uint16_t /*mode*/, std::uint32_t, std::uint32_t) {
    if (inOutLength == nullptr) return HOST_BAD_ARGUMENT;
    Translation* t = Tables().Find(handle);
    std::uint32_t capacity = *inOutLength;
    if (t == nullptr || source == nullptr || dest == nullptr) {
        *inOutLength = 0;
        return HOST_BAD_HANDLE;
    }
    std::uint32_t made = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        auto c = static_cast<std::uint8_t>(source[i]);
        std::uint32_t n = t->length[c];
        if (made + n > capacity) break;  // the capacity is never exceeded
        std::memcpy(dest + made, t->bytes[c], n);
        made += n;
    }
    *inOutLength = made;
    return STATUS_OK;
}

Status PxTableRelease(HostTable handle) {
    if (Tables().Find(handle) == nullptr) return HOST_BAD_HANDLE;
    Tables().Remove(handle);
    return STATUS_OK;
}

// --- Workstation library ---------------------------------------------------------------------

Status PxReadFontPreferences(std::uint32_t* fontMap, std::uint16_t mapCount, FontPreference* fontTable,
                             std::uint16_t tableCount, std::uint16_t* configured, std::uint32_t) {
    const std::string& path = CurrentHostSettings().fontPreferencesPath;
    return LoadFontPreferences(path.empty() ? path : ResolveHostPath(path.c_str()), fontMap, mapCount,
                               fontTable, tableCount, configured);
}

// --- Screen ------------------------------------------------------------------------------------
// One screen device context whose size comes from the host settings.
// MM_HIMETRIC maps pixels to hundredths of a millimetre, y pointing up.

std::int32_t gMapMode = MAPMODE_TEXT;

HostDC PxGetDC() { return 1; }

std::int32_t PxGetDeviceCaps(HostDC dc, std::int32_t index) {
    if (dc != 1) return 0;
    const HostSettings& s = CurrentHostSettings();
    if (index == CAPS_HORZRES) return s.screenWidth;
    if (index == CAPS_VERTRES) return s.screenHeight;
    return 0;
}

std::int32_t PxSetMapMode(HostDC dc, std::int32_t mode) {
    if (dc != 1) return 0;
    std::int32_t previous = gMapMode;
    gMapMode = mode;
    return previous;
}

std::int32_t PxDPtoLP(HostDC dc, HostPoint* points, std::int32_t count) {
    if (dc != 1 || points == nullptr) return 0;
    if (gMapMode != MAPMODE_HIMETRIC) return 1;
    std::int32_t dpi = CurrentHostSettings().screenDpi;
    if (dpi <= 0) dpi = 96;
    for (std::int32_t i = 0; i < count; ++i) {
        points[i].x = static_cast<std::int32_t>(std::llround(points[i].x * 2540.0 / dpi));
        points[i].y = static_cast<std::int32_t>(-std::llround(points[i].y * 2540.0 / dpi));
    }
    return 1;
}

std::int32_t PxReleaseDC(HostDC dc) { return dc == 1 ? 1 : 0; }

const HostOps kPosixOps = {
    PxFileOpenRead, PxFileOpen,     PxFileCreate,   PxFileClose,     PxFileDelete,   PxFileSeek,
    PxFileSize,     PxFileRead,     PxFileWrite,    PxFileTruncate,  PxStructWrite,  PxMemAlloc,
    PxMemLock,      PxMemUnlock,    PxMemFree,      PxMessageLookup, PxHookLookup,   PxCharsetFlags,
    PxTableRequest, PxTranslate,    PxTableRelease, PxReadFontPreferences,            PxGetDC,
    PxGetDeviceCaps, PxSetMapMode,  PxDPtoLP,       PxReleaseDC,
};

}  // namespace

const HostOps& DefaultHostOps() { return kPosixOps; }

HostStats DefaultHostStats() {
    return HostStats{gSystemCalls, Files().live, Blocks().live, Tables().live};
}

}  // namespace picf
