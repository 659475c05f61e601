// The bundle's UI binary: Talvo's own editor in the host's window. It talks to the DSP only
// through the control ports, so hosts that run UIs in another process work too: the editor lives
// on an instance of the plug-in object of its own that is never switched on; a port the host
// changes sets that instance's parameter (the knob follows at the next idle), and an edit in the
// editor goes out through the host's write function, framed by touch gestures where the host
// offers them.
//
// The widget handed to the host is a container window of the UI's own, kept for the UI's life,
// with the editor open inside it: the user's zoom choice closes the editor and opens it again at
// the new size, which would otherwise take the host's widget away behind its back. On a choice
// the container takes the new size and the host is told through ui:resize; a host without that
// feature gets the container's new size alone (hosts that embed through XEmbed, suil's, follow
// the child's size), and one that answers no keeps the editor at its size.
#include "formats/adapter/embedded_plugin.h"
#include "formats/lv2/bundle.h"
#include "formats/lv2/descriptors.h"
#include "formats/lv2/features.h"
#include "formats/lv2/lv2_abi.h"
#include "platform/gui/x11/x11_windows.h"
#include "shell/synth_plugin.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace talvo::lv2_adapter {

namespace {

using adapter::EmbeddedPlugin;

class EditorUi final : public adapter::PluginListener {
public:
    static EditorUi* create(lv2::UiWriteFunction write, lv2::UiController controller,
                            lv2::UiWidget* widget, const lv2::Feature* const* features);
    ~EditorUi();

    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t protocol,
                   const void* buffer);
    int idle();

    void parameterEdited(std::int32_t index, float value) override;
    void beginEdit(std::int32_t index) override;
    void endEdit(std::int32_t index) override;
    bool editorResizeRequested(std::int32_t width, std::int32_t height) override;

private:
    EditorUi() = default;
    bool validPort(std::int32_t index) const {
        return index >= 0 && static_cast<std::uint32_t>(index) < kControlPorts;
    }

    // Before the plug-in: destroyed only after the editor in it has closed.
    std::unique_ptr<gui::x11::ContainerWindow> container;
    std::unique_ptr<EmbeddedPlugin> plugin;
    lv2::UiWriteFunction write = nullptr;
    lv2::UiController controller = nullptr;
    const lv2::UiTouch* touch = nullptr;
    const lv2::UiResize* resize = nullptr;
    // The host's values for a knob being dragged lag behind the drag: they are not shown until
    // the gesture ends.
    bool inGesture[kControlPorts] = {};
};

// The host's ui:scaleFactor among its options (an atom:Float, 1.0 = 100 %); 0 when it gives
// none.
float scaleFactorOption(const lv2::Feature* const* features) {
    const auto* map = static_cast<const lv2::UridMap*>(findFeature(features, lv2::uri::kUridMap));
    const auto* options =
        static_cast<const lv2::OptionsOption*>(findFeature(features, lv2::uri::kOptions));
    if (!map || !map->map || !options)
        return 0.0f;
    const lv2::Urid key = map->map(map->handle, lv2::uri::kUiScaleFactor);
    const lv2::Urid type = map->map(map->handle, lv2::uri::kAtomFloat);
    for (const lv2::OptionsOption* o = options; o->key != 0; ++o)
        if (key != 0 && o->key == key && o->type == type && o->size == sizeof(float) && o->value) {
            float factor = 0.0f;
            std::memcpy(&factor, o->value, sizeof factor);
            return factor;
        }
    return 0.0f;
}

