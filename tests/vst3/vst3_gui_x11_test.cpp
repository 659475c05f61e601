// talvo.vst3's view embedded in a real X11 window of ours, its idle driven by the timer it
// registers with the frame's run loop; xdotool gives it a real drag on a knob. The component
// handler must see the drag as begin, perform and end edit, on this (the UI) thread, while
// another thread processes; a value the host sets reaches the knob at the next idle.
#include "tests/support/poll_until.h"
#include "tests/support/private_config.h"
#include "tests/support/x11_host_window.h"
#include "tests/vst3/vst3_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

namespace {

using namespace vst3_test;
using test_support::xdotool;
using Edit = host::ComponentHandler::Edit;

class Vst3GuiX11 : public ::testing::Test {
protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display";
        window = test_support::openMappedWindow(display, 640, 580);
        instance = runningInstance();
    }
    void TearDown() override {
        if (view) {
            view->removed();
            view->setFrame(nullptr);
            view->release();
        }
        instance.reset();
        if (display) {
            XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }

    void runTimersFor(int milliseconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            frame.runTimers();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::string at(int x, int y) const { return test_support::pointerAt(window, x, y); }

    // The editor's window in ours, with the frame's timers run until it has that size.
    bool panelSizeBecomes(int width, int height) {
        return test_support::pollUntil([&] { frame.runTimers(); },
                                       [&] {
                                           int w = 0, h = 0;
                                           return test_support::onlyChildSize(display, window, w,
                                                                              h) &&
                                                  w == width && h == height;
                                       });
    }

    void openView() {
        view = instance->controller()->createView(vst3::kEditorViewType);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(instance->controller()->createView(vst3::kEditorViewType), nullptr)
            << "one view at a time";
        EXPECT_EQ(view->isPlatformTypeSupported(vst3::kPlatformTypeX11EmbedWindowID),
                  vst3::kResultTrue);
        EXPECT_NE(view->isPlatformTypeSupported(vst3::kPlatformTypeHWND), vst3::kResultTrue);
        vst3::ViewRect size{};
        ASSERT_EQ(view->getSize(&size), vst3::kResultOk);
        EXPECT_EQ(size.right - size.left, 640);
        EXPECT_EQ(size.bottom - size.top, 580);
        EXPECT_EQ(view->canResize(), vst3::kResultTrue);
        vst3::ViewRect asked{10, 10, 900, 200};
        ASSERT_EQ(view->checkSizeConstraint(&asked), vst3::kResultOk);
        EXPECT_EQ(asked.right - asked.left, 640);
        EXPECT_EQ(asked.bottom - asked.top, 580);
        // Without a frame there is no run loop, and without it no idle: refused.
        void* parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(window));
        EXPECT_NE(view->attached(parent, vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultOk);
        ASSERT_EQ(view->setFrame(&frame), vst3::kResultOk);
        EXPECT_NE(view->attached(parent, vst3::kPlatformTypeHWND), vst3::kResultOk);
        ASSERT_EQ(view->attached(parent, vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultOk);
        EXPECT_EQ(frame.timerCount(), 1u);
        runTimersFor(300);
    }

    Display* display = nullptr;
    Window window = 0;
    std::unique_ptr<host::Vst3Instance> instance;
    host::PlugFrame frame;
    vst3::IPlugView* view = nullptr;
};

TEST_F(Vst3GuiX11, AKnobDragReachesTheHostAsBeginPerformAndEnd) {
    instance->controller()->setParamNormalized(talvo::kVolume, 0.5);
    openView();
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        while (!stop) {
            instance->process(left.data(), right.data(), 256, nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    xdotool(at(608, 58) + "mousedown 1" + at(608, 48) + at(608, 38) + "mouseup 1");
    runTimersFor(300);
    stop = true;
    audio.join();

    std::vector<Edit> edits;
    for (const Edit& edit : instance->handler().edits)
        if (edit.id == talvo::kVolume)
            edits.push_back(edit);
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front().kind, Edit::begin);
    EXPECT_EQ(edits.back().kind, Edit::end);
    double last = 0.5;
    for (std::size_t i = 1; i + 1 < edits.size(); ++i) {
        EXPECT_EQ(edits[i].kind, Edit::perform);
        EXPECT_GT(edits[i].value, last);
        last = edits[i].value;
    }
    EXPECT_FLOAT_EQ(float(last), 0.6f);
    EXPECT_EQ(instance->controller()->getParamNormalized(talvo::kVolume), last);

    // A value the host sets reaches the panel at the next idle: the lit Osc 1 switch goes dark.
    const int faceX = 250, faceY = 240;
    EXPECT_GT(test_support::screenRed(display, window, faceX, faceY), 200)
        << "the editor is not on the screen";
    ASSERT_EQ(instance->controller()->setParamNormalized(talvo::kOsc1OnOff, 0.0), vst3::kResultOk);
    runTimersFor(300);
    EXPECT_LT(test_support::screenRed(display, window, faceX, faceY), 100)
        << "the face did not go dark";

    // A program the processor chose is announced to the host at the next idle, on this thread.
    const MappedControllers ids = mappedControllers(*instance);
    host::ParamChanges program;
    program.add(ids.program, 0, 5.0 / 63.0);
    std::vector<float> left(64), right(64);
    ASSERT_EQ(instance->process(left.data(), right.data(), 64, &program, nullptr), vst3::kResultOk);
    EXPECT_TRUE(instance->handler().restarts.empty());
    runTimersFor(100);
    EXPECT_EQ(instance->handler().restarts, std::vector<vst3::int32>{vst3::kParamValuesChanged});

    // The view closes and opens again; its timer goes and comes with it.
    ASSERT_EQ(view->removed(), vst3::kResultOk);
    EXPECT_EQ(frame.timerCount(), 0u);
    view->setFrame(nullptr);
    view->release();
    view = nullptr;
    openView();
}

// The host's content scale: getSize answers the scaled size and the attached editor's window has
// it; odd factors are refused and change nothing. Given while attached, the view asks its frame
// for the new size through resizeView and, taken, the panel is drawn at it.
TEST_F(Vst3GuiX11, TheContentScaleFactorSizesTheView) {
    view = instance->controller()->createView(vst3::kEditorViewType);
    ASSERT_NE(view, nullptr);
    vst3::IPlugViewContentScaleSupport* scale = nullptr;
    ASSERT_EQ(view->queryInterface(vst3::kIPlugViewContentScaleSupportIid.bytes,
                                   reinterpret_cast<void**>(&scale)),
              vst3::kResultOk);
    ASSERT_NE(scale, nullptr);
    const struct {
        float factor;
        vst3::tresult result;
        int width, height;
    } cases[] = {{2.0f, vst3::kResultOk, 1280, 1160},
                 {0.0f, vst3::kResultFalse, 1280, 1160},
                 {std::numeric_limits<float>::quiet_NaN(), vst3::kResultFalse, 1280, 1160},
                 {1.25f, vst3::kResultOk, 800, 725},
                 {2.0f, vst3::kResultOk, 1280, 1160}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        EXPECT_EQ(scale->setContentScaleFactor(c.factor), c.result);
        vst3::ViewRect size{};
        ASSERT_EQ(view->getSize(&size), vst3::kResultOk);
        EXPECT_EQ(size.right - size.left, c.width);
        EXPECT_EQ(size.bottom - size.top, c.height);
    }

    XResizeWindow(display, window, 1280, 1160);
    XSync(display, False);
    ASSERT_EQ(view->setFrame(&frame), vst3::kResultOk);
    void* parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(window));
    ASSERT_EQ(view->attached(parent, vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultOk);
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    EXPECT_TRUE(test_support::pollUntil(
        [&] { frame.runTimers(); },
        [&] {
            if (children)
                XFree(children);
            children = nullptr;
            return XQueryTree(display, window, &root, &up, &children, &count) && count == 1;
        }))
        << "the editor's window did not appear";
    ASSERT_EQ(count, 1u);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display, children[0], &attributes));
    XFree(children);
    EXPECT_EQ(attributes.width, 1280);
    EXPECT_EQ(attributes.height, 1160);

    frame.acceptResize = true;
    EXPECT_EQ(scale->setContentScaleFactor(1.5f), vst3::kResultOk);
    scale->release();
    EXPECT_TRUE(test_support::pollUntil([&] { frame.runTimers(); },
                                        [&] { return !frame.resizeRequests.empty(); }))
        << "no resizeView";
    ASSERT_EQ(frame.resizeRequests.size(), 1u);
    EXPECT_EQ(frame.resizeRequests[0].right - frame.resizeRequests[0].left, 960);
    EXPECT_EQ(frame.resizeRequests[0].bottom - frame.resizeRequests[0].top, 870);
    EXPECT_TRUE(panelSizeBecomes(960, 870)) << "the panel is not 960 x 870";
}

// The zoom menu on the logo: 125 % reaches the frame as resizeView(800 x 725), which the host
// answers with onSize; getSize then answers that size and the panel is drawn at 125 %.
TEST_F(Vst3GuiX11, TheZoomMenuResizesTheViewThroughItsFrame) {
    test_support::PrivateConfigHome config;
    ASSERT_TRUE(config.ok());
    frame.acceptResize = true;
    openView();
    const auto screenRed = [&](int x, int y) {
        return test_support::screenRed(display, window, x, y);
    };
    EXPECT_TRUE(test_support::pollUntil([&] { frame.runTimers(); },
                                        [&] { return screenRed(250, 240) > 200; }))
        << "the Osc 1 face is not lit";
    xdotool(at(300, 60) + "click 3");
    EXPECT_TRUE(test_support::pollUntil([&] { frame.runTimers(); },
                                        [&] { return std::abs(screenRed(303, 105) - 40) <= 4; }))
        << "no menu on the screen";
    xdotool(at(332, 61 + 18 + 9) + "click 1"); // 125 %
    EXPECT_TRUE(test_support::pollUntil([&] { frame.runTimers(); },
                                        [&] { return !frame.resizeRequests.empty(); }))
        << "no resizeView";
    ASSERT_EQ(frame.resizeRequests.size(), 1u);
    EXPECT_EQ(frame.resizeRequests[0].right - frame.resizeRequests[0].left, 800);
    EXPECT_EQ(frame.resizeRequests[0].bottom - frame.resizeRequests[0].top, 725);
    XResizeWindow(display, window, 800, 725);
    XSync(display, False);
    vst3::ViewRect size{};
    ASSERT_EQ(view->getSize(&size), vst3::kResultOk);
    EXPECT_EQ(size.right - size.left, 800);
    EXPECT_EQ(size.bottom - size.top, 725);
    EXPECT_TRUE(test_support::pollUntil([&] { frame.runTimers(); },
                                        [&] { return screenRed(312, 300) > 200; }))
        << "the Osc 1 face is not lit at 125 % of its place";
    EXPECT_EQ(config.settings(), "scale=125\n");
}

// A drag of the host's window: checkSizeConstraint answers the nearest scale step's size where
// the rectangle starts; onSize refuses any other size, and takes a step's while attached as the
// user's zoom choice: the panel is redrawn at 150 % in a 960 x 870 window without a resizeView,
// and the choice is saved.
TEST_F(Vst3GuiX11, AHostDragSnapsToTheScaleStepsAndIsTheUsersChoice) {
    test_support::PrivateConfigHome config;
    ASSERT_TRUE(config.ok());
    openView();
    const vst3::int32 most = std::numeric_limits<vst3::int32>::max();
    const struct {
        vst3::ViewRect asked, constrained;
    } cases[] = {
        {{10, 20, 1010, 620}, {10, 20, 810, 745}}, // the right edge dragged out alone
        {{0, 0, 950, 860}, {0, 0, 960, 870}},
        {{0, 0, 0, 0}, {0, 0, 640, 580}},
        {{500, 500, 0, 0}, {500, 500, 1140, 1080}}, // reversed: no size
        {{0, 0, most, most}, {0, 0, 1280, 1160}},
        {{most - 100, 0, most, 20000}, {most - 100, 0, most, 1160}}, // the end as far as it goes
    };
    for (const auto& c : cases) {
        vst3::ViewRect rect = c.asked;
        ASSERT_EQ(view->checkSizeConstraint(&rect), vst3::kResultOk);
        EXPECT_EQ(rect.left, c.constrained.left);
        EXPECT_EQ(rect.top, c.constrained.top);
        EXPECT_EQ(rect.right, c.constrained.right);
        EXPECT_EQ(rect.bottom, c.constrained.bottom);
    }
    EXPECT_EQ(view->checkSizeConstraint(nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(view->onSize(nullptr), vst3::kInvalidArgument);
    for (vst3::ViewRect refused : {vst3::ViewRect{0, 0, 800, 600}, vst3::ViewRect{0, 0, -960, -870},
                                   vst3::ViewRect{960, 870, 0, 0}})
        EXPECT_EQ(view->onSize(&refused), vst3::kResultFalse);
    vst3::ViewRect size{};
    ASSERT_EQ(view->getSize(&size), vst3::kResultOk);
    EXPECT_EQ(size.right - size.left, 640);
    EXPECT_EQ(config.settings(), "");

    XResizeWindow(display, window, 960, 870);
    XSync(display, False);
    vst3::ViewRect dragged{0, 0, 960, 870};
    ASSERT_EQ(view->onSize(&dragged), vst3::kResultOk);
    EXPECT_TRUE(panelSizeBecomes(960, 870)) << "the panel is not 960 x 870";
    ASSERT_EQ(view->getSize(&size), vst3::kResultOk);
    EXPECT_EQ(size.right - size.left, 960);
    EXPECT_EQ(size.bottom - size.top, 870);
    EXPECT_TRUE(frame.resizeRequests.empty());
    EXPECT_EQ(config.settings(), "scale=150\n");
    EXPECT_TRUE(test_support::pollUntil(
        [&] { frame.runTimers(); },
        [&] { return test_support::screenRed(display, window, 375, 360) > 200; }))
        << "the Osc 1 face is not lit at 150 % of its place";
}

} // namespace
