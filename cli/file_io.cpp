// Reading the tool's inputs, and the identity of a file, which the output
// writer takes of its targets here too. One of the few files of the tool
// that use operating-system calls (with output_file.cpp, run_directory.cpp
// and signal_cleanup.cpp).
#include "cli/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

// Reads fd to its end into bytes, at most limit + 1 bytes; false with a
// reason on a read error or when there is more than `limit`.
bool ReadDescriptor(int fd, std::uint64_t limit, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::uint8_t chunk[kChunk];
    std::uint64_t total = 0;
    for (;;) {
        std::uint64_t room = limit + 1 - total;
        std::size_t want = room < kChunk ? static_cast<std::size_t>(room) : kChunk;
        ssize_t n = ::read(fd, chunk, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::string("read error: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) return true;
        total += static_cast<std::uint64_t>(n);
        if (total > limit) {
            error = TooLargeText(limit);
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

// Whether a file of status `st` may be read whole: a regular file of at
// most `limit` bytes. False with the reason otherwise.
bool AcceptableInput(const struct stat& st, std::uint64_t limit, std::string& error) {
    if (S_ISDIR(st.st_mode)) {
        error = "is a directory";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        error = TooLargeText(limit);
        return false;
    }
    return true;
}

// Opens an existing regular file for reading; -1 with a reason. A name
// that is not a regular file is refused from its status, before any open;
// O_NONBLOCK keeps one that changed in between (a FIFO) from waiting for a
// writer, and the descriptor's own status decides.
int OpenRegular(const std::string& path, std::uint64_t limit, struct stat& st, std::string& error) {
    if (::stat(path.c_str(), &st) != 0) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return -1;
    }
    if (!AcceptableInput(st, limit, error)) return -1;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        error = std::string("cannot open: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!AcceptableInput(st, limit, error)) {
        ::close(fd);
        return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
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

bool ReadInputFile(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>& bytes,
                   FileIdentity& identity, std::string& error) {
    bytes.clear();
    identity = FileIdentity();
    std::FILE* file = stdin;
    if (path == "-") {
        _setmode(_fileno(stdin), _O_BINARY);
    } else {
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            error = "is a directory";
            return false;
        }
        if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
            error = "not a regular file";
            return false;
        }
        file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            error = std::string("cannot open: ") + std::strerror(errno);
            return false;
        }
        identity = IdentityOfPath(path);
    }
    std::uint8_t chunk[kChunk];
    std::uint64_t total = 0;
    bool ok = true;
    for (;;) {
        std::uint64_t room = limit + 1 - total;
        std::size_t want = room < kChunk ? static_cast<std::size_t>(room) : kChunk;
        std::size_t n = std::fread(chunk, 1, want, file);
        total += n;
        if (total > limit) {
            error = TooLargeText(limit);
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (n < want) {
            if (std::ferror(file)) {
                error = "read error";
                ok = false;
            }
            break;
        }
    }
    if (file != stdin) std::fclose(file);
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
                   FileIdentity& identity, std::string& error) {
    bytes.clear();
    identity = FileIdentity();
    if (path == "-") {
        identity = IdentityOfInput(path);
        return ReadDescriptor(0, limit, bytes, error);
    }
    struct stat st {};
    int fd = OpenRegular(path, limit, st, error);
    if (fd < 0) return false;
    identity = IdentityOfStat(st);
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    bool ok = ReadDescriptor(fd, limit, bytes, error);
    ::close(fd);
    return ok;
}

bool CopyStandardInput(const std::string& target, std::uint64_t limit, FileIdentity& identity, std::string& error) {
    identity = IdentityOfInput("-");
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
