// talvo.clap's editor embedded in a real X11 window of ours, its idle driven by the host's timer
// support; xdotool gives it a real drag on a knob and a real click on a switch. The host must
// see the edits as parameter events with their gestures: from process() while another thread
// processes, and from flush() while the plug-in is inactive.
#include "tests/clap/clap_fixture.h"
#include "tests/support/poll_until.h"
#include "tests/support/private_config.h"
#include "tests/support/x11_host_window.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

namespace {

using namespace clap_test;
using test_support::xdotool;

constexpr clap::Id kOsc1OnOff = talvo::kOsc1OnOff;
constexpr clap::Id kVolume = talvo::kVolume;

class ClapGuiX11 : public ::testing::Test {
protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display";
        window = test_support::openMappedWindow(display, 640, 580);
        instance = makeInstance();
        gui = instance->gui();
        ASSERT_NE(gui, nullptr);
    }
    void TearDown() override {
        if (gui)
            gui->destroy(instance->plugin());
        instance.reset();
        if (display) {
            XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }

    // The host's main loop, its timers and nothing else, until `done` holds.
    template <class Done> bool runTimersUntil(Done done) {
        return test_support::pollUntil([&] { instance->runTimers(); }, done);
    }

    std::string at(int x, int y) const { return test_support::pointerAt(window, x, y); }

    // The editor embedded into our window.
    bool embed(const clap::Plugin* plugin) {
        clap::Window parent{};
        parent.api = clap::kWindowApiX11;
        parent.x11 = window;
        return gui->set_parent(plugin, &parent);
    }
    // get_size's answer as "W x H"; "none" when it has none.
    std::string guiSize(const clap::Plugin* plugin) const {
        std::uint32_t w = 0, h = 0;
        return gui->get_size(plugin, &w, &h) ? std::to_string(w) + " x " + std::to_string(h)
                                             : "none";
    }

    // The editor's window in ours, with the host's timers run until it has that size.
    bool panelSizeBecomes(int width, int height) {
        return runTimersUntil([&] {
            int w = 0, h = 0;
            return test_support::onlyChildSize(display, window, w, h) && w == width && h == height;
        });
    }

    // The red of the colour on screen at a point of the editor.
    int screenRed(int x, int y) { return test_support::screenRed(display, window, x, y); }

    void openEditor() {
        const clap::Plugin* plugin = instance->plugin();
        ASSERT_TRUE(gui->is_api_supported(plugin, clap::kWindowApiX11, false));
        EXPECT_FALSE(gui->is_api_supported(plugin, clap::kWindowApiX11, true));
        EXPECT_FALSE(gui->is_api_supported(plugin, clap::kWindowApiWin32, false));
        const char* api = nullptr;
        bool floating = true;
        ASSERT_TRUE(gui->get_preferred_api(plugin, &api, &floating));
        EXPECT_STREQ(api, clap::kWindowApiX11);
        EXPECT_FALSE(floating);
        ASSERT_TRUE(gui->create(plugin, clap::kWindowApiX11, false));
        EXPECT_FALSE(gui->create(plugin, clap::kWindowApiX11, false)); // one editor at a time
        EXPECT_EQ(instance->timerCount(), 1u);
        std::uint32_t width = 0, height = 0;
        ASSERT_TRUE(gui->get_size(plugin, &width, &height));
        EXPECT_EQ(width, 640u);
        EXPECT_EQ(height, 580u);
        EXPECT_TRUE(gui->can_resize(plugin));
        expectScalesGiveTheirSizes();
        EXPECT_TRUE(gui->set_size(plugin, 640, 580));
        clap::Window parent{};
        parent.api = clap::kWindowApiWin32;
        parent.x11 = window;
        EXPECT_FALSE(gui->set_parent(plugin, &parent));
        parent.api = clap::kWindowApiX11;
        ASSERT_TRUE(gui->set_parent(plugin, &parent));
        ASSERT_TRUE(gui->show(plugin));
        // The panel's grey in place of our window's black.
        EXPECT_TRUE(runTimersUntil([&] { return screenRed(100, 100) > 20; }))
            << "the editor is not on the screen";
    }

    // The host's scales and the sizes get_size then reports; odd ones leave the size alone.
    // Ends at 1.0.
    void expectScalesGiveTheirSizes() {
        const clap::Plugin* plugin = instance->plugin();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        const struct {
            double scale;
            bool taken;
            std::uint32_t width, height;
        } cases[] = {{2.0, true, 1280, 1160},   {nan, false, 1280, 1160}, {0.0, false, 1280, 1160},
                     {-1.0, false, 1280, 1160}, {inf, false, 1280, 1160}, {1.3, true, 800, 725},
                     {1.5, true, 960, 870},     {50.0, true, 1280, 1160}, {0.5, true, 640, 580},
                     {1.0, true, 640, 580}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.scale);
            EXPECT_EQ(gui->set_scale(plugin, c.scale), c.taken);
            std::uint32_t width = 0, height = 0;
            ASSERT_TRUE(gui->get_size(plugin, &width, &height));
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
    }

    Display* display = nullptr;
    Window window = 0;
    std::unique_ptr<host::ClapInstance> instance;
    const clap::PluginGui* gui = nullptr;
};

// The events of one parameter among the host's output events.
std::vector<host::ClapOutputEvents::Event> eventsOf(const host::ClapOutputEvents& out,
                                                    clap::Id param) {
    std::vector<host::ClapOutputEvents::Event> found;
    for (const auto& event : out.events())
        if (event.param == param)
            found.push_back(event);
    return found;
}

TEST_F(ClapGuiX11, AKnobDragReachesTheHostAsAGestureInProcess) {
    ASSERT_TRUE(instance->activate(kRate, 1, kMaxBlock));
    host::ClapEvents volume;
    host::ClapOutputEvents none;
    volume.add(host::paramEvent(0, kVolume, 0.5));
    instance->flush(volume, none);
    openEditor();

    // The audio thread: process calls until told to stop, keeping what the plug-in sends out.
    std::atomic<bool> stop{false}, gestureEnded{false};
    host::ClapOutputEvents out;
    std::thread audio([&] {
        ASSERT_TRUE(instance->startProcessing());
        host::ClapEvents empty;
        std::vector<float> left(256), right(256);
        while (!stop) {
            instance->process(left.data(), right.data(), 256, empty, out);
            const auto events = eventsOf(out, kVolume);
            if (!events.empty() && events.back().header.type == clap::kEventParamGestureEnd)
                gestureEnded = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        instance->stopProcessing();
    });
    xdotool(at(608, 58) + "mousedown 1" + at(608, 48) + at(608, 38) + "mouseup 1");
    EXPECT_TRUE(runTimersUntil([&] { return gestureEnded.load(); })) << "the drag did not end";
    stop = true;
    audio.join();

    const auto events = eventsOf(out, kVolume);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().header.type, clap::kEventParamGestureBegin);
    EXPECT_EQ(events.back().header.type, clap::kEventParamGestureEnd);
    double last = 0.5;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].header.type, clap::kEventParamValue);
        EXPECT_EQ(events[i].header.size, sizeof(clap::EventParamValue));
        EXPECT_EQ(events[i].header.space_id, clap::kCoreEventSpace);
        EXPECT_GT(events[i].value, last);
        last = events[i].value;
    }
    EXPECT_FLOAT_EQ(float(last), 0.6f);
    EXPECT_EQ(instance->value(kVolume), last);
    EXPECT_GT(instance->record().flushRequests.load(), 0);
    EXPECT_EQ(instance->record().flushRequestsOnAudioThread.load(), 0);
    EXPECT_EQ(instance->record().callsOffMainThread.load(), 0);
}

