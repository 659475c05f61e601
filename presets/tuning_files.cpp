#include "presets/tuning_files.h"

#include "presets/file_input.h"
#include "tuning/scala.h"
#include "tuning/tuning_payload.h"

#include <cstdint>
#include <vector>

namespace render {

namespace {

// Each file may take half of the payload.
constexpr std::size_t kMaxFileBytes = talvo::kMaxTuningBytes / 2;

bool readText(const std::string& path, const char* kind, std::string& text, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(path, kind, kMaxFileBytes, "larger than any tuning file (512 KiB)", bytes,
                       error))
        return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

} // namespace

bool readTuningFiles(const std::string& scalePath, const std::string& keymapPath,
                     std::string& payload, std::string& error) {
    std::string scaleText, mapText, what;
    talvo::Scale scale;
    talvo::KeyboardMap map = talvo::standardKeyboardMap();
    if (!readText(scalePath, "scale", scaleText, error))
        return false;
    if (!talvo::readScale(scaleText, scale, what)) {
        error = scalePath + ": " + what;
        return false;
    }
    if (!keymapPath.empty()) {
        if (!readText(keymapPath, "keyboard map", mapText, error))
            return false;
        if (!talvo::readKeyboardMap(mapText, map, what)) {
            error = keymapPath + ": " + what;
            return false;
        }
    }
    talvo::TuningTable table;
    if (!talvo::buildTuningTable(scale, map, table, what)) {
        error = (keymapPath.empty() ? scalePath : keymapPath) + ": " + what;
        return false;
    }
    payload = talvo::tuningPayload(scaleText, mapText);
    return true;
}

} // namespace render
