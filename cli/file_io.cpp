// Reading the tool's inputs, and the identity of a file, which the output
// writer takes of its targets here too. One of the few files of the tool
// that use operating-system calls (with output_file.cpp, run_directory.cpp
// and signal_cleanup.cpp).
#include "cli/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <functional>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pic2cgm {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// A failed read's reason and fault, together: false, for returning.
bool Fail(std::string& error, ReadFault* fault, ReadFault why, const std::string& text) {
    error = text;
    if (fault != nullptr) *fault = why;
    return false;
}

#if !defined(_WIN32)

// The identity of a file from its status: every identity the tool takes
// of a path or a descriptor is made here.
FileIdentity IdentityOfStat(const struct stat& st) {
    FileIdentity identity;
    if (!S_ISREG(st.st_mode)) return identity;
    identity.known = true;
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.inode = static_cast<std::uint64_t>(st.st_ino);
    return identity;
}

// The fault of a failed stat or open.
ReadFault FaultOfErrno(int code) {
    switch (code) {
        case ENOENT:
        case ENOTDIR: return ReadFault::Missing;
        case EACCES:
        case EPERM:
        case ELOOP: return ReadFault::Denied;
        case EISDIR: return ReadFault::Directory;
        case ENXIO: return ReadFault::NotRegular;
        case EMFILE:
        case ENFILE: return ReadFault::TooManyFiles;
        case ENOMEM: return ReadFault::OutOfMemory;
        default: return ReadFault::ReadError;
    }
}

bool FailOpen(std::string& error, ReadFault* fault) {
    int code = errno;
    return Fail(error, fault, FaultOfErrno(code), std::string("cannot open: ") + std::strerror(code));
}