TEST_F(ClapGuiX11, ASwitchClickWhileInactiveReachesTheHostThroughFlush) {
    openEditor();
    const int faceX = 250, faceY = 240; // on the lit Osc 1 button face
    EXPECT_GT(screenRed(faceX, faceY), 200) << "the editor is not on the screen";
    const int before = instance->record().flushRequests.load();
    xdotool(at(244, 240) + "click 1");
    EXPECT_TRUE(runTimersUntil([&] {
        return instance->record().flushRequests.load() > before && screenRed(faceX, faceY) < 100;
    })) << "the face did not go dark";

    // A host whose list takes one event per flush gets them all, in order, over several.
    host::ClapEvents none;
    host::ClapOutputEvents single(1);
    std::vector<std::uint16_t> types;
    std::vector<double> values;
    for (int flushes = 0; flushes < 10; ++flushes) {
        single.clear();
        instance->flush(none, single);
        ASSERT_LE(single.events().size(), 1u);
        for (const auto& event : eventsOf(single, kOsc1OnOff)) {
            types.push_back(event.header.type);
            if (event.header.type == clap::kEventParamValue)
                values.push_back(event.value);
        }
    }
    EXPECT_EQ(types.front(), clap::kEventParamGestureBegin);
    EXPECT_EQ(types.back(), clap::kEventParamGestureEnd);
    EXPECT_EQ(values, std::vector<double>{0.0});
    EXPECT_EQ(instance->value(kOsc1OnOff), 0.0);
    // Handed over once: a second flush has nothing more.
    host::ClapOutputEvents again;
    instance->flush(none, again);
    EXPECT_TRUE(again.events().empty());

    // Destroyed and made again, the editor opens once more; the timer goes with it.
    gui->destroy(instance->plugin());
    EXPECT_EQ(instance->timerCount(), 0u);
    openEditor();
}

