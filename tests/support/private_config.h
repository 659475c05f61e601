// A private XDG_CONFIG_HOME for a test: a fresh directory under the temporary directory, set for
// the process (the plug-in reads it in process) and removed, with the old value back, at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

class PrivateConfigHome {
public:
    PrivateConfigHome() {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadOld = old != nullptr;
        if (old)
            oldValue = old;
        std::string pattern = (std::filesystem::temp_directory_path() / "talvo-config-XXXXXX");
        if (mkdtemp(pattern.data()))
            directory = pattern;
        setenv("XDG_CONFIG_HOME", directory.c_str(), 1);
    }
    ~PrivateConfigHome() {
        if (hadOld)
            setenv("XDG_CONFIG_HOME", oldValue.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        if (!directory.empty())
            std::filesystem::remove_all(directory, ignored);
    }
    PrivateConfigHome(const PrivateConfigHome&) = delete;
    PrivateConfigHome& operator=(const PrivateConfigHome&) = delete;

    bool ok() const { return !directory.empty(); }
    std::string settingsPath() const { return directory + "/talvo/editor.conf"; }
    // The settings file's text; empty when there is none.
    std::string settings() const {
        std::ifstream in(settingsPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string directory;
    std::string oldValue;
    bool hadOld = false;
};

} // namespace test_support
