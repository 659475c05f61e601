// Compiled into every test program (talvo_test_folder), never into a library a test makes (the
// plug-in may load it into a process of its own): the program starts with a user configuration
// folder of its own (XDG_CONFIG_HOME), fresh and empty, so that no test reads or writes the
// user's own editor settings (a zoom picked on a developer's machine would change what the editor
// tests see). It is removed when the program ends.
//
// A test that needs a folder of its own to look into still makes one (private_config.h), which
// stands for this one while it lives. The Windows programs run under Wine from scripts that give
// the plug-in the folder themselves where it matters (tests/windows): nothing is changed there.
#ifndef _WIN32

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class FreshUserConfig {
public:
    FreshUserConfig() {
        std::error_code error;
        const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
        if (error)
            return;
        std::string pattern = (temporary / "talvo-test-config-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        directory = pattern;
        setenv("XDG_CONFIG_HOME", directory.c_str(), 1);
    }
    ~FreshUserConfig() {
        std::error_code ignored;
        if (!directory.empty())
            std::filesystem::remove_all(directory, ignored);
    }
    FreshUserConfig(const FreshUserConfig&) = delete;
    FreshUserConfig& operator=(const FreshUserConfig&) = delete;

private:
    std::string directory;
};

const FreshUserConfig freshUserConfig;

} // namespace

#endif