// Refused output events hold up no later edit. A host that refuses everything for one flush
// gets the whole drag, gestures and all, in the next; a host whose list takes no gestures still
// gets every value.
TEST_F(ClapGuiX11, RefusedOutputEventsHoldUpNoLaterEdit) {
    using Refusal = host::ClapOutputEvents::Refusal;
    host::ClapEvents none;
    host::ClapEvents volume;
    host::ClapOutputEvents out;
    volume.add(host::paramEvent(0, kVolume, 0.5));
    instance->flush(volume, out);
    openEditor();
    const auto drag = [&] {
        xdotool(at(608, 58) + "mousedown 1" + at(608, 48) + at(608, 38) + "mouseup 1");
    };
    const auto typesOf = [](const std::vector<host::ClapOutputEvents::Event>& events) {
        std::vector<std::uint16_t> types;
        for (const auto& event : events)
            types.push_back(event.header.type);
        return types;
    };

    // Refused once the drag has begun, then flushed until its gesture has ended.
    drag();
    ASSERT_TRUE(runTimersUntil([&] { return instance->value(kVolume) > 0.5; }));
    host::ClapOutputEvents refusing;
    refusing.setRefusal(Refusal::everything);
    instance->flush(none, refusing);
    const auto ended = [&] {
        instance->flush(none, out);
        const auto events = eventsOf(out, kVolume);
        return !events.empty() && events.back().header.type == clap::kEventParamGestureEnd;
    };
    ASSERT_TRUE(runTimersUntil(ended)) << "the drag's gesture did not end";
    auto events = eventsOf(out, kVolume);
    ASSERT_GE(events.size(), 3u);
    std::vector<std::uint16_t> expected(events.size(), clap::kEventParamValue);
    expected.front() = clap::kEventParamGestureBegin;
    expected.back() = clap::kEventParamGestureEnd;
    EXPECT_EQ(typesOf(events), expected);
    EXPECT_FLOAT_EQ(float(events[events.size() - 2].value), 0.6f);

    // A list that takes no gestures, flushed until it holds the drag's last value.
    drag();
    host::ClapOutputEvents noGestures;
    noGestures.setRefusal(Refusal::gestures);
    const auto lastValueOut = [&] {
        instance->flush(none, noGestures);
        events = eventsOf(noGestures, kVolume);
        return instance->value(kVolume) > 0.69 && !events.empty() &&
               events.back().value == instance->value(kVolume);
    };
    ASSERT_TRUE(runTimersUntil(lastValueOut)) << "the values did not come out";
    EXPECT_EQ(typesOf(events), std::vector<std::uint16_t>(events.size(), clap::kEventParamValue));
    EXPECT_FLOAT_EQ(float(events.back().value), 0.7f);
}

