/*
 * Reads Scala scale and keyboard map files as text and proves them usable by parsing them. Both
 * single-file checks and the two-file path go through one template, which loads a file under the
 * size limit and then runs the parser it was given. The parsed results are thrown away: callers
 * receive text, or a payload built from both texts.
 */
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

// A file read and given to its reader: the reader's refusal names the file.
template <typename Parsed, typename Reader>
bool readTuningFile(const std::string& path, const char* kind, Reader reader, std::string& text,
                    Parsed& parsed, std::string& error) {
    std::string what;
    if (!readText(path, kind, text, error))
        return false;
    // By now `text` already holds the file, so after a refusal the caller's string has changed
    // even though the answer is false.
    if (!reader(text, parsed, what)) {
        error = path + ": " + what;
        return false;
    }
    return true;
}

} // namespace

bool readScaleFile(const std::string& path, std::string& text, std::string& error) {
    talvo::Scale scale;
    return readTuningFile(path, "scale", talvo::readScale, text, scale, error);
}

bool readKeymapFile(const std::string& path, std::string& text, std::string& error) {
    talvo::KeyboardMap map;
    return readTuningFile(path, "keyboard map", talvo::readKeyboardMap, text, map, error);
}

bool readTuningFiles(const std::string& scalePath, const std::string& keymapPath,
                     std::string& payload, std::string& error) {
    std::string scaleText, mapText, what;
    talvo::Scale scale;
    // Stays in force when keymapPath is empty, because the && below then skips the map file and
    // leaves mapText empty.
    talvo::KeyboardMap map = talvo::standardKeyboardMap();
    if (!readTuningFile(scalePath, "scale", talvo::readScale, scaleText, scale, error) ||
        (!keymapPath.empty() &&
         !readTuningFile(keymapPath, "keyboard map", talvo::readKeyboardMap, mapText, map, error)))
        return false;
    talvo::TuningTable table;
    // Each file can parse alone and the pair still fail here; the table itself is not kept.
    if (!talvo::buildTuningTable(scale, map, table, what)) {
        error = (keymapPath.empty() ? scalePath : keymapPath) + ": " + what;
        return false;
    }
    // Assigned only after every check, so a failure leaves the caller's payload untouched.
    payload = talvo::tuningPayload(scaleText, mapText);
    return true;
}

} // namespace render
