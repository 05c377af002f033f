// The default host on POSIX systems: its files are file descriptors under
// the shared buffering, code-page translation is done with iconv, and the
// screen comes from the host settings. Memory blocks, translation tables
// and the settings-driven services are the shared ones (default_host.h).
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <string>

#include "host/buffered_file.h"
#include "host/default_host.h"
#include "host/host.h"
#include "host/host_settings.h"
#include "host/host_stats.h"
#include "resources/string_table.h"

namespace picf {

namespace {

std::uint64_t gSystemCalls = 0;

// --- Files ----------------------------------------------------------------------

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

// A file descriptor with positioned reads and writes.
class PosixRawFile final : public RawFile {
public:
    explicit PosixRawFile(int fd) : fd_(fd) {}

    Status WriteAt(const std::uint8_t* data, std::uint32_t count, std::uint32_t at) override {
        std::uint32_t done = 0;
        while (done < count) {
            ++gSystemCalls;
            ssize_t n = ::pwrite(fd_, data + done, count - done, static_cast<off_t>(at) + done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                Status status = n < 0 ? StatusFromErrno(errno) : HOST_WRITE_FAILED;
                return status == HOST_IO_ERROR ? HOST_WRITE_FAILED : status;
            }
            done += static_cast<std::uint32_t>(n);
        }
        return STATUS_OK;
    }

    long ReadAt(std::uint8_t* data, std::uint32_t count, std::uint32_t at) override {
        std::uint32_t done = 0;
        while (done < count) {
            ++gSystemCalls;
            ssize_t n = ::pread(fd_, data + done, count - done, static_cast<off_t>(at) + done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            if (n == 0) break;
            done += static_cast<std::uint32_t>(n);
        }
        return static_cast<long>(done);
    }

    Status Size(std::uint32_t* size) override {
        struct stat st {};
        ++gSystemCalls;
        if (::fstat(fd_, &st) != 0) return StatusFromErrno(errno);
        if (st.st_size > static_cast<off_t>(0xFFFFFFFFu)) return HOST_IO_ERROR;
        *size = static_cast<std::uint32_t>(st.st_size);
        return STATUS_OK;
    }

    Status Truncate(std::uint32_t length) override {
        ++gSystemCalls;
        if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return StatusFromErrno(errno);
        return STATUS_OK;
    }

    bool Close() override {
        ++gSystemCalls;
        return ::close(fd_) == 0;
    }

private:
    int fd_;
};

Status OpenWith(const char* path, int flags, bool writable, HostFile* out) {
    if (path == nullptr || out == nullptr) return HOST_BAD_ARGUMENT;
    *out = 0;
    if (OpenFileCount() >= kMaxOpenFiles) return HOST_TOO_MANY_FILES;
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
    return AddOpenFile(std::make_unique<PosixRawFile>(fd), writable, out);
}

Status PxFileOpenRead(const char* path, HostFile* out) { return OpenWith(path, O_RDONLY, false, out); }
Status PxFileOpen(const char* path, HostFile* out) { return OpenWith(path, O_RDWR, true, out); }
Status PxFileCreate(const char* path, std::uint16_t /*mode*/, HostFile* out) {
    return OpenWith(path, O_RDWR | O_CREAT | O_TRUNC, true, out);
}

Status PxFileDelete(const char* path) {
    if (path == nullptr) return HOST_BAD_ARGUMENT;
    std::string resolved = ResolveHostPath(path);
    ++gSystemCalls;
    if (::unlink(resolved.c_str()) != 0) return StatusFromErrno(errno);
    return STATUS_OK;
}

// --- Messages ----------------------------------------------------------------------------

std::uint16_t PxMessageLookup(const void* module, Status id, char* buffer, std::uint16_t limit) {
    return LookupModuleString(module, id, buffer, limit);
}

// --- Character sets -----------------------------------------------------------------------
// Each byte of the picture's code page is converted to UTF-8 with iconv.

class IconvConverter final : public ByteConverter {
public:
    explicit IconvConverter(iconv_t cd) : cd_(cd) {}
    ~IconvConverter() override { iconv_close(cd_); }
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    int ToUtf8(std::uint8_t byte, char* out) override {
        char in = static_cast<char>(byte);
        char* inPtr = &in;
        std::size_t inLeft = 1;
        char* outPtr = out;
        std::size_t outLeft = 4;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
            return -1;
        return static_cast<int>(4 - outLeft);
    }

private:
    iconv_t cd_;
};

std::unique_ptr<ByteConverter> MakeIconvConverter(std::uint16_t codePage) {
    iconv_t cd = iconv_open("UTF-8", codePage == 850 ? "CP850" : "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return std::make_unique<IconvConverter>(cd);
}

Status PxTableRequest(std::uint16_t selector, HostTable* out) {
    return RequestTranslationTable(selector, MakeIconvConverter, out);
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

constexpr HostOps kPosixOps = DefaultHostOpsWith({
    PxFileOpenRead, PxFileOpen, PxFileCreate, PxFileDelete, PxMessageLookup, PxTableRequest,
    PxGetDC, PxGetDeviceCaps, PxSetMapMode, PxDPtoLP, PxReleaseDC,
});

}  // namespace

const HostOps& DefaultHostOps() { return kPosixOps; }

HostStats DefaultHostStats() {
    return HostStats{gSystemCalls, OpenFileCount(), LiveBlockCount(), LiveTableCount()};
}

}  // namespace picf
