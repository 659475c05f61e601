// The Scala reader on any bytes, as the plug-in takes a tuning from a host: a payload it accepts
// gives a table of finite pitches within the limit; one it refuses says why in one line and
// leaves the table as it was.
#include "fuzz/fuzz_support.h"
#include "tuning/tuning_payload.h"

#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    talvo::TuningTable table;
    table.pitch[0] = -1.0f;
    std::string error;
    if (!talvo::compileTuningPayload(reinterpret_cast<const char*>(data), size, table, error)) {
        fuzz::require(!error.empty() && error.find('\n') == std::string::npos);
        fuzz::require(table.pitch[0] == -1.0f);
        return 0;
    }
    for (int key = 0; key < talvo::TuningTable::kNotes; ++key)
        fuzz::require(std::isfinite(table.pitch[key]) &&
                      std::fabs(table.pitch[key]) <= talvo::TuningTable::kPitchLimit);
    return 0;
}