// A parent id that names no window does not end the host's process (the editor is left without
// a window); the real window then takes the editor.
TEST_F(ClapGuiX11, AParentThatIsNoWindowLeavesTheHostAlive) {
    const Window gone =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    XSync(display, False);
    const clap::Plugin* plugin = instance->plugin();
    ASSERT_TRUE(gui->create(plugin, clap::kWindowApiX11, false));
    for (Window bogus : {gone, Window(0x7ffffff)}) {
        clap::Window parent{};
        parent.api = clap::kWindowApiX11;
        parent.x11 = bogus;
        gui->set_parent(plugin, &parent);
    }
    XWindowAttributes attributes;
    EXPECT_TRUE(XGetWindowAttributes(display, window, &attributes)) << "the host's connection";
    gui->destroy(plugin);
    openEditor();
}

// Without the host's timers the editor would never run: it is not made.
TEST(ClapGuiWithoutTimers, TheEditorIsRefused) {
    host::ClapHostConfig config;
    config.offerTimers = false;
    auto instance = makeInstance(config);
    const clap::PluginGui* gui = instance->gui();
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(gui->is_api_supported(instance->plugin(), clap::kWindowApiX11, false));
    EXPECT_FALSE(gui->create(instance->plugin(), clap::kWindowApiX11, false));
    clap::Window parent{};
    parent.api = clap::kWindowApiX11;
    parent.x11 = 1;
    EXPECT_FALSE(gui->set_parent(instance->plugin(), &parent));
    gui->destroy(instance->plugin()); // nothing to destroy: no harm
}

// At the host's scale of 2 the editor's window is twice the size, and a click at the doubled
// coordinates of the Osc 1 switch reaches the host as its parameter.
TEST_F(ClapGuiX11, AtTheHostsScaleOfTwoTheWindowIsTwiceTheSizeAndClicksHitTheSameSwitch) {
    const clap::Plugin* plugin = instance->plugin();
    XResizeWindow(display, window, 1280, 1160);
    XSync(display, False);
    ASSERT_TRUE(gui->create(plugin, clap::kWindowApiX11, false));
    ASSERT_TRUE(gui->set_scale(plugin, 2.0));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->get_size(plugin, &width, &height));
    EXPECT_EQ(width, 1280u);
    EXPECT_EQ(height, 1160u);
    clap::Window parent{};
    parent.api = clap::kWindowApiX11;
    parent.x11 = window;
    ASSERT_TRUE(gui->set_parent(plugin, &parent));
    // The lit Osc 1 face on the screen: the panel is drawn.
    EXPECT_TRUE(runTimersUntil([&] { return screenRed(500, 480) > 200; }))
        << "the Osc 1 face is not lit at its doubled place";

    int childWidth = 0, childHeight = 0;
    ASSERT_TRUE(test_support::onlyChildSize(display, window, childWidth, childHeight));
    EXPECT_EQ(childWidth, 1280);
    EXPECT_EQ(childHeight, 1160);

    xdotool(at(488, 480) + "click 1");
    EXPECT_TRUE(runTimersUntil([&] { return screenRed(500, 480) < 100; }))
        << "the Osc 1 face did not go dark";
}

