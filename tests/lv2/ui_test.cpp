// The bundle's UI binary as an LV2 host runs it: loaded with dlopen, instantiated into a parent
// window of ours on a private X server, driven by idle calls. Real pointer input (xdotool) on
// the editor must reach the host through write_function inside touch gestures; a port event
// from the host must move the knob at the next idle.
#include "params/param_id.h"
#include "tests/support/x11_host_window.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using talvo::kNumParameters;
using talvo::kOsc1OnOff;
using talvo::kVolume;
using test_support::xdotool;

// Where the editor draws the Volume knob and the Osc 1 switch.
constexpr int kVolumeX = 608, kVolumeY = 58;
constexpr int kOsc1SwitchX = 244, kOsc1SwitchY = 240;

struct Write {
    std::uint32_t port, size, protocol;
    float value;
};
struct Touch {
    std::uint32_t port;
    bool grabbed;
};

// What the UI told its host, in order: writes (a touch is a write of size 0 here).
struct HostRecord {
    std::vector<Write> writes;
    std::vector<Touch> touches;
    std::vector<std::string> order; // "w<port>", "t<port>+" / "t<port>-"
    int width = 0, height = 0;
};

void writeFunction(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size,
                   std::uint32_t protocol, const void* buffer) {
    auto* record = static_cast<HostRecord*>(controller);
    float value = std::numeric_limits<float>::quiet_NaN();
    if (size == sizeof(float) && buffer)
        value = *static_cast<const float*>(buffer);
    record->writes.push_back({port, size, protocol, value});
    record->order.push_back("w" + std::to_string(port));
}

void touchFunction(LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed) {
    auto* record = static_cast<HostRecord*>(handle);
    record->touches.push_back({port, grabbed});
    record->order.push_back("t" + std::to_string(port) + (grabbed ? "+" : "-"));
}

int resizeFunction(LV2UI_Feature_Handle handle, int width, int height) {
    auto* record = static_cast<HostRecord*>(handle);
    record->width = width;
    record->height = height;
    return 0;
}

