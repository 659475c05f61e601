/*
 * Checks output paths before a run writes to them: that no output is also an input or another
 * output, and that a file can be created at a path. For the first check, each path becomes an
 * Identity, made of device and inode plus a resolved path, and same compares two of them. The
 * second check looks at one path at a time, using stat and access on the target or its folder.
 * Both return false with a message at the first problem.
 */
#include "file_roles.h"
#include "presets/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace render {
namespace {

// realpath fails for a file that does not exist, so the fallback resolves the folder and appends
// the file name. Two spellings of one new file, such as "a.wav" and "./a.wav", then give the same
// text.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX + 1] = {};
    if (realpath(path.c_str(), buffer))
        return buffer;
    // Not there yet: the file the name will create, in its resolved folder.
    if (realpath(folderOf(path).c_str(), buffer)) {
        const std::string folder = buffer;
        // The root folder already ends in a slash; without this case a file in it would become
        // "//a.wav".
        return (folder == "/" ? "" : folder) + "/" + baseOf(path);
    }
    return "";
}

struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path; // resolved; empty when even the folder does not resolve
};

Identity identify(const std::string& path) {
    Identity id;
    struct stat info {};
    // stat follows symbolic links, so a link and its target get the same device and inode.
    if (stat(path.c_str(), &info) == 0) {
        id.exists = true;
        id.device = info.st_dev;
        id.inode = info.st_ino;
    }
    id.path = resolved(path);
    return id;
}

// Device and inode catch hard links, whose paths differ; the path comparison catches files not
// there yet. Empty paths never match, or two unresolvable names would count as one file.
bool same(const Identity& a, const Identity& b) {
    if (a.exists && b.exists && a.device == b.device && a.inode == b.inode)
        return true;
    return !a.path.empty() && a.path == b.path;
}

std::string describe(const NamedFile& file) {
    return file.role + " " + file.path;
}

} // namespace

bool outputsAreDistinct(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs,
                        std::string& error) {
    std::vector<Identity> inputIds;
    for (const NamedFile& input : inputs)
        inputIds.push_back(identify(input.path));
    std::vector<Identity> outputIds;
    for (const NamedFile& output : outputs)
        outputIds.push_back(identify(output.path));
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (same(outputIds[o], inputIds[i])) {
                error = describe(outputs[o]) + ": is the same file as " + describe(inputs[i]) +
                        ", which this run reads; give " + outputs[o].role + " another file";
                return false;
            }
        }
        // Comparing with earlier outputs only covers each pair once and keeps an output from
        // matching itself. Inputs are not compared with each other, so one file may be read in two
        // roles.
        for (std::size_t other = 0; other < o; ++other) {
            if (same(outputIds[o], outputIds[other])) {
                error = describe(outputs[o]) + ": is the same file as " + describe(outputs[other]) +
                        "; give each output a file of its own";
                return false;
            }
        }
    }
    return true;
}

bool outputIsCreatable(const std::string& path, std::string& error) {
    if (path.empty() || path.back() == '/') {
        error = "'" + path + "' is not a file name";
        return false;
    }
    struct stat info {};
    // A failing stat is no error here, since the output may not exist yet.
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = path + ": is a folder; give a file name";
        return false;
    }
    OutputTarget target;
    if (!resolveOutputTarget(path, target, error))
        return false;
    // A stream target needs write permission on itself, so the folder checks below are skipped.
    if (target.stream) {
        if (access(target.path.c_str(), W_OK) != 0) {
            error = path + ": cannot write: " + std::strerror(errno);
            return false;
        }
        return true;
    }
    const std::string folder = folderOf(target.path);
    // Holds the first failure as an errno value. ENOTDIR is set by hand because stat succeeded in
    // that case and left no error code.
    int reason = 0;
    if (stat(folder.c_str(), &info) != 0)
        reason = errno;
    else if (!S_ISDIR(info.st_mode))
        reason = ENOTDIR;
    else if (access(folder.c_str(), W_OK | X_OK) != 0)
        reason = errno;
    if (reason != 0) {
        error = path + ": cannot create a file in '" + folder + "': " + std::strerror(reason);
        return false;
    }
    return true;
}

} // namespace render
