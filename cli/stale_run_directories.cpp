// Stale run directories, on POSIX systems only (beside
// run_directory_posix.cpp).
#include "cli/stale_run_directories.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "cli/run_directory.h"

namespace pic2cgm {

namespace {

constexpr const char* kPrefix = "pic2cgm-";
constexpr std::size_t kRandomPart = 6;  // mkdtemp's XXXXXX
constexpr time_t kMinimumAgeSeconds = 60;

bool StartsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }
bool EndsWith(const std::string& s, const char* suffix) {
    std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// A name a run puts in its directory.
bool IsRunFileName(const std::string& name) {
    if (name == FILTER_TEMPORARY_NAME || name == STANDARD_INPUT_NAME || name == CREATED_OUTPUT_NAME) return true;
    if (StartsWith(name, "PIC2CGM-") && EndsWith(name, ".TMP")) return true;  // the filter's unique names
    return StartsWith(name, std::string(".").append(CREATED_OUTPUT_NAME).append(".").c_str());
}

// The names in the open directory `fd` when all are run files that are
// regular files; false when anything else is there.
bool RunFilesIn(int fd, std::vector<std::string>& names) {
    int copy = ::dup(fd);
    if (copy < 0) return false;
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return false;
    }
    bool only = true;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (!IsRunFileName(name) || ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode)) {
            only = false;
            break;
        }
        names.push_back(name);
    }
    ::closedir(dir);
    return only;
}

// Whether `name` under the open root `rootFd` is a stale run directory of
// this user's, and if so removes it.
void RemoveIfStale(int rootFd, const std::string& name) {
    if (!StartsWith(name, kPrefix) || name.size() != std::strlen(kPrefix) + kRandomPart) return;
    int fd = ::openat(rootFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    bool candidate = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                     (st.st_mode & 07777) == 0700 && ::time(nullptr) - st.st_mtime >= kMinimumAgeSeconds;
    // Held by no one: its run is gone. The lock is kept while it is emptied,
    // so that no other run removes it at the same time.
    std::vector<std::string> names;
    if (candidate && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && RunFilesIn(fd, names)) {
        for (const std::string& file : names) ::unlinkat(fd, file.c_str(), 0);
        ::unlinkat(rootFd, name.c_str(), AT_REMOVEDIR);
    }
    ::close(fd);
}

}  // namespace

int HoldRunDirectory(const std::string& directory) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void RemoveStaleRunDirectories(const std::string& root, const std::string& own) {
    int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return;
    int copy = ::dup(rootFd);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (dir == nullptr) {
        if (copy >= 0) ::close(copy);
        ::close(rootFd);
        return;
    }
    std::vector<std::string> candidates;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (StartsWith(name, kPrefix) && root + "/" + name != own) candidates.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : candidates) RemoveIfStale(rootFd, name);
    ::close(rootFd);
}

}  // namespace pic2cgm
