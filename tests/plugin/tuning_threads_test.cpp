// Tunings taken on the user-interface thread while the audio thread plays: the hand-over is
// safe (the ThreadSanitizer build runs this), and the sound stays finite throughout.
#include "tests/support/plugin_fixture.h"
#include "tests/support/tuning_files.h"
#include "tuning/tuning_payload.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

namespace {

using test_support::OutputArrays;
using test_support::startedPlugin;

// A spawned thread hands the payloads over 300 times while the test's own thread plays the audio
// thread, rendering 256-frame blocks. Neither waits for the other before the join, so a hand-over
// can fall anywhere in a block.
TEST(TuningThreads, TuningsTakenWhileTheAudioThreadPlays) {
    auto plugin = startedPlugin(44100.0f, 256);
    const std::string payloads[] = {
        talvo::tuningPayload(tuning_files::equalScale(19), ""),
        talvo::tuningPayload(tuning_files::kJust, tuning_files::kJustMap),
        std::string(),
    };
    std::atomic<bool> tuned{false};
    // Refusals are counted here and checked after the join, which keeps test assertions off the
    // spawned thread.
    std::atomic<int> refused{0};
    std::thread ui([&] {
        for (int round = 0; round < 300; ++round) {
            const std::string& payload = payloads[round % 3];
            if (plugin->dispatch(vst2::effVendorSpecific, talvo::kTuningSelector,
                                 static_cast<vst2::VstIntPtr>(payload.size()),
                                 const_cast<char*>(payload.data())) != 1)
                refused.fetch_add(1);
        }
        tuned.store(true);
    });
    OutputArrays out(256);
    host::MidiEvents events;
    bool finite = true;
    int block = 0;
    // Until the other thread is done, and a second after.
    for (int after = 0; after < 172; ++block) {
        events.clear();
        const std::uint8_t key = static_cast<std::uint8_t>(40 + block % 37);
        events.add(0, 0x90, key, 100);
        // Releases the previous block's key 200 frames after the new one starts, so the two
        // overlap: block 5 strikes 45 and releases 44. Adding 36 rather than subtracting 1 keeps
        // the remainder from going negative at block 0.
        events.add(200, 0x80, static_cast<std::uint8_t>(40 + (block + 36) % 37), 0);
        plugin->processEvents(events.get());
        plugin->processReplacing(nullptr, out.get(), 256);
        for (int k = 0; k < 256; ++k)
            finite = finite && std::isfinite(out.left[k]) && std::isfinite(out.right[k]);
        // Counts only blocks rendered once the hand-overs are done: 172 * 256 = 44032 frames.
        if (tuned.load())
            ++after;
    }
    ui.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_TRUE(finite);
    EXPECT_TRUE(out.guardsIntact());
}

} // namespace
