// How a tuning crosses a plug-in boundary and lives in a plug-in's state: as text, the .scl file
// followed by one zero byte and the .kbm file (zero byte and map left out for the standard map);
// no bytes at all for twelve-tone equal temperament.
//
// Through VST 2 it is the dispatcher's effVendorSpecific with index kTuningSelector, value the
// payload's length in bytes (0 to kMaxTuningBytes) and ptr the payload. The answer is 1 when the
// plug-in takes the tuning, 0 when it refuses it (nothing changes).
//
// The payload playing is read back through effVendorSpecific with index kTuningCopySelector,
// value the buffer's capacity in bytes and ptr the buffer: the answer is the payload's length
// (0 for equal temperament), and the payload is copied only when ptr is not null and the capacity
// holds it.
#pragma once

#include "engine/tuning.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvo {

// 'TlTu', packed with the first character in the most significant byte.
constexpr std::int32_t kTuningSelector = 0x546C5475;
// 'TlTc'.
constexpr std::int32_t kTuningCopySelector = 0x546C5463;
constexpr std::size_t kMaxTuningBytes = std::size_t{1} << 20;

std::string tuningPayload(std::string_view scaleText, std::string_view mapText);

// A payload to its table: false (with the reason) when it is longer than kMaxTuningBytes or its
// texts are refused. An empty payload gives the equal temperament.
bool compileTuningPayload(const char* bytes, std::size_t size, TuningTable& table,
                          std::string& error);

} // namespace talvo