// The zoom menu on the panel's background: a right-click opens it, a click on 175 % reaches the
// host as request_resize(1120, 1015), the panel is drawn at 175 % in the resized window and
// get_size answers its size; the choice is saved, and the next instance's get_size answers it
// before any set_scale of the host's. A host that refuses keeps the panel at its size.
TEST_F(ClapGuiX11, TheZoomMenuResizesThroughRequestResizeAndIsRemembered) {
    test_support::PrivateConfigHome config;
    ASSERT_TRUE(config.ok());
    const clap::Plugin* plugin = instance->plugin();
    ASSERT_TRUE(gui->create(plugin, clap::kWindowApiX11, false));
    clap::Window parent{};
    parent.api = clap::kWindowApiX11;
    parent.x11 = window;
    ASSERT_TRUE(gui->set_parent(plugin, &parent));
    EXPECT_TRUE(runTimersUntil([&] { return screenRed(250, 240) > 200; }))
        << "the Osc 1 face is not lit";

    // The background at (100, 150): the menu's items from y 151, 18 pixels each, the unmarked
    // ones (all but 100 %) filled with red 40.
    xdotool(at(100, 150) + "click 3");
    EXPECT_TRUE(runTimersUntil([&] { return std::abs(screenRed(103, 151 + 36 + 4) - 40) <= 4; }))
        << "no menu on the screen";
    xdotool(at(132, 151 + 3 * 18 + 9) + "click 1");
    auto& requests = instance->record().resizeRequests;
    EXPECT_TRUE(runTimersUntil([&] { return !requests.empty(); })) << "no request_resize";
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].first, 1120u);
    EXPECT_EQ(requests[0].second, 1015u);
    XResizeWindow(display, window, 1120, 1015);
    XSync(display, False);
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->get_size(plugin, &width, &height));
    EXPECT_EQ(width, 1120u);
    EXPECT_EQ(height, 1015u);
    EXPECT_TRUE(gui->set_size(plugin, 1120, 1015));
    EXPECT_TRUE(runTimersUntil([&] { return screenRed(437, 420) > 200; }))
        << "the Osc 1 face is not lit at 175 % of its place";
    EXPECT_EQ(config.settings(), "scale=175\n");
    gui->destroy(plugin);

    host::ClapHostConfig refusing;
    refusing.acceptResize = false;
    instance = makeInstance(refusing);
    gui = instance->gui();
    plugin = instance->plugin();
    ASSERT_TRUE(gui->create(plugin, clap::kWindowApiX11, false));
    EXPECT_TRUE(gui->set_scale(plugin, 1.0)); // the host's 100 %: the user's choice wins
    ASSERT_TRUE(gui->get_size(plugin, &width, &height));
    EXPECT_EQ(width, 1120u);
    EXPECT_EQ(height, 1015u);
    ASSERT_TRUE(gui->set_parent(plugin, &parent));
    EXPECT_TRUE(runTimersUntil([&] { return screenRed(437, 420) > 200; }))
        << "the next editor is not at 175 %";
    xdotool(at(100 * 7 / 4, 150 * 7 / 4) + "click 3");
    EXPECT_TRUE(runTimersUntil([&] { return std::abs(screenRed(180, 270) - 40) <= 4; }))
        << "no menu on the screen";
    xdotool(at(132 * 7 / 4, (151 + 9) * 7 / 4) + "click 1"); // 100 %
    EXPECT_TRUE(runTimersUntil([&] { return !instance->record().resizeRequests.empty(); }))
        << "no request_resize";
    EXPECT_EQ(instance->record().resizeRequests.size(), 1u);
    ASSERT_TRUE(gui->get_size(plugin, &width, &height));
    EXPECT_EQ(width, 1120u); // refused: the open panel keeps its size
    EXPECT_EQ(height, 1015u);
    EXPECT_EQ(config.settings(), "scale=100\n");
}