// Reads fd to its end into bytes, at most limit + 1 bytes; false with a
// reason on a read error or when there is more than `limit`.
bool ReadDescriptor(int fd, std::uint64_t limit, std::vector<std::uint8_t>& bytes, std::string& error,
                    ReadFault* fault) {
    std::uint8_t chunk[kChunk];
    std::uint64_t total = 0;
    for (;;) {
        std::uint64_t room = limit + 1 - total;
        std::size_t want = room < kChunk ? static_cast<std::size_t>(room) : kChunk;
        ssize_t n = ::read(fd, chunk, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(error, fault, ReadFault::ReadError, std::string("read error: ") + std::strerror(errno));
        if (n == 0) return true;
        total += static_cast<std::uint64_t>(n);
        if (total > limit) return Fail(error, fault, ReadFault::TooLarge, TooLargeText(limit));
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

// Whether a file of status `st` may be read whole: a regular file of at
// most `limit` bytes from `offset` on. False with the reason otherwise.
bool AcceptableInput(const struct stat& st, std::uint64_t offset, std::uint64_t limit, std::string& error,
                     ReadFault* fault) {
    if (S_ISDIR(st.st_mode)) return Fail(error, fault, ReadFault::Directory, "is a directory");
    if (!S_ISREG(st.st_mode)) return Fail(error, fault, ReadFault::NotRegular, "not a regular file");
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    if (size > offset && size - offset > limit) return Fail(error, fault, ReadFault::TooLarge, TooLargeText(limit));
    return true;
}

// Opens an existing regular file for reading; -1 with a reason. A name
// that is not a regular file, or one over `limit`, is refused from its
// status, before any open; O_NONBLOCK keeps one that changed in between (a
// FIFO) from waiting for a writer, and the descriptor's own status decides.
int OpenRegular(const std::string& path, std::uint64_t limit, struct stat& st, std::string& error, ReadFault* fault) {
    if (::stat(path.c_str(), &st) != 0) {
        FailOpen(error, fault);
        return -1;
    }
    if (!AcceptableInput(st, 0, limit, error, fault)) return -1;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        FailOpen(error, fault);
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        FailOpen(error, fault);
        ::close(fd);
        return -1;
    }
    if (!AcceptableInput(st, 0, limit, error, fault)) {
        ::close(fd);
        return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Whether standard input may be read under `limit`: false after setting
// the reason when it is a regular file holding more than `limit` bytes
// from where it stands. Anything else passes (the read of a pipe stops at
// limit + 1 bytes); `expected` gets what a regular file holds from there.
bool StandardInputFits(std::uint64_t limit, std::uint64_t& expected, std::string& error, ReadFault* fault) {
    expected = 0;
    struct stat st {};
    if (::fstat(0, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    off_t at = ::lseek(0, 0, SEEK_CUR);
    std::uint64_t offset = at > 0 ? static_cast<std::uint64_t>(at) : 0;
    if (!AcceptableInput(st, offset, limit, error, fault)) return false;
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    expected = size > offset ? size - offset : 0;
    return true;
}

#endif

}  // namespace

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

const InputFile* FindSameFile(const std::vector<InputFile>& inputs, const FileIdentity& output) {
    for (const InputFile& input : inputs) {
        if (SameFile(input.identity, output)) return &input;
    }
    return nullptr;
}

FileIdentity IdentityOfInput(const std::string& path) {
    return path == "-" ? IdentityOfDescriptor(0) : IdentityOfPath(path);
}

std::string InputName(const std::string& path) { return path == "-" ? "standard input" : path; }

std::string TooLargeText(std::uint64_t limit) { return "too large (over " + std::to_string(limit) + " bytes)"; }

#if defined(_WIN32)

FileIdentity IdentityOfPath(const std::string& path) {
    FileIdentity identity;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return identity;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    if (ec) return identity;
    identity.known = true;
    identity.inode = std::hash<std::string>()(canonical.string());
    return identity;
}

FileIdentity IdentityOfDescriptor(int /*fd*/) { return FileIdentity(); }

namespace {

// Opens the picture or file at `path` for reading, refusing from its
// status what is not a regular file or is over `limit`; null with the
// reason.
std::FILE* OpenRegular(const std::string& path, std::uint64_t limit, std::uint64_t& size, std::string& error,
                       ReadFault* fault) {
    std::error_code ec;
    std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status)) {
        Fail(error, fault, ReadFault::Directory, "is a directory");
        return nullptr;
    }
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        Fail(error, fault, ReadFault::NotRegular, "not a regular file");
        return nullptr;
    }
    size = std::filesystem::exists(status) ? std::filesystem::file_size(path, ec) : 0;
    if (!ec && size > limit) {
        Fail(error, fault, ReadFault::TooLarge, TooLargeText(limit));
        return nullptr;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        int code = errno;
        ReadFault why = code == ENOENT ? ReadFault::Missing : code == EACCES ? ReadFault::Denied : ReadFault::ReadError;
        Fail(error, fault, why, std::string("cannot open: ") + std::strerror(code));
    }
    return file;
}

// Reads `file` to its end into bytes, at most limit + 1 bytes.
bool ReadStream(std::FILE* file, std::uint64_t limit, std::vector<std::uint8_t>& bytes, std::string& error,
                ReadFault* fault) {
    std::uint8_t chunk[kChunk];
    std::uint64_t total = 0;
    for (;;) {
        std::uint64_t room = limit + 1 - total;
        std::size_t want = room < kChunk ? static_cast<std::size_t>(room) : kChunk;
        std::size_t n = std::fread(chunk, 1, want, file);
        total += n;
        if (total > limit) return Fail(error, fault, ReadFault::TooLarge, TooLargeText(limit));
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (n < want) return std::ferror(file) ? Fail(error, fault, ReadFault::ReadError, "read error") : true;
    }
}

}  // namespace

bool ReadInputFile(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>& bytes,
                   FileIdentity& identity, std::string& error, ReadFault* fault) {
    bytes.clear();
    identity = FileIdentity();
    if (fault != nullptr) *fault = ReadFault::None;
    std::FILE* file = stdin;
    std::uint64_t size = 0;
    if (path == "-") {
        _setmode(_fileno(stdin), _O_BINARY);
    } else {
        file = OpenRegular(path, limit, size, error, fault);
        if (file == nullptr) return false;
        identity = IdentityOfPath(path);
    }
    bool ok = false;
    try {
        bytes.reserve(static_cast<std::size_t>(size));
        ok = ReadStream(file, limit, bytes, error, fault);
    } catch (const std::bad_alloc&) {
        Fail(error, fault, ReadFault::OutOfMemory, "out of memory");
    }
    if (file != stdin) std::fclose(file);
    if (!ok) std::vector<std::uint8_t>().swap(bytes);
    return ok;
}

bool CopyStandardInput(const std::string& target, std::uint64_t limit, FileIdentity& identity, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!ReadInputFile("-", limit, bytes, identity, error)) return false;
    int fd = _open(target.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        error = "cannot copy it into the run directory: " + std::string(std::strerror(errno));
        return false;
    }
    bool ok = bytes.empty() || _write(fd, bytes.data(), static_cast<unsigned>(bytes.size())) ==
                                   static_cast<int>(bytes.size());
    ok = _close(fd) == 0 && ok;
    if (!ok) {
        error = "cannot copy it into the run directory";
        std::remove(target.c_str());
    }
    return ok;
}

bool RegularFileSize(const std::string& path, std::uint64_t& size) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    size = std::filesystem::file_size(path, ec);
    return !ec;
}

