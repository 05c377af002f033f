// The run directory. One of the few files of the tool that use
// operating-system calls.
#include "cli/run_directory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>
#include <system_error>
#include <vector>

#include "cli/file_io.h"
#include "cli/signal_cleanup.h"

#if defined(_WIN32)
#include <random>
#else
#include <unistd.h>

#include "cli/stale_run_directories.h"
#endif

namespace pic2cgm {

namespace {

const char* const kRunFiles[] = {FILTER_TEMPORARY_NAME, STANDARD_INPUT_NAME, CREATED_OUTPUT_NAME};

std::string TemporaryRoot() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && tmpdir[0] != '\0') return tmpdir;
    std::error_code ec;
    std::filesystem::path system = std::filesystem::temp_directory_path(ec);
    if (!ec && !system.empty()) return system.string();
    return "/tmp";
}

}  // namespace

bool RunDirectory::Create(std::string& error) {
    std::string root = AbsolutePath(TemporaryRoot());
    while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
#if defined(_WIN32)
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = std::filesystem::path(root) / ("pic2cgm-" + std::to_string(random()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate.string();
            NoteRunDirectory(path_, kRunFiles, std::size(kRunFiles));
            return true;
        }
    }
    error = "cannot create a private directory under " + root;
    return false;
#else
    std::string pattern = root + "/pic2cgm-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp creates the directory with mode 0700.
    HeldSignals held;
    if (mkdtemp(buffer.data()) == nullptr) {
        error = "cannot create a private directory under " + root + ": " + std::strerror(errno);
        return false;
    }
    path_ = buffer.data();
    NoteRunDirectory(path_, kRunFiles, std::size(kRunFiles));
    lock_ = HoldRunDirectory(path_);
    RemoveStaleRunDirectories(root, path_);
    return true;
#endif
}

RunDirectory::~RunDirectory() {
    if (path_.empty()) return;
    HeldSignals held;
    std::error_code ec;
    try {
        std::filesystem::remove_all(path_, ec);
    } catch (const std::bad_alloc&) {
        // The directory stays; a later run removes it once this one is gone.
    }
    ForgetRunDirectory();
#if !defined(_WIN32)
    if (lock_ >= 0) ::close(lock_);
#endif
}

}  // namespace pic2cgm
