/*
 * Joins scale and map texts into one payload, and splits a payload at its first zero byte to
 * compile the table.
 */
#include "tuning/tuning_payload.h"

#include "tuning/scala.h"

namespace talvo {

std::string tuningPayload(std::string_view scaleText, std::string_view mapText) {
    std::string payload(scaleText);
    if (!mapText.empty()) {
        payload.push_back('\0');
        payload.append(mapText);
    }
    return payload;
}

bool compileTuningPayload(const char* bytes, std::size_t size, TuningTable& table,
                          std::string& error) {
    if (size > kMaxTuningBytes) {
        error = "the tuning is longer than " + std::to_string(kMaxTuningBytes) + " bytes";
        return false;
    }
    // Comes before the null check, so a null pointer with size 0 gives equal temperament.
    if (size == 0) {
        table = kEqualTemperament;
        return true;
    }
    if (!bytes) {
        error = "no tuning text";
        return false;
    }
    const std::string_view payload(bytes, size);
    const std::size_t zero = payload.find('\0');
    if (zero == std::string_view::npos)
        return compileTuning(payload, {}, table, error);
    // After a 300-byte scale the map starts at offset 301; later zero bytes stay in the map text.
    return compileTuning(payload.substr(0, zero), payload.substr(zero + 1), table, error);
}

} // namespace talvo