EditorUi* EditorUi::create(lv2::UiWriteFunction write, lv2::UiController controller,
                           lv2::UiWidget* widget, const lv2::Feature* const* features) {
    void* parent = const_cast<void*>(findFeature(features, lv2::uri::kUiParent));
    if (!parent || !write || !widget)
        return nullptr;
    std::unique_ptr<EditorUi> ui(new (std::nothrow) EditorUi());
    if (!ui)
        return nullptr;
    ui->write = write;
    ui->controller = controller;
    ui->touch = static_cast<const lv2::UiTouch*>(findFeature(features, lv2::uri::kUiTouch));
    ui->resize = static_cast<const lv2::UiResize*>(findFeature(features, lv2::uri::kUiResize));
    if (ui->resize && !ui->resize->uiResize)
        ui->resize = nullptr;
    // The rate and block size do not matter: this instance never renders.
    ui->plugin = EmbeddedPlugin::create(&talvo::createEffect, 48000.0, 512, kHostProduct, ui.get());
    if (!ui->plugin)
        return nullptr;
    // The host's scale over the desktop's; anything but a positive number leaves the desktop's.
    ui->plugin->setEditorScale(scaleFactorOption(features));

    std::int32_t width = 0, height = 0;
    if (!ui->plugin->editorSize(width, height))
        return nullptr;
    // A parent that is no window is refused here, before the editor is asked to open.
    ui->container =
        gui::x11::ContainerWindow::create(reinterpret_cast<std::uintptr_t>(parent), width, height);
    if (!ui->container || !ui->plugin->openEditor(reinterpret_cast<void*>(ui->container->id())))
        return nullptr;
    // The size the editor opened at (its window's scale is read as it opens).
    if (ui->plugin->editorSize(width, height))
        ui->container->resize(width, height);
    *widget = reinterpret_cast<lv2::UiWidget>(ui->container->id());
    if (ui->resize)
        ui->resize->uiResize(ui->resize->handle, width, height);
    return ui.release();
}

EditorUi::~EditorUi() {
    if (plugin)
        plugin->closeEditor();
}

void EditorUi::portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t protocol,
                         const void* buffer) {
    if (port >= kControlPorts || protocol != 0 || size != sizeof(float) || !buffer)
        return;
    float portValue, value;
    std::memcpy(&portValue, buffer, sizeof portValue);
    if (!controlValue(portValue, value) || inGesture[port])
        return;
    plugin->setParameter(static_cast<std::int32_t>(port), value);
}

int EditorUi::idle() {
    plugin->idleEditor();
    return 0;
}

// The port gets what the plug-in kept: the value itself, or the step of a switch or choice.
void EditorUi::parameterEdited(std::int32_t index, float) {
    if (!validPort(index))
        return;
    const float value = plugin->getParameter(index);
    write(controller, static_cast<std::uint32_t>(index), sizeof value, 0, &value);
}

bool EditorUi::editorResizeRequested(std::int32_t width, std::int32_t height) {
    if (resize && resize->uiResize(resize->handle, width, height) != 0)
        return false;
    return container->resize(width, height);
}

void EditorUi::beginEdit(std::int32_t index) {
    if (!validPort(index))
        return;
    inGesture[index] = true;
    if (touch && touch->touch)
        touch->touch(touch->handle, static_cast<std::uint32_t>(index), true);
}

void EditorUi::endEdit(std::int32_t index) {
    if (!validPort(index))
        return;
    inGesture[index] = false;
    if (touch && touch->touch)
        touch->touch(touch->handle, static_cast<std::uint32_t>(index), false);
}

// --- The descriptor's functions.

lv2::UiHandle instantiate(const lv2::UiDescriptor*, const char*, const char*,
                          lv2::UiWriteFunction write, lv2::UiController controller,
                          lv2::UiWidget* widget, const lv2::Feature* const* features) {
    return EditorUi::create(write, controller, widget, features);
}

void cleanup(lv2::UiHandle ui) {
    delete static_cast<EditorUi*>(ui);
}

void portEvent(lv2::UiHandle ui, std::uint32_t port, std::uint32_t size, std::uint32_t protocol,
               const void* buffer) {
    static_cast<EditorUi*>(ui)->portEvent(port, size, protocol, buffer);
}

int idle(lv2::UiHandle ui) {
    return static_cast<EditorUi*>(ui)->idle();
}

const lv2::UiIdleInterface kIdleInterface = {&idle};

const void* extensionData(const char* uri) {
    if (uri && std::strcmp(uri, lv2::uri::kUiIdleInterface) == 0)
        return &kIdleInterface;
    return nullptr;
}

const lv2::UiDescriptor kDescriptor = {kUiUri, &instantiate, &cleanup, &portEvent, &extensionData};

} // namespace

const lv2::UiDescriptor* uiDescriptor(std::uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}

} // namespace talvo::lv2_adapter