// A drag of the host's window: adjust_size answers the size of the scale step nearest to the
// proposed one (by the scale of its area, so that either edge alone reaches the next step), and
// changes nothing; set_size takes only a step's size; the hints keep the panel's aspect.
TEST_F(ClapGuiX11, TheHostsProposedSizesSnapToTheScaleSteps) {
    test_support::PrivateConfigHome config;
    ASSERT_TRUE(config.ok());
    const clap::Plugin* plugin = instance->plugin();
    ASSERT_TRUE(gui->create(plugin, clap::kWindowApiX11, false));
    ASSERT_TRUE(gui->set_scale(plugin, 1.0));
    EXPECT_TRUE(gui->can_resize(plugin));
    clap::GuiResizeHints hints{};
    ASSERT_TRUE(gui->get_resize_hints(plugin, &hints));
    EXPECT_TRUE(hints.can_resize_horizontally);
    EXPECT_TRUE(hints.can_resize_vertically);
    EXPECT_TRUE(hints.preserve_aspect_ratio);
    EXPECT_EQ(hints.aspect_ratio_width, 32u); // 640 : 580
    EXPECT_EQ(hints.aspect_ratio_height, 29u);
    EXPECT_FALSE(gui->get_resize_hints(plugin, nullptr));

    const std::uint32_t most = std::numeric_limits<std::uint32_t>::max(); // -1 as an int
    const struct {
        std::uint32_t width, height, adjustedWidth, adjustedHeight;
    } cases[] = {
        {640, 580, 640, 580},
        {700, 640, 640, 580},
        {730, 660, 800, 725},
        {1000, 580, 800, 725},
        {640, 1160, 960, 870},
        {960, 870, 960, 870},
        {1100, 1000, 1120, 1015},
        {1280, 1160, 1280, 1160},
        {4000, 3000, 1280, 1160},
        {0, 0, 640, 580},
        {0, 1160, 640, 580},
        {1, 1, 640, 580},
        {most, most, 1280, 1160},
        {most, 580, 1280, 1160},
        {most, 0, 640, 580},
        {most / 2, 1, 1280, 1160},
        {0x80000000u, 580, 1280, 1160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::uint32_t width = c.width, height = c.height;
        ASSERT_TRUE(gui->adjust_size(plugin, &width, &height));
        EXPECT_EQ(width, c.adjustedWidth);
        EXPECT_EQ(height, c.adjustedHeight);
        EXPECT_EQ(guiSize(plugin), "640 x 580") << "adjust_size changed the size";
    }
    std::uint32_t width = 0, height = 0;
    EXPECT_FALSE(gui->adjust_size(plugin, nullptr, &height));
    EXPECT_FALSE(gui->adjust_size(plugin, &width, nullptr));

    // No step's size: refused, and the size stays.
    const std::uint32_t refused[][2] = {{0, 0},     {800, 600},   {961, 870},   {960, 869},
                                        {870, 960}, {most, most}, {1281, 1160}, {320, 290}};
    for (const auto& size : refused) {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
        EXPECT_FALSE(gui->set_size(plugin, size[0], size[1]));
        EXPECT_EQ(guiSize(plugin), "640 x 580");
    }
    gui->destroy(plugin);
    EXPECT_FALSE(gui->set_size(plugin, 800, 725)) << "no editor to size";
    EXPECT_EQ(config.settings(), "");
}

// A host restoring its session's size before the panel opens sizes this panel only (nothing
// saved); a drag of the host's window to 150 % while open redraws the panel at once in a 960 x 870
// window of its own, without a request_resize, clicks at 150 % of their places hit the same
// switch, and the size is saved as the user's zoom choice for the next editor, over the host's
// scale.
TEST_F(ClapGuiX11, ASetSizeToAStepSizesThePanelAndADragWhileOpenIsTheUsersChoice) {
    test_support::PrivateConfigHome config;
    ASSERT_TRUE(config.ok());
    const clap::Plugin* plugin = instance->plugin();
    ASSERT_TRUE(gui->create(plugin, clap::kWindowApiX11, false));
    ASSERT_TRUE(gui->set_scale(plugin, 1.0));
    ASSERT_TRUE(gui->set_size(plugin, 800, 725));
    EXPECT_EQ(guiSize(plugin), "800 x 725");
    EXPECT_EQ(config.settings(), "") << "a size given before the panel opens is saved";
    XResizeWindow(display, window, 800, 725);
    XSync(display, False);
    ASSERT_TRUE(embed(plugin));
    EXPECT_TRUE(panelSizeBecomes(800, 725)) << "the panel is not 800 x 725";
    EXPECT_TRUE(runTimersUntil([&] { return screenRed(312, 300) > 200; }))
        << "the Osc 1 face is not lit at 125 % of its place";

    XResizeWindow(display, window, 960, 870);
    XSync(display, False);
    std::uint32_t width = 950, height = 860;
    ASSERT_TRUE(gui->adjust_size(plugin, &width, &height));
    ASSERT_TRUE(gui->set_size(plugin, width, height));
    EXPECT_TRUE(panelSizeBecomes(960, 870)) << "the panel is not 960 x 870";
    EXPECT_EQ(guiSize(plugin), "960 x 870");
    EXPECT_TRUE(instance->record().resizeRequests.empty());
    EXPECT_EQ(config.settings(), "scale=150\n");
    EXPECT_TRUE(runTimersUntil([&] { return screenRed(375, 360) > 200; }))
        << "the Osc 1 face is not lit at 150 % of its place";
    xdotool(at(244 * 3 / 2, 240 * 3 / 2) + "click 1");
    EXPECT_TRUE(runTimersUntil([&] {
        return screenRed(375, 360) < 100 && instance->value(kOsc1OnOff) == 0.0;
    })) << "the click at 150 % did not reach the Osc 1 switch";
    gui->destroy(plugin);

    instance = makeInstance();
    gui = instance->gui();
    plugin = instance->plugin();
    ASSERT_TRUE(gui->create(plugin, clap::kWindowApiX11, false));
    EXPECT_TRUE(gui->set_scale(plugin, 2.0));
    EXPECT_EQ(guiSize(plugin), "960 x 870") << "the drag's size is not remembered";
}

// The host's scale given while the panel is open (its window moved to a screen of another
// scale): at the next idle the panel asks for its new size through request_resize and, taken, is
// drawn at it; nothing is saved, as it is not the user's choice. A host that refuses keeps the
// panel at its size until the next open.
TEST_F(ClapGuiX11, TheHostsScaleWhileOpenResizesThePanelThroughRequestResize) {
    test_support::PrivateConfigHome config;
    ASSERT_TRUE(config.ok());
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted ? "accepted" : "refused");
        host::ClapHostConfig hostConfig;
        hostConfig.acceptResize = accepted;
        gui->destroy(instance->plugin());
        instance = makeInstance(hostConfig);
        gui = instance->gui();
        const clap::Plugin* plugin = instance->plugin();
        XResizeWindow(display, window, 640, 580);
        XSync(display, False);
        ASSERT_TRUE(gui->create(plugin, clap::kWindowApiX11, false));
        ASSERT_TRUE(gui->set_scale(plugin, 1.0));
        ASSERT_TRUE(embed(plugin));
        EXPECT_TRUE(runTimersUntil([&] { return screenRed(250, 240) > 200; }))
            << "the Osc 1 face is not lit";

        ASSERT_TRUE(gui->set_scale(plugin, 1.5));
        auto& requests = instance->record().resizeRequests;
        EXPECT_TRUE(runTimersUntil([&] { return !requests.empty(); })) << "no request_resize";
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].first, 960u);
        EXPECT_EQ(requests[0].second, 870u);
        const std::uint32_t expected[2][2] = {{640, 580}, {960, 870}};
        const auto& size = expected[accepted];
        if (accepted) {
            XResizeWindow(display, window, 960, 870);
            XSync(display, False);
        }
        EXPECT_TRUE(panelSizeBecomes(int(size[0]), int(size[1])))
            << "the panel is not " << size[0] << " x " << size[1];
        EXPECT_EQ(guiSize(plugin), std::to_string(size[0]) + " x " + std::to_string(size[1]));
        EXPECT_EQ(config.settings(), "");
    }
    // Refused: the next open is at the host's scale.
    gui->destroy(instance->plugin());
    const clap::Plugin* plugin = instance->plugin();
    ASSERT_TRUE(gui->create(plugin, clap::kWindowApiX11, false));
    EXPECT_EQ(guiSize(plugin), "960 x 870");
}

} // namespace
