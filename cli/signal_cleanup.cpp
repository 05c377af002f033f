// The tool's signal handler and the static storage it reads; the calls it
// makes and its installation are the platform's (signal_cleanup_posix.cpp,
// signal_cleanup_win32.cpp).
#include "cli/signal_cleanup.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "cli/signal_cleanup_platform.h"

namespace pic2cgm {

namespace {

constexpr std::size_t kPathCapacity = 4096;  // PATH_MAX: longer paths cannot be opened either
constexpr std::size_t kRunFileCapacity = 4;

// A path the handler acts on. `armed` is set only after `path` holds the
// whole terminated name, and cleared before it changes.
struct PathSlot {
    volatile std::sig_atomic_t armed = 0;
    char path[kPathCapacity] = {};
};

PathSlot gSibling;
PathSlot gAppend;
volatile std::int64_t gAppendLength = 0;
PathSlot gRunDirectory;
PathSlot gRunFiles[kRunFileCapacity];

bool Fill(PathSlot& slot, const std::string& path) {
    slot.armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (path.empty() || path.size() >= kPathCapacity) return false;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.armed = 1;
    return true;
}

void Clear(PathSlot& slot) {
    slot.armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace

void OnStopSignal(int signal) {
    if (gAppend.armed) CutBack(gAppend.path, gAppendLength);
    if (gSibling.armed) RemoveFile(gSibling.path);
    if (gRunDirectory.armed) {
        for (PathSlot& file : gRunFiles) {
            if (file.armed) RemoveFile(file.path);
        }
        RemoveDirectory(gRunDirectory.path);
    }
    WriteMessage("pic2cgm: stopped by a signal\n");
    std::_Exit(128 + signal);
}

bool NoteRunDirectory(const std::string& directory, const char* const* names, std::size_t count) {
    HeldSignals held;
    Clear(gRunDirectory);
    for (PathSlot& file : gRunFiles) Clear(file);
    if (count > kRunFileCapacity) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!Fill(gRunFiles[i], directory + "/" + names[i])) return false;
    }
    return Fill(gRunDirectory, directory);
}

void ForgetRunDirectory() {
    Clear(gRunDirectory);
    for (PathSlot& file : gRunFiles) Clear(file);
}

bool NoteSibling(const std::string& path) { return Fill(gSibling, path); }
void ForgetSibling() { Clear(gSibling); }

bool NoteAppend(const std::string& path, std::uint64_t length) {
    Clear(gAppend);
    gAppendLength = static_cast<std::int64_t>(length);
    return Fill(gAppend, path);
}

void ForgetAppend() { Clear(gAppend); }

}  // namespace pic2cgm
