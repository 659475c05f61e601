// The files one run reads and writes, checked before anything is loaded or written: no output
// may be a file the run reads or another output, and every output must be creatable.
#pragma once

#include <string>
#include <vector>

namespace render {

struct NamedFile {
    std::string role; // how the user gave it: "-o", "--plot", "the MIDI file", ...
    std::string path;
};

// False, with one line naming both files and how each was given, when an output is the same
// file as an input or as another output. Two paths name the same file when both exist with one
// device and inode (hard links), or when they resolve to one absolute path (".", "..",
// symbolic links); an output that does not exist yet is resolved through its folder.
bool outputsAreDistinct(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs,
                        std::string& error);

// False, with one line naming the file, when the output could not be created: its folder (the
// folder of the file its links name) is missing or not writable, the name is a folder or another
// file that is not written (resolveOutputTarget), or a device or FIFO is not writable.
bool outputIsCreatable(const std::string& path, std::string& error);

} // namespace render
