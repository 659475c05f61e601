/*
 * Loads a file into memory in one call, with a cap on its size. The path is checked with stat
 * before it is opened, and each failure returns at once with its own message.
 */
#include "presets/file_input.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace render {

bool readWholeFile(const std::string& path, const char* kind, std::size_t maxBytes,
                   const char* tooLarge, std::vector<std::uint8_t>& bytes, std::string& error) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        error = path + ": cannot open the " + kind + ": " + std::strerror(errno);
        return false;
    }
    // Also turns away FIFOs, whose opening could block until a writer appears.
    if (!S_ISREG(info.st_mode)) {
        error = path + ": not a file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open the " + kind;
        return false;
    }
    bytes.clear();
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        // Checked after each block, so bytes never exceeds maxBytes by more than one 64 KiB
        // buffer.
        if (bytes.size() > maxBytes) {
            error = path + ": " + tooLarge;
            return false;
        }
    }
    if (in.bad()) {
        error = path + ": read error";
        return false;
    }
    return true;
}

} // namespace render