#else

FileIdentity IdentityOfPath(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return FileIdentity();
    return IdentityOfStat(st);
}

FileIdentity IdentityOfDescriptor(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return FileIdentity();
    return IdentityOfStat(st);
}

bool ReadInputFile(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>& bytes,
                   FileIdentity& identity, std::string& error, ReadFault* fault) {
    bytes.clear();
    identity = FileIdentity();
    if (fault != nullptr) *fault = ReadFault::None;
    int fd = 0;
    std::uint64_t expected = 0;
    if (path == "-") {
        identity = IdentityOfInput(path);
        if (!StandardInputFits(limit, expected, error, fault)) return false;
    } else {
        struct stat st {};
        fd = OpenRegular(path, limit, st, error, fault);
        if (fd < 0) return false;
        identity = IdentityOfStat(st);
        expected = static_cast<std::uint64_t>(st.st_size);
    }
    bool ok = false;
    try {
        bytes.reserve(static_cast<std::size_t>(expected));
        ok = ReadDescriptor(fd, limit, bytes, error, fault);
    } catch (const std::bad_alloc&) {
        Fail(error, fault, ReadFault::OutOfMemory, "out of memory");
    }
    if (fd != 0) ::close(fd);
    if (!ok) std::vector<std::uint8_t>().swap(bytes);
    return ok;
}

bool CopyStandardInput(const std::string& target, std::uint64_t limit, FileIdentity& identity, std::string& error) {
    identity = IdentityOfInput("-");
    std::uint64_t expected = 0;
    if (!StandardInputFits(limit, expected, error, nullptr)) return false;
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        error = std::string("cannot copy it into the run directory: ") + std::strerror(errno);
        return false;
    }
    std::uint8_t chunk[kChunk];
    std::uint64_t total = 0;
    bool ok = true;
    while (ok) {
        std::uint64_t room = limit + 1 - total;
        std::size_t want = room < kChunk ? static_cast<std::size_t>(room) : kChunk;
        ssize_t n = ::read(0, chunk, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::string("read error: ") + std::strerror(errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        if (total > limit) {
            error = TooLargeText(limit);
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, chunk + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                error = std::string("cannot copy it into the run directory: ") + std::strerror(errno);
                ok = false;
                break;
            }
            done += w;
        }
    }
    if (::close(out) != 0 && ok) {
        error = std::string("cannot copy it into the run directory: ") + std::strerror(errno);
        ok = false;
    }
    if (!ok) ::unlink(target.c_str());
    return ok;
}

bool RegularFileSize(const std::string& path, std::uint64_t& size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

#endif

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return path;
    return absolute.lexically_normal().string();
}

}  // namespace pic2cgm
