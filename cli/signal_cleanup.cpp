// The tool's signal handler and the static storage it reads. One of the
// few files of the tool that use operating-system calls.
#include "cli/signal_cleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>

#if defined(_WIN32)
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
int gHoldDepth = 0;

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

void WriteMessage(const char* text) {
    std::size_t length = std::strlen(text);
#if defined(_WIN32)
    _write(2, text, static_cast<unsigned>(length));
#else
    ssize_t ignored = ::write(2, text, length);
    (void)ignored;
#endif
}

#if defined(_WIN32)

void CutBack(const char* path, std::int64_t length) {
    int fd = _open(path, _O_WRONLY | _O_BINARY);
    if (fd < 0) return;
    if (_filelengthi64(fd) > length) _chsize_s(fd, length);
    _close(fd);
}

void RemoveFile(const char* path) { _unlink(path); }
void RemoveDirectory(const char* path) { _rmdir(path); }

#else

void CutBack(const char* path, std::int64_t length) {
    int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > length) {
        int ignored = ::ftruncate(fd, static_cast<off_t>(length));
        (void)ignored;
    }
    ::close(fd);
}

void RemoveFile(const char* path) { ::unlink(path); }
void RemoveDirectory(const char* path) { ::rmdir(path); }

#endif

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
    _exit(128 + signal);
}

}  // namespace

#if defined(_WIN32)

void InstallSignalCleanup() {
    for (int signal : {SIGINT, SIGTERM}) {
        if (std::signal(signal, OnStopSignal) == SIG_IGN) std::signal(signal, SIG_IGN);
    }
}

HeldSignals::HeldSignals() { ++gHoldDepth; }
HeldSignals::~HeldSignals() { --gHoldDepth; }

#else

namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void InstallSignalCleanup() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_mask = StopSignals();  // one handler at a time
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored on entry (SIGHUP under nohup) stays ignored.
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

HeldSignals::HeldSignals() {
    if (gHoldDepth++ == 0) {
        sigset_t set = StopSignals();
        sigprocmask(SIG_BLOCK, &set, nullptr);
    }
}

HeldSignals::~HeldSignals() {
    if (--gHoldDepth == 0) {
        sigset_t set = StopSignals();
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
    }
}

#endif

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
