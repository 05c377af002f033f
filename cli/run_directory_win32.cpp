// The run directory on Windows: a directory of a random name, created
// where none is; no mark of use and no removal of stale ones.
#include <filesystem>
#include <random>
#include <system_error>

#include "cli/run_directory_platform.h"

namespace pic2cgm {

bool MakePrivateDirectory(const std::string& root, std::string& path, std::string& error) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = std::filesystem::path(root) / ("pic2cgm-" + std::to_string(random()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path = candidate.string();
            return true;
        }
    }
    error = "cannot create a private directory under " + root;
    return false;
}

int ClaimRunDirectory(const std::string& /*root*/, const std::string& /*path*/) { return -1; }

void ReleaseRunDirectory(int /*lock*/) {}

}  // namespace pic2cgm
