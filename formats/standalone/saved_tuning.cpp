#include "formats/standalone/saved_tuning.h"

#include "formats/standalone/saved_state.h"
#include "presets/file_input.h"
#include "presets/output_file.h"
#include "presets/tuning_files.h"
#include "tuning/scala.h"
#include "tuning/tuning_payload.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace talvo::standalone {

namespace {

bool sendTuning(adapter::EmbeddedPlugin& plugin, const std::string& payload) {
    return plugin.vendorSpecific(kTuningSelector, static_cast<vst2::VstIntPtr>(payload.size()),
                                 const_cast<char*>(payload.data())) == 1;
}

void remember(const std::string& path, const std::string& payload) {
    std::string error;
    const std::size_t slash = path.find_last_of('/');
    if (!makeFolders(path.substr(0, slash), error) ||
        !render::writeWholeFile(path, std::vector<std::uint8_t>(payload.begin(), payload.end()),
                                error))
        std::fprintf(stderr, "talvo: the tuning is not remembered: %s\n", error.c_str());
}

// The remembered tuning, if there is one.
void playRemembered(const std::string& path, adapter::EmbeddedPlugin& plugin) {
    if (path.empty() || access(path.c_str(), F_OK) != 0)
        return;
    std::vector<std::uint8_t> bytes;
    std::string error;
    TuningTable table;
    if (!render::readWholeFile(path, "remembered tuning", kMaxTuningBytes, "larger than any tuning",
                               bytes, error)) {
        std::fprintf(stderr, "talvo: %s; playing in equal temperament\n", error.c_str());
        return;
    }
    const std::string payload(bytes.begin(), bytes.end());
    if (!compileTuningPayload(payload.data(), payload.size(), table, error) ||
        !sendTuning(plugin, payload)) {
        std::fprintf(stderr,
                     "talvo: %s: %s; playing in equal temperament (--tuning FILE.scl or --tuning "
                     "none replaces it)\n",
                     path.c_str(), error.c_str());
        return;
    }
    Scale scale;
    readScale(std::string_view(payload.data(), std::strlen(payload.c_str())), scale, error);
    std::fprintf(stderr,
                 "talvo: playing in the remembered tuning \"%s\" (--tuning none forgets it)\n",
                 scale.description.c_str());
}

} // namespace

std::string tuningFilePath(const std::string& statePath) {
    const std::size_t slash = statePath.find_last_of('/');
    return slash == std::string::npos ? "" : statePath.substr(0, slash) + "/state.tuning";
}

bool chooseTuning(const std::string& scalePath, const std::string& keymapPath,
                  const std::string& statePath, adapter::EmbeddedPlugin& plugin) {
    const std::string path = tuningFilePath(statePath);
    if (!keymapPath.empty() && (scalePath.empty() || scalePath == "none")) {
        std::fprintf(stderr, "talvo: --keymap %s: a keyboard map needs --tuning FILE.scl\n",
                     keymapPath.c_str());
        return false;
    }
    if (scalePath.empty()) {
        playRemembered(path, plugin);
        return true;
    }
    if (scalePath == "none") {
        if (!path.empty() && unlink(path.c_str()) != 0 && errno != ENOENT)
            std::fprintf(stderr, "talvo: %s could not be removed: %s\n", path.c_str(),
                         std::strerror(errno));
        return true;
    }
    std::string payload, error;
    if (!render::readTuningFiles(scalePath, keymapPath, payload, error)) {
        std::fprintf(stderr, "talvo: %s\n", error.c_str());
        return false;
    }
    if (!sendTuning(plugin, payload)) {
        std::fprintf(stderr, "talvo: %s: the instrument refused the tuning\n", scalePath.c_str());
        return false;
    }
    if (!path.empty())
        remember(path, payload);
    return true;
}

} // namespace talvo::standalone
