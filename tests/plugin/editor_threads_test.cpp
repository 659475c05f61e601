// The editor while another thread automates, as hosts do from their audio thread: the built
// plug-in file takes a stream of setParameter calls (any index, garbage values too) on a second
// thread while the user-interface thread opens the editor, idles it, drags, clicks, types, turns
// the wheel, changes programs and closes it again, hundreds of times; in real X11 windows of the
// host's when there is a display. Run under the sanitizers, the editor's views and the panel's
// lifetime must show no race and no use after free.
#include "host/host.h"
#include "tests/support/host_windows.h"
#include "tests/support/plugin_fixture.h"
#include "tests/support/poll_until.h"

#include <gtest/gtest.h>

#ifdef TALVO_TEST_X11
#include "tests/support/x11_host_window.h" // after gtest: Xlib defines None and Bool as macros
#endif

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <thread>

namespace {

using test_support::pluginLibrary;
using Input = HostWindows::Input;

constexpr int kOsc1OnOff = 5;
// Visits of the user-interface thread: TALVO_EDITOR_ROUNDS, or 200. ThreadSanitizer tells a
// race from the order of the accesses, not from their overlapping, so its run takes fewer.
int rounds() {
    const char* text = std::getenv("TALVO_EDITOR_ROUNDS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 200;
}

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    int range(int lo, int hi) { return lo + int(next() % std::uint64_t(hi - lo + 1)); }
    float unit() { return float(next() >> 40) / float(1ull << 24); }

private:
    std::uint64_t state_;
};

float automationValue(Random& random) {
    static const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                1e30f,
                                -1.0f,
                                2.0f,
                                0.0f,
                                1.0f};
    return random.range(0, 3) == 0 ? odd[random.range(0, 7)] : random.unit();
}

vst2::VstIntPtr wheel(host::Plugin& plugin, float distance) {
    constexpr vst2::VstInt32 selector = vst2::fourCharCode('s', 't', 'C', 'A');
    constexpr vst2::VstInt32 value = vst2::fourCharCode('W', 'h', 'e', 'e');
    return plugin.dispatch(vst2::effVendorSpecific, selector, value, nullptr, distance);
}

// The red of the screen at a point of a window of ours (the editor's child covers it), 0 .. 255;
// -1 without X11.
int screenRed(void* window, int x, int y) {
#ifdef TALVO_TEST_X11
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    const auto handle = static_cast<Window>(reinterpret_cast<std::uintptr_t>(window));
    const int red = test_support::screenRed(display, handle, x, y);
    XCloseDisplay(display);
    return red;
#else
    (void)window, (void)x, (void)y;
    return -1;
#endif
}

// What a user does in one visit to the open panel: knob drags, switch clicks, entries in the
// number fields, wheel turns; idles between them, as the host's timer gives them.
void useThePanel(host::Plugin& plugin, HostWindows* windows, void* window, Random& random) {
    static const int knobs[][2] = {{608, 58}, {34, 170}, {538, 268}, {482, 114}, {308, 338}};
    static const int fields[][2] = {{34, 114}, {104, 114}, {174, 114}, {34, 534}, {90, 534}};
    static const int switches[][2] = {{244, 240}, {300, 240}, {538, 170}, {398, 338}};
    auto send = [&](Input input, int x, int y, int detail) {
        if (windows && window)
            windows->send(window, input, x, y, detail);
    };
    for (int step = random.range(2, 6); step > 0; --step) {
        switch (random.range(0, 4)) {
        case 0: {
            const auto* at = knobs[random.range(0, 4)];
            send(Input::Press, at[0], at[1], 0);
            for (int dy = 4; dy <= 24; dy += 10)
                send(Input::Drag, at[0], at[1] - dy * (random.range(0, 1) ? 1 : -1), 1);
            plugin.dispatch(vst2::effEditIdle); // in the middle of the drag
            send(Input::Release, at[0], at[1] - 24, 0);
            break;
        }
        case 1: {
            const auto* at = fields[random.range(0, 4)];
            send(Input::Press, at[0], at[1], 0);
            send(Input::Release, at[0], at[1], 0);
            plugin.dispatch(vst2::effEditIdle);
            for (int key = random.range(1, 3); key > 0; --key)
                send(Input::Key, at[0], at[1], random.range(0, 6)); // digits, minus, dot
            send(Input::Key, at[0], at[1], 12);                     // Return
            break;
        }
        case 2: {
            const auto* at = switches[random.range(0, 3)];
            send(Input::Press, at[0], at[1], 0);
            send(Input::Release, at[0], at[1], 0);
            break;
        }
        case 3:
            wheel(plugin, random.range(0, 1) ? 1.0f : -1.0f);
            break;
        default:
            if (random.range(0, 3) == 0)
                plugin.dispatch(vst2::effSetProgram, 0, random.range(0, 63));
            break;
        }
        plugin.dispatch(vst2::effEditIdle);
    }
}

