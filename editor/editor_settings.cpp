/*
 * Finds, parses and rewrites a small per-user text file that holds one zoom step. Reading and
 * writing both work out the directory from the environment on each call, so no state is kept
 * between calls. The reader hands the file's bytes to the parser, and the writer checks its
 * argument against the same step table before it touches the disk. Zero means no choice, and an
 * empty path means there is nowhere to keep the file.
 */
#include "editor/editor_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#endif

namespace talvo {

namespace {

constexpr int kSteps[] = {100, 125, 150, 175, 200};
// A settings file is a few bytes; anything longer than this is not ours and is ignored.
constexpr std::size_t kLargestFile = 4096;

bool isStep(int percent) {
    for (int step : kSteps)
        if (step == percent)
            return true;
    return false;
}

std::string configDirectory() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty value is passed over and the home directory is tried instead.
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/talvo";
    const char* home = std::getenv("HOME");
#ifdef _WIN32
    if (!home || !home[0])
        home = std::getenv("APPDATA");
#endif
    if (!home || !home[0])
        return std::string();
    return std::string(home) + "/.config/talvo";
}

bool makeDirectory(const std::string& path) {
#ifdef _WIN32
    return _mkdir(path.c_str()) == 0 || errno == EEXIST;
#else
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
#endif
}

} // namespace

int parseEditorScale(const char* text, std::size_t length) {
    int chosen = 0;
    std::size_t at = 0;
    while (at < length) {
        std::size_t end = at;
        while (end < length && text[end] != '\n')
            ++end;
        std::size_t lineEnd = end;
        if (lineEnd > at && text[lineEnd - 1] == '\r')
            --lineEnd;
        static constexpr char kKey[] = "scale=";
        constexpr std::size_t kKeyLength = sizeof kKey - 1;
        // The strict comparison skips a bare "scale=", which leaves an earlier choice standing,
        // and keeps memcmp inside the text.
        if (lineEnd - at > kKeyLength && std::memcmp(text + at, kKey, kKeyLength) == 0) {
            int value = 0;
            // Three digits at most keep the value at 999 or less, so it cannot overflow: "125"
            // builds 1, 12, 125, while "1250" gives 0.
            bool digits = lineEnd - at - kKeyLength <= 3;
            for (std::size_t i = at + kKeyLength; digits && i < lineEnd; ++i) {
                if (text[i] < '0' || text[i] > '9')
                    digits = false;
                else
                    value = value * 10 + (text[i] - '0');
            }
            chosen = digits && isStep(value) ? value : 0;
        }
        at = end + 1;
    }
    return chosen;
}

std::string editorSettingsPath() {
    const std::string directory = configDirectory();
    return directory.empty() ? directory : directory + "/editor.conf";
}

int readUserScale() {
    const std::string path = editorSettingsPath();
    if (path.empty())
        return 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    // The extra byte reveals an oversized file: a read of 4097 bytes exceeds the limit and gives
    // 0.
    char text[kLargestFile + 1];
    const std::size_t length = std::fread(text, 1, sizeof text, file);
    std::fclose(file);
    return length > kLargestFile ? 0 : parseEditorScale(text, length);
}

bool writeUserScale(int percent) {
    const std::string directory = configDirectory();
    if (directory.empty() || !isStep(percent))
        return false;
    const std::size_t slash = directory.rfind('/');
    // The result is ignored because a missing parent makes the next call fail anyway.
    if (slash != std::string::npos && slash > 0)
        makeDirectory(directory.substr(0, slash)); // ~/.config itself may be missing
    if (!makeDirectory(directory))
        return false;
    const std::string path = directory + "/editor.conf";
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fprintf(file, "scale=%d\n", percent) > 0;
    // Buffered bytes may reach the disk only at the close, so a full disk can first show here.
    const bool closed = std::fclose(file) == 0;
#ifdef _WIN32
    std::remove(path.c_str()); // rename does not replace a file there
#endif
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace talvo
