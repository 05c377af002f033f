// The signal handler's calls, its installation and the holding of the
// stop signals on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "cli/signal_cleanup.h"
#include "cli/signal_cleanup_platform.h"

namespace pic2cgm {

namespace {

int gHoldDepth = 0;

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void WriteMessage(const char* text) {
    std::size_t length = std::strlen(text);
    ssize_t ignored = ::write(2, text, length);
    (void)ignored;
}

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

void EndOnBrokenPipe() {
    struct sigaction deliver {};
    deliver.sa_handler = SIG_DFL;
    sigemptyset(&deliver.sa_mask);
    sigaction(SIGPIPE, &deliver, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(SIGPIPE);
    ::_exit(128 + SIGPIPE);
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

}  // namespace pic2cgm
