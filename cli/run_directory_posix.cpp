// The run directory on POSIX systems: made by mkdtemp, marked as in use
// with a lock, and the stale directories of killed runs removed.
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/run_directory_platform.h"
#include "cli/stale_run_directories.h"

namespace pic2cgm {

bool MakePrivateDirectory(const std::string& root, std::string& path, std::string& error) {
    std::string pattern = root + "/pic2cgm-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp creates the directory with mode 0700.
    if (mkdtemp(buffer.data()) == nullptr) {
        error = "cannot create a private directory under " + root + ": " + std::strerror(errno);
        return false;
    }
    path = buffer.data();
    return true;
}

int ClaimRunDirectory(const std::string& root, const std::string& path) {
    int lock = HoldRunDirectory(path);
    RemoveStaleRunDirectories(root, path);
    return lock;
}

void ReleaseRunDirectory(int lock) {
    if (lock >= 0) ::close(lock);
}

}  // namespace pic2cgm
