#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace render {

// Reads the whole regular file at path into bytes. On failure, error holds one line that names
// the file: "cannot open the <kind>" (with the system's reason when there is one), "not a file",
// tooLarge once more than maxBytes have been read, or "read error".
bool readWholeFile(const std::string& path, const char* kind, std::size_t maxBytes,
                   const char* tooLarge, std::vector<std::uint8_t>& bytes, std::string& error);

} // namespace render
