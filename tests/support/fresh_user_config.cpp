// Compiled into every test program (talvo_test_folder), never into a library a test makes (the
// plug-in may load it into a process of its own): the program starts with a user configuration
// folder of its own, fresh and empty, so that no test reads or writes the user's own editor
// settings (a zoom picked on a developer's machine would change what the editor tests see). It
// is removed when the program ends. POSIX: XDG_CONFIG_HOME. Windows: the settings follow HOME
// there, so HOME is the fresh folder and XDG_CONFIG_HOME is cleared.
//
// A test that needs a folder of its own to look into still makes one (private_config.h), which
// stands for this one while it lives.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

class FreshUserConfig {
public:
    FreshUserConfig() {
        std::error_code error;
        const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
        if (error)
            return;
#ifdef _WIN32
        const std::filesystem::path folder =
            temporary / ("talvo-test-config-" + std::to_string(_getpid()));
        if (!std::filesystem::create_directory(folder, error) || error)
            return;
        directory = folder.string();
        _putenv_s("XDG_CONFIG_HOME", "");
        _putenv_s("HOME", directory.c_str());
#else
        std::string pattern = (temporary / "talvo-test-config-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        directory = pattern;
        setenv("XDG_CONFIG_HOME", directory.c_str(), 1);
#endif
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
