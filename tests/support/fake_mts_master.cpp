// The fake MTS-ESP library (tests/support/fake_mts_master.h).
#include "tests/support/fake_mts_master.h"

#include <cmath>
#include <cstdlib>

#ifdef _WIN32
// C linkage keeps the exported names unmangled, since both the client and the test find these
// functions by name at run time.
#define FAKE_MTS_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility keeps the symbols exported even where the build hides symbols by default.
#define FAKE_MTS_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

struct Master {
    bool present = true;
    double table[128] = {};
    double channelTables[16][128] = {};
    bool channelUsed[16] = {};
    bool filtered[128] = {};
    bool channelFiltered[16][128] = {};
    // Plain balance of register and deregister calls.
    int clients = 0;
};

Master master;

// Rewrites the state in place but carries the client count over, as clients that registered
// earlier are still there and will deregister later. Key 69 gets 440 Hz in either temperament; 880
// Hz falls on key 88 in nineteen-tone and on key 81 in twelve-tone.
void reset() {
    const int clients = master.clients;
    master = Master();
    master.clients = clients;
    for (int key = 0; key < 128; ++key) {
        master.table[key] = std::getenv("FAKE_MTS_TWELVE_TONE")
                                ? 440.0 * std::pow(2.0, (key - 69) / 12.0)
                                : fake_mts::nineteenToneHz(key);
        for (auto& table : master.channelTables)
            table[key] = master.table[key];
    }
}

// The comma expression runs reset() while the library's statics are initialised, so the tables are
// filled before a client can look them up. It has to stay below `master`, which it writes.
const bool loaded = (reset(), true);

bool validKey(int key) {
    return key >= 0 && key < 128;
}
bool validChannel(int channel) {
    return channel >= 0 && channel < 16;
}

} // namespace

// The library's side, as a client calls it.
FAKE_MTS_EXPORT void MTS_RegisterClient() {
    ++master.clients;
}
FAKE_MTS_EXPORT void MTS_DeregisterClient() {
    --master.clients;
}
FAKE_MTS_EXPORT bool MTS_HasMaster() {
    return loaded && master.present;
}
// The mask keeps the index within 0 to 127 even where char is signed: -1 reads key 127. A channel
// outside 0 to 15 is judged by the common filter alone.
FAKE_MTS_EXPORT bool MTS_ShouldFilterNote(char key, signed char channel) {
    const int k = key & 127;
    return master.filtered[k] || (validChannel(channel) && master.channelFiltered[channel][k]);
}
FAKE_MTS_EXPORT bool MTS_ShouldFilterNoteMultiChannel(char key, signed char channel) {
    return MTS_ShouldFilterNote(key, channel);
}
// Points into `master` itself, so a client that keeps the pointer sees later frequency changes and
// resets.
FAKE_MTS_EXPORT const double* MTS_GetTuningTable() {
    return master.table;
}
FAKE_MTS_EXPORT const double* MTS_GetMultiChannelTuningTable(signed char channel) {
    return validChannel(channel) ? master.channelTables[channel] : nullptr;
}
// Goes by the flag alone: giving a channel a frequency does not switch its table on.
FAKE_MTS_EXPORT bool MTS_UseMultiChannelTuning(signed char channel) {
    return validChannel(channel) && master.channelUsed[channel];
}

// The test's side.
FAKE_MTS_EXPORT void FakeMts_Reset() {
    reset();
}
FAKE_MTS_EXPORT void FakeMts_SetMaster(bool present) {
    master.present = present;
}
// A channel outside 0 to 15 selects the main table. The channel tables are not updated with it:
// setting key 69 to 432 Hz on channel -1 leaves 440 Hz in each of the sixteen.
FAKE_MTS_EXPORT void FakeMts_SetFrequency(int channel, int key, double hz) {
    if (!validKey(key))
        return;
    if (validChannel(channel))
        master.channelTables[channel][key] = hz;
    else
        master.table[key] = hz;
}
FAKE_MTS_EXPORT void FakeMts_UseChannelTable(int channel, bool use) {
    if (validChannel(channel))
        master.channelUsed[channel] = use;
}
FAKE_MTS_EXPORT void FakeMts_Filter(int channel, int key, bool filtered) {
    if (!validKey(key))
        return;
    if (validChannel(channel))
        master.channelFiltered[channel][key] = filtered;
    else
        master.filtered[key] = filtered;
}
FAKE_MTS_EXPORT int FakeMts_Clients() {
    return master.clients;
}
