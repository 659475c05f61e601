// The bundle's UI binary as an LV2 host runs it: loaded with dlopen, instantiated into a parent
// window of ours on a private X server, driven by idle calls. Real pointer input (xdotool) on
// the editor must reach the host through write_function inside touch gestures; a port event
// from the host must move the knob at the next idle.
#include "params/param_id.h"
#include "tests/support/poll_until.h"
#include "tests/support/private_config.h"
#include "tests/support/x11_host_window.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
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
// Both points are relative to the editor's top left corner, in its 640 by 580 area. They are tied
// to the drawn layout: if the editor moves a control, these numbers must move with it, or the
// pointer input and the pixel comparisons hit something else.
constexpr int kOsc1SwitchX = 244, kOsc1SwitchY = 240;

// One call of the host's write function, kept with its raw size and protocol so that the tests can
// check the calling convention as well as the value.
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
    int resizeCalls = 0;
    int resizeAnswer = 0; // what the host's ui_resize answers: 0 takes the size
};

// Stands in for the host's port write. The controller is the record's address that instantiate()
// passed in, so the cast back is valid.
void writeFunction(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size,
                   std::uint32_t protocol, const void* buffer) {
    auto* record = static_cast<HostRecord*>(controller);
    // A call with the wrong size or no buffer is still recorded, but as NaN. NaN fails every
    // ordered and equality comparison, so such a write cannot pass the value checks by chance.
    float value = std::numeric_limits<float>::quiet_NaN();
    if (size == sizeof(float) && buffer)
        value = *static_cast<const float*>(buffer);
    record->writes.push_back({port, size, protocol, value});
    record->order.push_back("w" + std::to_string(port));
}

// The touch feature carries its own handle, also the record's address, so grabs land in the same
// order list as the writes. For port 5 a grab is noted as "t5+" and a release as "t5-".
void touchFunction(LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed) {
    auto* record = static_cast<HostRecord*>(handle);
    record->touches.push_back({port, grabbed});
    record->order.push_back("t" + std::to_string(port) + (grabbed ? "+" : "-"));
}

int resizeFunction(LV2UI_Feature_Handle handle, int width, int height) {
    auto* record = static_cast<HostRecord*>(handle);
    record->width = width;
    record->height = height;
    ++record->resizeCalls;
    return record->resizeAnswer;
}

class Lv2Ui : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves the binary's function symbols at load time, so a missing one fails
        // here with a message and not later in the middle of a test. RTLD_LOCAL keeps its symbols
        // from satisfying those of other libraries.
        library = dlopen(TALVO_LV2_BUNDLE "/talvo_lv2_ui.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        // LV2 hosts enumerate UIs by counting up until they get null, so index 1 must end the
        // list.
        EXPECT_EQ(entry(1), nullptr);
        EXPECT_STREQ(descriptor->URI, "urn:quillfen:talvo:ui");

        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display";
        // Made larger than the editor, so the 640 by 580 checked later cannot come from the editor
        // merely filling its parent.
        parent = test_support::openMappedWindow(display, 700, 640);
    }
    // Runs even when an assertion stopped SetUp() halfway, hence the null checks. The order
    // matters: cleanup comes first because its code lives in the library and the editor sits
    // inside the parent window, and dlclose comes last.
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
    LV2UI_Handle instantiate(bool withParent = true, bool withTouch = true,
                             std::vector<const LV2_Feature*> features = {},
                             bool withResize = true) {
        parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(parent)};
        touchFeature = {LV2_UI__touch, &touch};
        resizeFeature = {LV2_UI__resize, &resize};
        if (withResize)
            features.push_back(&resizeFeature);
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
    bool idleUntil(const std::function<bool()>& done) {
        const auto* idle = static_cast<const LV2UI_Idle_Interface*>(
            descriptor->extension_data(LV2_UI__idleInterface));
        return idle && test_support::pollUntil([&] { idle->idle(ui); }, done);
    }
    // The size of the widget and of the editor, its only child, as "<w> x <h> in <w> x <h>".
    std::string sizes() {
        XWindowAttributes attributes{};
        int width = 0, height = 0;
        if (!XGetWindowAttributes(display, editorWindow(), &attributes) ||
            !test_support::onlyChildSize(display, editorWindow(), width, height))
            return "no editor in the widget";
        return std::to_string(width) + " x " + std::to_string(height) + " in " +
               std::to_string(attributes.width) + " x " + std::to_string(attributes.height);
    }
    int screenRed(int x, int y) { return test_support::screenRed(display, editorWindow(), x, y); }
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
    // The UI holds this object's address as controller and feature handle. A test may assign a new
    // value to it but must not replace the object.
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
    EXPECT_EQ(children(), std::vector<Window>{editorWindow()}) << "the widget is not the child";
    EXPECT_EQ(sizes(), "640 x 580 in 640 x 580");
    EXPECT_EQ(record.width, 640);
    EXPECT_EQ(record.height, 580);
    EXPECT_TRUE(record.writes.empty()) << "opening writes no port";

    descriptor->cleanup(ui);
    ui = nullptr;
    XSync(display, False);
    EXPECT_TRUE(children().empty()) << "cleanup removes the editor";
}

