// talvo.vst3's view embedded in a real X11 window of ours, its idle driven by the timer it
// registers with the frame's run loop; xdotool gives it a real drag on a knob. The component
// handler must see the drag as begin, perform and end edit, on this (the UI) thread, while
// another thread processes; a value the host sets reaches the knob at the next idle.
#include "tests/support/x11_host_window.h"
#include "tests/vst3/vst3_fixture.h"

#include <atomic>
#include <chrono>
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
        EXPECT_NE(view->canResize(), vst3::kResultTrue);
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

} // namespace
