#include "presets/output_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

namespace {

// The kind of a file that is neither regular nor written as a stream, for the message.
const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// The name a dangling symbolic link points at, followed link by link as open(O_CREAT) would.
bool followDanglingLinks(const std::string& path, std::string& end, std::string& error) {
    constexpr int kMaxLinks = 40; // as the kernel allows
    end = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat info {};
        if (lstat(end.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        std::vector<char> buffer(std::size_t(PATH_MAX) + 1);
        const ssize_t length = readlink(end.c_str(), buffer.data(), buffer.size() - 1);
        if (length < 0) {
            error = path + ": cannot read the link " + end + ": " + std::strerror(errno);
            return false;
        }
        const std::string link(buffer.data(), std::size_t(length));
        end = link[0] == '/' ? link : folderOf(end) + "/" + link;
    }
    error = path + ": " + std::strerror(ELOOP);
    return false;
}

} // namespace

bool resolveOutputTarget(const std::string& path, OutputTarget& target, std::string& error) {
    target = OutputTarget{};
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ELOOP) {
            error = path + ": " + std::strerror(ELOOP);
            return false;
        }
        return followDanglingLinks(path, target.path, error);
    }
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
        // Opened by the name given: /dev/stdout and its relatives are links only the kernel
        // can follow.
        target.path = path;
        target.stream = true;
        return true;
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + ": is " + kindOf(info.st_mode) +
                "; talvo-render writes regular files, character devices and FIFOs";
        return false;
    }
    std::vector<char> resolved(std::size_t(PATH_MAX) + 1);
    target.path = realpath(path.c_str(), resolved.data()) ? resolved.data() : path;
    return true;
}

std::string temporaryFolderFor(const OutputTarget& target) {
    if (!target.stream)
        return folderOf(target.path);
    const char* folder = std::getenv("TMPDIR");
    return folder && folder[0] == '/' ? folder : "/tmp";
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
    if (!resolveOutputTarget(target, destination_, error))
        return false;
    target_ = target;
    // A dot-file in the same folder, so the final rename stays on one file system.
    std::string pattern =
        temporaryFolderFor(destination_) + "/." + baseOf(destination_.path) + ".partial-XXXXXX";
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
        error = target + ": cannot create a file in '" + temporaryFolderFor(destination_) +
                "': " + std::strerror(made);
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
    if (destination_.stream)
        return copyIntoStream(error);
    // mkstemp creates 0600; give the file the usual permissions, within the umask.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temporary_.c_str(), 0666 & ~mask);
    if (std::rename(temporary_.c_str(), destination_.path.c_str()) != 0) {
        error = target_ + ": cannot write: " + std::strerror(errno);
        discard();
        return false;
    }
    unregisterPending(slot_);
    slot_ = -1;
    temporary_.clear();
    return true;
}

// The whole output, from the temporary file into the device or FIFO (which waits for a reader,
// as for any program writing into it); the temporary file goes either way.
bool PendingFile::copyIntoStream(std::string& error) {
    const int from = open(temporary_.c_str(), O_RDONLY);
    const int to = from < 0 ? -1 : open(destination_.path.c_str(), O_WRONLY);
    bool copied = from >= 0 && to >= 0;
    // A reader that goes away gives EPIPE here rather than ending the program.
    void (*const previous)(int) = std::signal(SIGPIPE, SIG_IGN);
    char buffer[1 << 16];
    while (copied) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        copied = got > 0;
        for (ssize_t done = 0; copied && done < got;) {
            const ssize_t written = write(to, buffer + done, std::size_t(got - done));
            if (written < 0 && errno == EINTR)
                continue;
            copied = written > 0;
            done += written;
        }
    }
    const int reason = errno;
    std::signal(SIGPIPE, previous);
    if (to >= 0 && close(to) != 0 && copied) {
        copied = false;
        error = target_ + ": write error: " + std::strerror(errno);
    } else if (!copied) {
        error = target_ + ": cannot write: " + std::strerror(reason);
    }
    if (from >= 0)
        close(from);
    discard();
    return copied;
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