// The host's ui:scaleFactor option sets the editor's scale: the editor window and the size asked
// through ui:resize follow it; a factor that is no positive number leaves the desktop's (100 %
// here).
TEST_F(Lv2Ui, TheScaleFactorOptionSizesTheEditor) {
    XResizeWindow(display, parent, 1280, 1160);
    XSync(display, False);
    const struct {
        float factor;
        int width, height;
    } cases[] = {{2.0f, 1280, 1160},
                 {1.5f, 960, 870},
                 {0.0f, 640, 580},
                 {std::numeric_limits<float>::quiet_NaN(), 640, 580}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        static std::vector<std::string> uris;
        uris = {LV2_UI__scaleFactor, LV2_ATOM__Float};
        LV2_URID_Map map{&uris, [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID {
                             auto& known = *static_cast<std::vector<std::string>*>(handle);
                             for (std::size_t i = 0; i < known.size(); ++i)
                                 if (known[i] == uri)
                                     return LV2_URID(i + 1);
                             known.push_back(uri);
                             return LV2_URID(known.size());
                         }};
        const LV2_Options_Option options[] = {
            {LV2_OPTIONS_INSTANCE, 0, 1, sizeof(float), 2, &c.factor},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        LV2_Feature mapFeature{LV2_URID__map, &map};
        LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
        ui = instantiate(true, true, {&mapFeature, &optionsFeature});
        ASSERT_NE(ui, nullptr);
        const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
        EXPECT_EQ(sizes(), size + " in " + size);
        EXPECT_EQ(record.width, c.width);
        EXPECT_EQ(record.height, c.height);
        descriptor->cleanup(ui);
        ui = nullptr;
    }
}

// The zoom menu on the logo: a click on 150 % resizes the widget, which stays the same window, to
// 960 x 870 with the editor at 150 % inside it, tells a host with ui:resize, and is saved; clicks
// at 150 % of their places hit the same switch. A host without ui:resize still gets the resized
// widget; one whose ui_resize answers no keeps the editor at its size.
TEST_F(Lv2Ui, TheZoomMenuResizesTheWidgetThroughUiResize) {
    XResizeWindow(display, parent, 960, 870);
    XSync(display, False);
    const struct {
        const char* host;
        bool withResize;
        int answer;
        const char* size;
        int resizeCalls;
    } cases[] = {{"with ui:resize", true, 0, "960 x 870 in 960 x 870", 2},
                 {"without ui:resize", false, 0, "960 x 870 in 960 x 870", 0},
                 {"refusing", true, 1, "640 x 580 in 640 x 580", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        test_support::PrivateConfigHome config;
        ASSERT_TRUE(config.ok());
        record = HostRecord{};
        record.resizeAnswer = c.answer;
        ui = instantiate(true, true, {}, c.withResize);
        ASSERT_NE(ui, nullptr);
        const LV2UI_Widget given = widget;
        sendPorts(1.0f);
        EXPECT_TRUE(idleUntil([&] { return screenRed(250, 240) > 200; }))
            << "the Osc 1 face is not lit";

        // The menu's top-left corner where the logo was clicked: items of 18 pixels from y 61,
        // the unmarked ones filled with red 40.
        xdotool(at(300, 60) + "click 3");
        EXPECT_TRUE(idleUntil([&] { return std::abs(screenRed(303, 105) - 40) <= 4; }))
            << "no menu on the screen";
        xdotool(at(332, 106) + "click 1");
        EXPECT_TRUE(idleUntil([&] { return !config.settings().empty(); }));
        EXPECT_EQ(config.settings(), "scale=150\n");
        if (c.answer == 0) {
            EXPECT_TRUE(idleUntil([&] { return screenRed(375, 360) > 200; }))
                << "the Osc 1 face is not lit at 150 % of its place";
        } else {
            idleFor(300);
        }
        EXPECT_EQ(record.resizeCalls, c.resizeCalls);
        if (c.withResize) {
            EXPECT_EQ(record.width, 960);
            EXPECT_EQ(record.height, 870);
        }
        EXPECT_EQ(widget, given);
        EXPECT_EQ(children(), std::vector<Window>{editorWindow()});
        EXPECT_EQ(sizes(), c.size);

        record.writes.clear();
        const int x = c.answer == 0 ? 244 * 3 / 2 : 244, y = c.answer == 0 ? 240 * 3 / 2 : 240;
        xdotool(at(x, y) + "click 1");
        EXPECT_TRUE(idleUntil([&] { return !record.writes.empty(); })) << "the click wrote nothing";
        ASSERT_EQ(record.writes.size(), 1u);
        EXPECT_EQ(record.writes[0].port, std::uint32_t(kOsc1OnOff));
        EXPECT_EQ(record.writes[0].value, 0.0f);
        descriptor->cleanup(ui);
        ui = nullptr;
    }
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
    // The two ends of the range, compared with the picture at 0.5, show that the drawing follows
    // the value both ways.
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
    // Going back to 0.5 must restore the same pixels exactly, so the picture depends on the value
    // and not on the path to it.
    EXPECT_EQ(pixels(kVolumeX, kVolumeY), middle);

    // Events the UI has no use for change nothing.
    const double wide = 0.0;
    // Except for the NaN, what follows offers 0, which would turn the knob down if it were
    // accepted: a wrong size, a wrong protocol, a null buffer and ports past the parameters.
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
    // The pointer goes from y 58 to 48 to 38 with the button held. Screen y grows downwards, so
    // this is a drag up.
    xdotool(at(kVolumeX, kVolumeY) + "mousedown 1" + at(kVolumeX, kVolumeY - 10) +
            at(kVolumeX, kVolumeY - 20) + "mouseup 1");
    idleFor(300);
    ASSERT_GE(record.writes.size(), 1u);
    // Starts at the value sent to the ports, so the first write must already lie above 0.5 and
    // each later one above the write before it.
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
    // Exactly one grab and one release: the moves within the drag must not open gestures of their
    // own.
    EXPECT_EQ(record.touches.size(), 2u);

    // A click on a switch writes its new step.
    record = HostRecord{};
    xdotool(at(kOsc1SwitchX, kOsc1SwitchY) + "click 1");
    idleFor(300);
    ASSERT_EQ(record.writes.size(), 1u);
    EXPECT_EQ(record.writes[0].port, std::uint32_t(kOsc1OnOff));
    // The port was last sent 0.5, which the catalogue takes as on for this switch, so one click
    // must write 0.
    EXPECT_EQ(record.writes[0].value, 0.0f);
}

TEST_F(Lv2Ui, HostsWithoutTouchGetTheWritesAlone) {
    ui = instantiate(true, false);
    ASSERT_NE(ui, nullptr);
    sendPorts(0.5f);
    idleFor(200);
    xdotool(at(kVolumeX, kVolumeY) + "mousedown 1" + at(kVolumeX, kVolumeY - 10) + "mouseup 1");
    idleFor(300);
    // Touch is an optional feature: its absence must neither stop the writes nor the UI from
    // opening.
    EXPECT_FALSE(record.writes.empty());
    EXPECT_TRUE(record.touches.empty());
}

} // namespace
