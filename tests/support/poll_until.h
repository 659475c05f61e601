// Waiting for what a test can observe (a pixel on the screen, a call the host received), as long
// as the suite allows anywhere on a loaded machine, in place of a fixed pause.
#pragma once

#include <chrono>
#include <thread>

namespace test_support {

constexpr std::chrono::seconds kPatience{60};

// Calls `poll` (the host's idle or its timers) and then asks `done`, every few milliseconds,
// until `done` answers true or kPatience has passed; returns its last answer.
template <class Poll, class Done> bool pollUntil(Poll poll, Done done) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        poll();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace test_support
