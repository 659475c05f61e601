// Output files that appear whole or not at all: written under a temporary name in the target's
// folder and renamed over the target only when complete. An interrupted run (error, SIGINT,
// SIGTERM) leaves neither a half-written target nor the temporary file behind. A symbolic link
// is followed (the file it names is replaced, the link stays); a character device or a FIFO is
// written in place, once the whole output is ready, as a stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

// Where an output goes, its symbolic links followed.
struct OutputTarget {
    std::string path;    // the file to replace or create, or the stream to write into
    bool stream = false; // an existing character device or FIFO
};

// False, with one line naming the output, when it exists as something other than a regular
// file, a character device or a FIFO (a folder, a block device, a socket), or its links loop.
bool resolveOutputTarget(const std::string& path, OutputTarget& target, std::string& error);

// The folder for an output's temporary files: the one of the file it will replace, or the
// system's temporary folder for a stream (whose own folder, as /dev, is no place for them).
std::string temporaryFolderFor(const OutputTarget& target);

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
    bool copyIntoStream(std::string& error);

    std::string target_;       // as the user named it
    OutputTarget destination_; // what it names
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
