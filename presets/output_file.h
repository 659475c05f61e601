// Output files that appear whole or not at all: written under a temporary name in the target's
// folder and renamed over the target only when complete. An interrupted run (error, SIGINT,
// SIGTERM) leaves neither a half-written target nor the temporary file behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile(); // removes the temporary file unless commit() succeeded
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the temporary file next to `target`; false and a message on failure.
    bool create(const std::string& target, std::string& error);
    int descriptor() const { return fd_; }
    // Hands the descriptor to someone who will close it (libsndfile); commit() then skips close.
    void releaseDescriptor() { fd_ = -1; }

    // Closes (unless released) and renames over the target.
    bool commit(std::string& error);
    void discard();
    const std::string& target() const { return target_; }

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    int slot_ = -1; // place in the signal-cleanup table
};

// Writes `bytes` to `target` through a PendingFile.
bool writeWholeFile(const std::string& target, const std::vector<std::uint8_t>& bytes,
                    std::string& error);

// The folder a path names its file in ("." for a bare name, "/" at the root), and the file's
// own name.
std::string folderOf(const std::string& path);
std::string baseOf(const std::string& path);

// Installs SIGINT/SIGTERM handlers that remove pending temporary files, then exit.
void installCleanupOnSignals();

} // namespace render