TEST(EditorThreads, AutomationFromAnotherThreadWhileTheUserOpensUsesAndClosesThePanel) {
    std::string error;
    auto plugin = host::Plugin::create(pluginLibrary(), host::HostConfig{}, error);
    ASSERT_TRUE(plugin) << error;
    plugin->start(44100.0f, 512);
    plugin->dispatch(vst2::effSetEditKnobMode, 0, 2); // vertical drags
    std::unique_ptr<HostWindows> windows = HostWindows::connect();

    std::atomic<bool> stop{false};
    std::atomic<long> automated{0};
    std::thread automation([&] {
        Random random(16);
        while (!stop.load(std::memory_order_relaxed)) {
            plugin->setParameter(random.range(-3, 63), automationValue(random));
            automated.fetch_add(1, std::memory_order_relaxed);
        }
    });

    Random random(20261225);
    void* window = nullptr;
    int inWindow = 0;
    const int visits = rounds();
    for (int round = 0; round < visits; ++round) {
        if (random.range(0, 9) == 0) {
            // Switched off and on: resume applies the current program, 61 changes at once.
            plugin->dispatch(vst2::effMainsChanged, 0, 0);
            plugin->dispatch(vst2::effMainsChanged, 0, 1);
        }
        const bool windowed = windows && random.range(0, 1) == 0;
        if (windowed && !window)
            window = windows->create(random.range(0, windows->screens() - 1));
        ASSERT_EQ(plugin->dispatch(vst2::effEditOpen, 0, 0, windowed ? window : nullptr), 1);
        inWindow += windowed ? 1 : 0;
        plugin->dispatch(vst2::effEditIdle);
        useThePanel(*plugin, windows.get(), windowed ? window : nullptr, random);
        plugin->dispatch(vst2::effEditClose);
        if (window && random.range(0, 1) == 0) {
            windows->destroy(window);
            window = nullptr;
        }
        // Events the panel did not take before it closed go to a child window that is gone.
    }
    stop.store(true);
    automation.join();
    EXPECT_GT(automated.load(), long(visits));
    std::printf("%d rounds, %d in a window of ours; %ld automated changes\n", visits, inWindow,
                automated.load());

    // A change from another thread reaches the panel and is drawn at the next idle.
    if (!windows)
        return;
    if (!window)
        window = windows->create(0);
    plugin->dispatch(vst2::effSetProgram, 0, 0);
    ASSERT_EQ(plugin->dispatch(vst2::effEditOpen, 0, 0, window), 1);
    const int faceX = 250, faceY = 240; // the Osc 1 switch's face
    for (const float on : {1.0f, 0.0f, 1.0f}) {
        std::thread([&] { plugin->setParameter(kOsc1OnOff, on); }).join();
        // The host's idle timer, until the server shows what the panel drew.
        int red = -1;
        test_support::pollUntil([&] { plugin->dispatch(vst2::effEditIdle); },
                                [&] {
                                    red = screenRed(window, faceX, faceY);
                                    return on == 1.0f ? red > 200 : red >= 0 && red < 100;
                                });
        if (on == 1.0f)
            EXPECT_GT(red, 200) << "the face is not lit";
        else
            EXPECT_LT(red, 100) << "the face did not go dark";
    }
    plugin->dispatch(vst2::effEditClose);
    windows->destroy(window);
}

} // namespace