class Lv2Ui : public ::testing::Test {
protected:
    void SetUp() override {
        library = dlopen(TALVO_LV2_BUNDLE "/talvo_lv2_ui.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(entry(1), nullptr);
        EXPECT_STREQ(descriptor->URI, "urn:quillfen:talvo:ui");

        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display";
        parent = test_support::openMappedWindow(display, 700, 640);
    }
    void TearDown() override {
        if (ui)
            descriptor->cleanup(ui);
        if (display) {
            XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
        if (library)
            dlclose(library);
    }

    // Instantiates with the parent window, and touch and resize when asked for.
    LV2UI_Handle instantiate(bool withParent = true, bool withTouch = true) {
        parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(parent)};
        touchFeature = {LV2_UI__touch, &touch};
        resizeFeature = {LV2_UI__resize, &resize};
        std::vector<const LV2_Feature*> features = {&resizeFeature};
        if (withParent)
            features.push_back(&parentFeature);
        if (withTouch)
            features.push_back(&touchFeature);
        features.push_back(nullptr);
        return descriptor->instantiate(descriptor, "urn:quillfen:talvo", TALVO_LV2_BUNDLE "/",
                                       &writeFunction, &record, &widget, features.data());
    }
    // As hosts do after instantiation: every control port's value.
    void sendPorts(float value) {
        for (std::uint32_t port = 0; port < std::uint32_t(kNumParameters); ++port)
            descriptor->port_event(ui, port, sizeof value, 0, &value);
    }
    void idleFor(int milliseconds) {
        const auto* idle = static_cast<const LV2UI_Idle_Interface*>(
            descriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idle, nullptr);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            EXPECT_EQ(idle->idle(ui), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::string at(int x, int y) const { return test_support::pointerAt(editorWindow(), x, y); }
    Window editorWindow() const { return Window(reinterpret_cast<std::uintptr_t>(widget)); }
    // The pixels of a square around a point of the editor.
    std::vector<unsigned long> pixels(int x, int y, int half = 12) {
        std::vector<unsigned long> result;
        XImage* shot = XGetImage(display, editorWindow(), x - half, y - half, 2 * half, 2 * half,
                                 AllPlanes, ZPixmap);
        if (!shot)
            return result;
        for (int j = 0; j < 2 * half; ++j)
            for (int i = 0; i < 2 * half; ++i)
                result.push_back(XGetPixel(shot, i, j));
        XDestroyImage(shot);
        return result;
    }
    std::vector<Window> children() {
        Window root = 0, up = 0, *list = nullptr;
        unsigned count = 0;
        std::vector<Window> result;
        if (XQueryTree(display, parent, &root, &up, &list, &count) && list) {
            result.assign(list, list + count);
            XFree(list);
        }
        return result;
    }

    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    Display* display = nullptr;
    Window parent = 0;
    HostRecord record;
    LV2UI_Touch touch{&record, &touchFunction};
    LV2UI_Resize resize{&record, &resizeFunction};
    LV2_Feature parentFeature{}, touchFeature{}, resizeFeature{};
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle ui = nullptr;
};

TEST_F(Lv2Ui, TheEditorIsAChildOfTheHostsWindowOfItsOwnSize) {
    ui = instantiate();
    ASSERT_NE(ui, nullptr);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(children(), std::vector<Window>{editorWindow()}) << "the widget is the editor";
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, editorWindow(), &attributes));
    EXPECT_EQ(attributes.width, 640);
    EXPECT_EQ(attributes.height, 580);
    EXPECT_EQ(record.width, 640);
    EXPECT_EQ(record.height, 580);
    EXPECT_TRUE(record.writes.empty()) << "opening writes no port";

    descriptor->cleanup(ui);
    ui = nullptr;
    XSync(display, False);
    EXPECT_TRUE(children().empty()) << "cleanup removes the editor";
}

TEST_F(Lv2Ui, WithoutAParentThereIsNoUi) {
    EXPECT_EQ(instantiate(false), nullptr);
}

// A parent id that names no window (one destroyed, one never made): no UI, and the host's
// process lives on with its own connection untouched; a real parent works as before.
TEST_F(Lv2Ui, AParentThatIsNoWindowIsRefusedAndTheHostLivesOn) {
    const Window real = parent;
    const Window gone =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    XSync(display, False);
    for (Window bogus : {gone, Window(0x7ffffff)}) {
        SCOPED_TRACE(bogus);
        parent = bogus;
        EXPECT_EQ(instantiate(), nullptr);
    }
    parent = real;
    XWindowAttributes attributes;
    EXPECT_TRUE(XGetWindowAttributes(display, parent, &attributes));
    ui = instantiate();
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(children(), std::vector<Window>{editorWindow()});
}

TEST_F(Lv2Ui, APortEventMovesTheKnobAtTheNextIdle) {
    ui = instantiate();
    ASSERT_NE(ui, nullptr);
    sendPorts(0.5f);
    idleFor(200);
    const auto middle = pixels(kVolumeX, kVolumeY);
    const float bottom = 0.0f, top = 1.0f;
    descriptor->port_event(ui, kVolume, sizeof bottom, 0, &bottom);
    idleFor(200);
    const auto low = pixels(kVolumeX, kVolumeY);
    EXPECT_NE(low, middle) << "the knob did not move";
    descriptor->port_event(ui, kVolume, sizeof top, 0, &top);
    idleFor(200);
    EXPECT_NE(pixels(kVolumeX, kVolumeY), low);
    const float half = 0.5f;
    descriptor->port_event(ui, kVolume, sizeof half, 0, &half);
    idleFor(200);
    EXPECT_EQ(pixels(kVolumeX, kVolumeY), middle);

    // Events the UI has no use for change nothing.
    const double wide = 0.0;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    descriptor->port_event(ui, kVolume, sizeof wide, 0, &wide);
    descriptor->port_event(ui, kVolume, sizeof bottom, 1, &bottom);
    descriptor->port_event(ui, kVolume, sizeof nan, 0, &nan);
    descriptor->port_event(ui, kVolume, sizeof bottom, 0, nullptr);
    for (std::uint32_t port : {61u, 62u, 63u, 64u, 1000u})
        descriptor->port_event(ui, port, sizeof bottom, 0, &bottom);
    idleFor(200);
    EXPECT_EQ(pixels(kVolumeX, kVolumeY), middle);
    EXPECT_TRUE(record.writes.empty()) << "a port event is not echoed back";
}

TEST_F(Lv2Ui, ADragWritesThePortInsideATouchGesture) {
    ui = instantiate();
    ASSERT_NE(ui, nullptr);
    sendPorts(0.5f);
    idleFor(200);
    xdotool(at(kVolumeX, kVolumeY) + "mousedown 1" + at(kVolumeX, kVolumeY - 10) +
            at(kVolumeX, kVolumeY - 20) + "mouseup 1");
    idleFor(300);
    ASSERT_GE(record.writes.size(), 1u);
    float last = 0.5f;
    for (const Write& write : record.writes) {
        EXPECT_EQ(write.port, std::uint32_t(kVolume));
        EXPECT_EQ(write.size, sizeof(float));
        EXPECT_EQ(write.protocol, 0u);
        EXPECT_GT(write.value, last) << "a drag up raises the value";
        last = write.value;
    }
    EXPECT_LE(last, 1.0f);
    const std::string volume = std::to_string(kVolume);
    ASSERT_GE(record.order.size(), 3u);
    EXPECT_EQ(record.order.front(), "t" + volume + "+");
    EXPECT_EQ(record.order.back(), "t" + volume + "-");
    EXPECT_EQ(record.touches.size(), 2u);

    // A click on a switch writes its new step.
    record = HostRecord{};
    xdotool(at(kOsc1SwitchX, kOsc1SwitchY) + "click 1");
    idleFor(300);
    ASSERT_EQ(record.writes.size(), 1u);
    EXPECT_EQ(record.writes[0].port, std::uint32_t(kOsc1OnOff));
    EXPECT_EQ(record.writes[0].value, 0.0f);
}

TEST_F(Lv2Ui, HostsWithoutTouchGetTheWritesAlone) {
    ui = instantiate(true, false);
    ASSERT_NE(ui, nullptr);
    sendPorts(0.5f);
    idleFor(200);
    xdotool(at(kVolumeX, kVolumeY) + "mousedown 1" + at(kVolumeX, kVolumeY - 10) + "mouseup 1");
    idleFor(300);
    EXPECT_FALSE(record.writes.empty());
    EXPECT_TRUE(record.touches.empty());
}

} // namespace
