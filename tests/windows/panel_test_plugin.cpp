// A small plug-in DLL with a bitmap editor on the widget layer: the panel's background and, where
// the synthesizer's panel has them, its Osc 1 switch (parameter 5) with the indicator above it
// and its cutoff knob (parameter 30). The Windows editor test drives it with real input as it
// would drive talvo.dll; it loads its bitmaps through the module handle its DllMain kept, as
// talvo.dll does.
#include "platform/gui/aeffguieditor.h"
#include "platform/gui/cbitmap.h"
#include "platform/gui/ccontrols.h"
#include "platform/gui/cframe.h"
#include "platform/vst2/audioeffect.h"
#include "resources/bitmaps.h"
#include "shell/synth_plugin.h"

#include <windows.h>

namespace {

constexpr int kParameters = 61;
constexpr long kOsc1Switch = 5;
constexpr long kCutoff = 30;

class PanelEditor : public gui::AEffGUIEditor, public gui::CControlListener {
public:
    explicit PanelEditor(vst2::AudioEffect* effect) : gui::AEffGUIEditor(effect) {
        rect = {0, 0, 580, 640};
    }
    bool open(void* window) override {
        gui::AEffGUIEditor::open(window);
        gui::CBitmap::setResourceLoader(&talvo::findBitmapResource);
        frame = new gui::CFrame(gui::CRect(0, 0, 640, 580), window, this);
        auto* background = new gui::CBitmap(178);
        frame->setBackground(background);
        background->forget();

        auto* lamp = new gui::CBitmap(197);
        indicator = new gui::CMovieBitmap(gui::CRect(218, 221, 270, 260), this, kOsc1Switch, 2, 39,
                                          lamp);
        lamp->forget();
        frame->addView(indicator);
        button = new gui::COnOffButton(gui::CRect(232, 233, 257, 248), this, kOsc1Switch, nullptr);
        frame->addView(button);
        auto* strip = new gui::CBitmap(192);
        knob = new gui::CAnimKnob(gui::CRect(462, 99, 502, 129), this, kCutoff, 100, 30, strip);
        strip->forget();
        frame->addView(knob);
        refresh();
        return true;
    }
    void close() override {
        delete frame;
        frame = nullptr;
        indicator = nullptr;
        button = nullptr;
        knob = nullptr;
        gui::AEffGUIEditor::close();
    }
    void valueChanged(gui::CDrawContext* context, gui::CControl* control) override {
        effect->setParameterAutomated(vst2::VstInt32(control->getTag()), control->getValue());
        refresh();
        control->update(context);
    }
    void refresh() {
        if (!frame)
            return;
        const float on = effect->getParameter(kOsc1Switch);
        indicator->setValue(on);
        indicator->setDirty(true);
        button->setValue(on);
        knob->setValue(effect->getParameter(kCutoff));
        knob->setDirty(true);
    }

private:
    gui::CMovieBitmap* indicator = nullptr;
    gui::COnOffButton* button = nullptr;
    gui::CAnimKnob* knob = nullptr;
};

class PanelPlugin : public vst2::AudioEffectX {
public:
    explicit PanelPlugin(vst2::HostCallback host) : vst2::AudioEffectX(host, 1, kParameters) {
        setNumInputs(0);
        setNumOutputs(2);
        isSynth(true);
        values[kOsc1Switch] = 1.0f;
        values[kCutoff] = 0.4f;
        panel = new PanelEditor(this); // registers itself; the base class destroys it
    }
    void setParameter(vst2::VstInt32 index, float value) override {
        if (index < 0 || index >= kParameters)
            return;
        values[index] = value;
        if (panel)
            panel->refresh();
    }
    float getParameter(vst2::VstInt32 index) override {
        return index >= 0 && index < kParameters ? values[index] : 0.0f;
    }

private:
    float values[kParameters] = {};
    PanelEditor* panel = nullptr;
};

} // namespace

extern "C" __declspec(dllexport) vst2::AEffect* VST_CALLBACK VSTPluginMain(
    vst2::HostCallback host) {
    if (!host || host(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    return (new PanelPlugin(host))->getAeffect();
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    talvo::setModuleHandle(instance);
    return TRUE;
}
