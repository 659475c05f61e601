#include "presets/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace render {
namespace {

// Temporary names the signal handler removes. Fixed storage: the handler may not allocate.
constexpr int kMaxPending = 8;
constexpr std::size_t kMaxPathBytes = 4096;
char pendingPaths[kMaxPending][kMaxPathBytes];
volatile std::sig_atomic_t pendingUsed[kMaxPending];

int registerPending(const std::string& path) {
    if (path.size() >= kMaxPathBytes)
        return -1;
    for (int i = 0; i < kMaxPending; ++i) {
        if (!pendingUsed[i]) {
            std::memcpy(pendingPaths[i], path.c_str(), path.size() + 1);
            pendingUsed[i] = 1;
            return i;
        }
    }
    return -1;
}

void unregisterPending(int slot) {
    if (slot >= 0)
        pendingUsed[slot] = 0;
}

extern "C" void removePendingAndExit(int signal) {
    for (int i = 0; i < kMaxPending; ++i)
        if (pendingUsed[i])
            unlink(pendingPaths[i]);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void installCleanupOnSignals() {
    std::signal(SIGINT, removePendingAndExit);
    std::signal(SIGTERM, removePendingAndExit);
}

PendingFile::~PendingFile() {
    discard();
}

bool PendingFile::create(const std::string& target, std::string& error) {
    discard();
    if (target.empty() || target.back() == '/') {
        error = "'" + target + "' is not a file name";
        return false;
    }
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        error = target + ": is a folder; give a file name";
        return false;
    }
    target_ = target;
    // A dot-file in the same folder, so the final rename stays on one file system.
    std::string pattern = folderOf(target) + "/." + baseOf(target) + ".partial-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // SIGINT and SIGTERM wait while the file is made and registered: one that came in between
    // would find nothing to remove and leave the file behind.
    sigset_t cleanupSignals, previous;
    sigemptyset(&cleanupSignals);
    sigaddset(&cleanupSignals, SIGINT);
    sigaddset(&cleanupSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &cleanupSignals, &previous);
    fd_ = mkstemp(name.data());
    const int made = errno;
    if (fd_ >= 0) {
        temporary_ = name.data();
        slot_ = registerPending(temporary_);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (fd_ < 0) {
        error =
            target + ": cannot create a file in '" + folderOf(target) + "': " + std::strerror(made);
        return false;
    }
    return true;
}

bool PendingFile::commit(std::string& error) {
    if (temporary_.empty()) {
        error = target_ + ": nothing to write";
        return false;
    }
    if (fd_ >= 0) {
        const int result = close(fd_);
        fd_ = -1;
        if (result != 0) {
            error = target_ + ": write error: " + std::strerror(errno);
            discard();
            return false;
        }
    }
    // mkstemp creates 0600; give the file the usual permissions, within the umask.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temporary_.c_str(), 0666 & ~mask);
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = target_ + ": cannot write: " + std::strerror(errno);
        discard();
        return false;
    }
    unregisterPending(slot_);
    slot_ = -1;
    temporary_.clear();
    return true;
}

void PendingFile::discard() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
    unregisterPending(slot_);
    slot_ = -1;
}

bool writeWholeFile(const std::string& target, const std::vector<std::uint8_t>& bytes,
                    std::string& error) {
    PendingFile file;
    if (!file.create(target, error))
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(file.descriptor(), bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = target + ": write error: " + std::strerror(errno);
            return false;
        }
        done += std::size_t(written);
    }
    return file.commit(error);
}

} // namespace render
