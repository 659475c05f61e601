#include "editor/synth_editor.h"

#include "editor/editor_settings.h"
#include "editor/version_splash.h"
#include "platform/gui/desktop_scale.h"
#include "platform/gui/vstgui.h"
#include "platform/vst2/audioeffect.h"
#include "resources/bitmaps.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace talvo {

namespace {

using gui::CRect;
using Kind = SynthEditor::ViewKind;

constexpr int kBackgroundId = 178;
constexpr int kAboutBoxId = 181;
constexpr int kTriggerIndicatorId = 183;
// Strips that one panel loads once for all the views showing them (the four knobs of each
// envelope); every other strip is loaded once per view.
constexpr int kEnv2KnobId = 209;
constexpr int kEnv1KnobId = 210;

// The about box opens over the logo, as wide and high as its bitmap, its left edge at x 188.
const CRect kAboutBoxShown(188, 0, 468, 210);
// The version line starts this far into the shown about box: its height less 90.
const gui::CPoint kVersionTextOffset(0, 120);

// Number fields show whole semitones, -24 .. +24, for the normalised value 0 .. 1.
constexpr double kSemitoneSpan = 48.0;
constexpr double kSemitoneLimit = 24.0;

// The control table: the order in which open creates the views and adds them to the frame.
// Rectangles are (left, top, right, bottom) in frame pixels.
const SynthEditor::ControlRow kControlTable[SynthEditor::kViewCount] = {
    {Kind::AboutBox, SynthEditor::kNoParameterTag, {215, 15, 439, 127}, kAboutBoxId, 1, 0.0f},
    {Kind::Indicator, kTriggerMode, {8, 417, 60, 456}, kTriggerIndicatorId, 2, 0.0f}, // Trigger
    {Kind::Switch, kTriggerMode, {22, 429, 47, 444}, 0, 0, 0.0f},
    {Kind::Knob, kAttack, {588, 253, 628, 283}, kEnv2KnobId, 32, 0.0f}, // Env 2 Attack
    {Kind::Knob, kDecay, {588, 309, 628, 339}, kEnv2KnobId, 32, 0.5f},
    {Kind::Knob, kSustain, {588, 365, 628, 395}, kEnv2KnobId, 32, 1.0f},
    {Kind::Knob, kRelease, {588, 421, 628, 451}, kEnv2KnobId, 32, 0.25f},
    {Kind::Knob, kDcfAttack, {518, 253, 558, 283}, kEnv1KnobId, 32, 0.0f}, // Env 1 Attack
    {Kind::Knob, kDcfDecay, {518, 309, 558, 339}, kEnv1KnobId, 32, 0.5f},
    {Kind::Knob, kDcfSustain, {518, 365, 558, 395}, kEnv1KnobId, 32, 1.0f},
    {Kind::Knob, kDcfRelease, {518, 421, 558, 451}, kEnv1KnobId, 32, 0.1f},
    {Kind::Knob, kOsc1Level, {224, 169, 264, 199}, 202, 32, 0.8f}, // Mixer levels
    {Kind::Knob, kOsc2Level, {280, 169, 320, 199}, 203, 32, 0.8f},
    {Kind::Knob, kOsc3Level, {336, 169, 376, 199}, 204, 32, 0.8f},
    {Kind::Knob, kNoiseLevel, {392, 169, 432, 199}, 201, 32, 0.8f},
    {Kind::Indicator, kOsc1OnOff, {218, 221, 270, 260}, 197, 2, 0.0f}, // Mixer switches
    {Kind::Indicator, kOsc2OnOff, {274, 221, 326, 260}, 198, 2, 0.0f},
    {Kind::Indicator, kOsc3OnOff, {330, 221, 382, 260}, 199, 2, 0.0f},
    {Kind::Indicator, kNoiseOnOff, {386, 221, 438, 260}, 200, 2, 0.0f},
    {Kind::Switch, kOsc1OnOff, {232, 233, 257, 248}, 0, 0, 0.0f},
    {Kind::Switch, kOsc2OnOff, {288, 233, 313, 248}, 0, 0, 0.0f},
    {Kind::Switch, kOsc3OnOff, {344, 233, 369, 248}, 0, 0, 0.0f},
    {Kind::Switch, kNoiseOnOff, {400, 233, 425, 248}, 0, 0, 0.0f},
    {Kind::Knob, kVolume, {588, 43, 628, 73}, 186, 32, 0.8f},            // Dca Volume
    {Kind::Knob, kDcfType, {462, 43, 502, 73}, 189, 2, 0.0f},            // Dcf Type
    {Kind::Knob, kCutoffFrequency, {462, 99, 502, 129}, 192, 100, 0.4f}, // Dcf Cutoff
    {Kind::Knob, kQ, {462, 155, 502, 185}, 191, 32, 0.0f},               // Dcf Q
    {Kind::Knob, kDcfEnvDepth, {518, 43, 558, 73}, 187, 32, 0.5f},       // Dcf Env Depth
    {Kind::Knob, kDcfLfoDepth, {518, 99, 558, 129}, 190, 32, 0.0f},      // Dcf Lfo Depth
    {Kind::Indicator, kDcfNorm, {512, 151, 564, 190}, 193, 2, 0.0f},     // Dcf Norm
    {Kind::Switch, kDcfNorm, {526, 163, 551, 178}, 0, 0, 0.0f},
    {Kind::Knob, kLfo1Waveform, {238, 323, 278, 353}, 207, 5, 0.0f}, // Lfo Osc
    {Kind::Knob, kLfo1Speed, {308, 323, 348, 353}, 208, 32, 0.5f},
    {Kind::Indicator, kLfo1Mode, {372, 319, 424, 358}, 205, 2, 0.0f},
    {Kind::Switch, kLfo1Mode, {386, 331, 411, 346}, 0, 0, 0.0f},
    {Kind::Knob, kLfo2Waveform, {238, 421, 278, 451}, 207, 5, 0.0f}, // Lfo Dcf
    {Kind::Knob, kLfo2Speed, {308, 421, 348, 451}, 208, 32, 0.5f},
    {Kind::Indicator, kLfo2Mode, {372, 417, 424, 456}, 205, 2, 0.0f},
    {Kind::Switch, kLfo2Mode, {386, 429, 411, 444}, 0, 0, 0.0f},
    {Kind::Knob, kPortamentoSpeed, {154, 421, 194, 451}, 184, 32, 0.8f}, // Portamento
    {Kind::Indicator, kPortamentoOnOff, {78, 417, 130, 456}, 185, 2, 0.0f},
    {Kind::Switch, kPortamentoOnOff, {92, 429, 117, 444}, 0, 0, 0.0f},
    {Kind::Knob, kOsc1Waveform, {14, 43, 54, 73}, 211, 2, 0.0f}, // Osc 1
    {Kind::NumberField, kOsc1Transpose, {22, 108, 46, 120}, 0, 0, 0.0f},
    {Kind::Knob, kOsc1FineTune, {14, 155, 54, 185}, 226, 50, 0.5f},
    {Kind::Knob, kOsc1LfoMod, {14, 211, 54, 241}, 225, 32, 0.0f},
    {Kind::Knob, kOsc1Pulsewidth, {14, 267, 54, 297}, 214, 32, 0.5f},
    {Kind::Knob, kOsc1LfoPwm, {14, 323, 54, 353}, 224, 32, 0.0f},
    {Kind::Knob, kOsc2Waveform, {84, 43, 124, 73}, 212, 2, 0.0f}, // Osc 2
    {Kind::NumberField, kOsc2Transpose, {92, 108, 116, 120}, 0, 0, 0.0f},
    {Kind::Knob, kOsc2FineTune, {84, 155, 124, 185}, 229, 50, 0.5f},
    {Kind::Knob, kOsc2LfoMod, {84, 211, 124, 241}, 228, 32, 0.0f},
    {Kind::Knob, kOsc2Pulsewidth, {84, 267, 124, 297}, 215, 32, 0.5f},
    {Kind::Knob, kOsc2LfoPwm, {84, 323, 124, 353}, 227, 32, 0.0f},
    {Kind::Knob, kOsc3Waveform, {154, 43, 194, 73}, 213, 2, 0.0f}, // Osc 3
    {Kind::NumberField, kOsc3Transpose, {162, 108, 186, 120}, 0, 0, 0.0f},
    {Kind::Knob, kOsc3FineTune, {154, 155, 194, 185}, 232, 50, 0.5f},
    {Kind::Knob, kOsc3LfoMod, {154, 211, 194, 241}, 231, 32, 0.0f},
    {Kind::Knob, kOsc3Pulsewidth, {154, 267, 194, 297}, 216, 32, 0.5f},
    {Kind::Knob, kOsc3LfoPwm, {154, 323, 194, 353}, 230, 32, 0.0f},
    {Kind::NumberField, kOsc1PitchBendRange, {22, 528, 46, 540}, 0, 0, 0.0f}, // Pitch Bend
    {Kind::NumberField, kOsc2PitchBendRange, {78, 528, 102, 540}, 0, 0, 0.0f},
    {Kind::NumberField, kOsc3PitchBendRange, {134, 528, 158, 540}, 0, 0, 0.0f},
    {Kind::Knob, kPitchBendCutoff, {182, 519, 222, 549}, 219, 32, 0.5f},
    {Kind::Knob, kOsc1ModWheel, {266, 519, 306, 549}, 221, 32, 0.5f}, // Mod Wheel
    {Kind::Knob, kOsc2ModWheel, {322, 519, 362, 549}, 222, 32, 0.0f},
    {Kind::Knob, kOsc3ModWheel, {378, 519, 418, 549}, 223, 32, 0.0f},
    {Kind::Knob, kModWheelCutoff, {434, 519, 474, 549}, 220, 32, 0.5f},
    {Kind::Knob, kVelocityCurve, {518, 519, 558, 549}, 218, 3, 0.0f}, // Velocity
    {Kind::Knob, kVelocityCutoff, {574, 519, 614, 549}, 217, 32, 0.5f},
};

// The three bitmaps that every open editor of the process shares, each in its own slot.
struct SharedSlot {
    int id;
    gui::CBitmap* bitmap;
};
SharedSlot sharedSlots[] = {
    {kBackgroundId, nullptr}, {kAboutBoxId, nullptr}, {kTriggerIndicatorId, nullptr}};

int sharedSlotIndex(int id) {
    for (int i = 0; i < int(sizeof sharedSlots / sizeof sharedSlots[0]); ++i)
        if (sharedSlots[i].id == id)
            return i;
    return -1;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The number at the start of a text as atof reads it in the C locale (the host's locale must
// not turn 7.6 into 7): white space skipped, an optional sign, the longest decimal or
// hexadecimal number, inf or nan; 0 when there is none.
double parseNumber(const char* text) {
    if (!text)
        return 0.0;
    while (isSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    if (*text == '+' || *text == '-')
        return 0.0; // one sign only
    const char* end = text + std::strlen(text);
    double value = 0.0;
    std::from_chars_result parsed{};
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) {
        parsed = std::from_chars(text + 2, end, value, std::chars_format::hex);
        if (parsed.ec == std::errc::invalid_argument)
            value = 0.0; // "0x" alone reads as the 0 before it
    } else {
        parsed = std::from_chars(text, end, value, std::chars_format::general);
        if (parsed.ec == std::errc::invalid_argument)
            return 0.0;
    }
    if (parsed.ec == std::errc::result_out_of_range) {
        // Beyond a double: infinity as atof gives, or zero for a negative exponent.
        const char* exponent = std::strpbrk(text, hex ? "pP" : "eE");
        const bool tiny = exponent && exponent < parsed.ptr && exponent[1] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
    }
    return negative ? -value : value;
}

void formatSemitones(double semitones, char* out, std::size_t capacity) {
    std::snprintf(out, capacity, "%.0f", semitones);
}

// What a number field shows of its stored text: whole semitones within -24 .. +24.
void semitoneDisplay(const char* input, char* output) {
    double semitones = parseNumber(input);
    if (semitones > kSemitoneLimit)
        semitones = kSemitoneLimit;
    else if (!(semitones >= -kSemitoneLimit))
        semitones = -kSemitoneLimit;
    formatSemitones(semitones, output, gui::CTextEdit::kMaxTextLength + 2);
}

void setFieldText(gui::CTextEdit* field, float value) {
    char text[32];
    formatSemitones((double(value) - 0.5) * kSemitoneSpan, text, sizeof text);
    field->setText(text);
}

} // namespace

const SynthEditor::ControlRow* SynthEditor::controlTable() {
    return kControlTable;
}

const SynthEditor::ViewsOfParameter* SynthEditor::viewsOfParameters() {
    static const struct Map {
        ViewsOfParameter entries[kBoundParameters];
        Map() {
            for (int row = 0; row < kViewCount; ++row) {
                const ControlRow& r = kControlTable[row];
                if (r.parameter < 0 || r.parameter >= kBoundParameters)
                    continue;
                if (r.kind == Kind::Indicator)
                    entries[r.parameter].indicator = static_cast<signed char>(row);
                else
                    entries[r.parameter].control = static_cast<signed char>(row);
            }
        }
    } map;
    return map.entries;
}

SynthEditor::SynthEditor(vst2::AudioEffect* owner) : gui::AEffGUIEditor(owner) {
    rect = vst2::ERect{0, 0, kHeight, kWidth};
    gui::CBitmap::setResourceLoader(&findBitmapResource);
    viewsOfParameters(); // built here, so that setParameter never has to
    liveEditors.fetch_add(1);
}

// Editors alive in the process: the bitmaps' scaled images are kept while there are any.
std::atomic<int> SynthEditor::liveEditors{0};

SynthEditor::~SynthEditor() {
    close();
    if (liveEditors.fetch_sub(1) == 1)
        gui::CBitmap::releaseScaledImages();
}

void SynthEditor::setScalePercent(int percent) {
    scaleSet = true;
    applyScale(percent);
    // Not the user's choice: nothing is saved. The host's scale rules over the desktop's.
    changedDesktopScale = 0;
    if (frame)
        pendingScale = frame->getScalePercent() != scalePercent ? scalePercent : 0;
}

void SynthEditor::applyScale(int percent) {
    const int user = userScale ? userScale : readUserScale();
    if (user)
        percent = user;
    scalePercent = gui::nearestScalePercent(percent / 100.0);
    if (frame)
        return; // the open panel keeps its size until it is opened again
    rect = vst2::ERect{0, 0, std::int16_t(gui::scaleCoordinate(kHeight, scalePercent)),
                       std::int16_t(gui::scaleCoordinate(kWidth, scalePercent))};
}

// Without a window asked once until the next close (hosts ask for the size often); with one, at
// every open, for that window's scale.
void SynthEditor::followDesktopScale(void* window) {
    if (scaleSet || frame || (!window && desktopAsked))
        return;
    desktopAsked = true;
    const int changed = std::exchange(changedDesktopScale, 0);
    applyScale(changed ? changed : gui::desktopScalePercent(window));
}

void SynthEditor::fitToScaleStep(std::uint32_t& width, std::uint32_t& height) {
    // In doubles: the product of two sizes near 2^32 does not fit any integer.
    const double area = (double(width) / kWidth) * (double(height) / kHeight);
    const int percent = gui::nearestScalePercent(std::sqrt(area));
    width = std::uint32_t(gui::scaleCoordinate(kWidth, percent));
    height = std::uint32_t(gui::scaleCoordinate(kHeight, percent));
}

bool SynthEditor::takeHostSize(std::uint32_t width, std::uint32_t height) {
    followDesktopScale(nullptr);
    if (width == std::uint32_t(rect.right - rect.left) &&
        height == std::uint32_t(rect.bottom - rect.top))
        return true; // the size the panel has, or is being resized to at its own request
    int percent = 0;
    for (int step = gui::kMinScalePercent; step <= gui::kMaxScalePercent;
         step += gui::kScaleStepPercent)
        if (width == std::uint32_t(gui::scaleCoordinate(kWidth, step)) &&
            height == std::uint32_t(gui::scaleCoordinate(kHeight, step)))
            percent = step;
    if (!percent)
        return false;
    userScale = percent;
    // The host's size wins over a menu choice or a desktop's change still waiting for the idle.
    pendingScale = 0;
    changedDesktopScale = 0;
    applyScale(percent);
    if (!frame)
        return true;
    writeUserScale(percent); // unsaved: kept for this editor only, as a menu choice
    void* window = frame->getSystemWindow();
    close();
    open(window);
    return true;
}

bool SynthEditor::getRect(vst2::ERect** out) {
    followDesktopScale(nullptr);
    return gui::AEffGUIEditor::getRect(out);
}

gui::CView* SynthEditor::getView(int row) const {
    return frame && row >= 0 && row < kViewCount ? views[row] : nullptr;
}

gui::CBitmap* SynthEditor::sharedBitmap(int id) {
    const int i = sharedSlotIndex(id);
    return i >= 0 ? sharedSlots[i].bitmap : nullptr;
}

gui::CBitmap* SynthEditor::takeShared(int id) {
    const int i = sharedSlotIndex(id);
    if (i < 0 || heldShared[i])
        return i < 0 ? nullptr : heldShared[i];
    SharedSlot& slot = sharedSlots[i];
    if (slot.bitmap)
        slot.bitmap->remember();
    else
        slot.bitmap = new (std::nothrow) gui::CBitmap(id);
    heldShared[i] = slot.bitmap;
    return slot.bitmap;
}

void SynthEditor::releaseShared(int id) {
    const int i = sharedSlotIndex(id);
    if (i < 0 || !heldShared[i])
        return;
    gui::CBitmap* held = heldShared[i];
    heldShared[i] = nullptr;
    if (sharedSlots[i].bitmap == held && held->getNbReference() <= 1)
        sharedSlots[i].bitmap = nullptr; // freed just below: no other holder is left
    held->forget();
}

bool SynthEditor::open(void* window) {
    if (frame)
        close(); // a second open without a close starts afresh
    if (window)
        followDesktopScale(window);
    applyScale(scalePercent); // the size of the panel about to open
    gui::AEffGUIEditor::open(window);
    // Every view is filled from the current values below; a change from here on is marked anew.
    changedParameters.exchange(0, std::memory_order_acquire);

    // The views' bitmaps: the shared Trigger indicator, then one load per view that shows an
    // image (the envelope strips once for their four knobs). These are the editor's own
    // references, dropped once the views hold theirs.
    gui::CBitmap* rowBitmap[kViewCount] = {};
    gui::CBitmap* loaded[kViewCount] = {};
    int loadCount = 0;
    gui::CBitmap* triggerIndicator = takeShared(kTriggerIndicatorId);
    gui::CBitmap* env1Strip = nullptr;
    gui::CBitmap* env2Strip = nullptr;
    for (int row = 1; row < kViewCount; ++row) {
        const int id = kControlTable[row].bitmapId;
        if (id == 0)
            continue;
        if (id == kTriggerIndicatorId) {
            rowBitmap[row] = triggerIndicator;
            continue;
        }
        gui::CBitmap** onePerPanel = id == kEnv1KnobId   ? &env1Strip
                                     : id == kEnv2KnobId ? &env2Strip
                                                         : nullptr;
        if (onePerPanel && *onePerPanel) {
            rowBitmap[row] = *onePerPanel;
            continue;
        }
        gui::CBitmap* bitmap = new (std::nothrow) gui::CBitmap(id);
        rowBitmap[row] = bitmap;
        if (bitmap)
            loaded[loadCount++] = bitmap;
        if (onePerPanel)
            *onePerPanel = bitmap;
    }

    gui::CBitmap* background = takeShared(kBackgroundId);
    const int width = background && background->isLoaded() ? background->getWidth() : kWidth;
    const int height = background && background->isLoaded() ? background->getHeight() : kHeight;
    // Every image at the panel's scale, made now so that no frame is ever drawn from a resampling.
    gui::CBitmap* aboutBox = takeShared(kAboutBoxId);
    for (gui::CBitmap* bitmap : {background, aboutBox, triggerIndicator})
        if (bitmap)
            bitmap->prepareScale(scalePercent);
    for (int i = 0; i < loadCount; ++i)
        loaded[i]->prepareScale(scalePercent);
    frame = new (std::nothrow) gui::CFrame(CRect(0, 0, width, height), window, this, scalePercent);
    if (frame) {
        frame->setBackground(background);

        const ControlRow& about = kControlTable[0];
        views[0] =
            new (std::nothrow) VersionSplash(about.rect, this, kNoParameterTag, aboutBox,
                                             kAboutBoxShown, gui::CPoint(0, 0), kVersionTextOffset);
        frame->addView(views[0]);

        for (int row = 1; row < kViewCount; ++row) {
            const ControlRow& r = kControlTable[row];
            gui::CBitmap* bitmap = rowBitmap[row];
            const int frameHeight = bitmap && r.frames > 0 ? bitmap->getHeight() / r.frames : 0;
            const float current = effect ? effect->getParameter(r.parameter) : 0.0f;
            gui::CControl* control = nullptr;
            switch (r.kind) {
            case Kind::Knob: {
                auto* knob = new (std::nothrow) gui::CAnimKnob(
                    r.rect, this, r.parameter, r.frames, frameHeight, bitmap, gui::CPoint(0, 0));
                if (knob)
                    knob->setDefaultValue(r.defaultValue);
                control = knob;
                break;
            }
            case Kind::Indicator:
                control =
                    new (std::nothrow) gui::CMovieBitmap(r.rect, this, kNoParameterTag, r.frames,
                                                         frameHeight, bitmap, gui::CPoint(0, 0));
                break;
            case Kind::Switch:
                control = new (std::nothrow) gui::COnOffButton(r.rect, this, r.parameter, nullptr);
                break;
            case Kind::NumberField: {
                auto* field = new (std::nothrow)
                    gui::CTextEdit(r.rect, this, r.parameter, "", nullptr, gui::kSunkenFrameStyle);
                if (field) {
                    field->setTextEditConvert(&semitoneDisplay);
                    setFieldText(field, current);
                }
                control = field;
                break;
            }
            case Kind::AboutBox:
                break;
            }
            if (control)
                control->setValue(current);
            views[row] = control;
            frame->addView(control);
        }
        // Last, so that it is drawn above every control while shown.
        scaleMenu = new (std::nothrow) ScaleMenu(this);
        if (!frame->addView(scaleMenu))
            scaleMenu = nullptr;
    } else {
        // No frame: nothing holds the background or the views' bitmaps but this open.
        releaseSharedBitmaps();
    }

    for (int i = 0; i < loadCount; ++i)
        loaded[i]->forget();
    return frame != nullptr;
}

void SynthEditor::close() {
    if (frame) {
        // An edit in progress is sent as if Return had been pressed, while the views exist.
        frame->endEditing();
        gui::CFrame* open = frame;
        frame = nullptr;
        delete open;
        for (gui::CView*& view : views)
            view = nullptr;
        scaleMenu = nullptr;
    }
    releaseSharedBitmaps();
    desktopAsked = false;
    applyScale(scalePercent); // a scale set while open now gives the size
    gui::AEffGUIEditor::close();
}

void SynthEditor::releaseSharedBitmaps() {
    for (const SharedSlot& slot : sharedSlots)
        releaseShared(slot.id);
}

void SynthEditor::setParameter(std::int32_t index, float /*value*/) {
    const int bit = index >= 0 && index < kBoundParameters ? index : kNoViewBit;
    // Release: the idle that takes the mark reads a value at least as new as this change.
    changedParameters.fetch_or(std::uint64_t(1) << bit, std::memory_order_release);
}

void SynthEditor::takeChangedParameters() {
    const std::uint64_t changed = changedParameters.exchange(0, std::memory_order_acquire);
    if (changed == 0 || !frame)
        return;
    for (int index = 0; index < kBoundParameters; ++index)
        if (changed & (std::uint64_t(1) << index))
            showParameter(index, effect ? effect->getParameter(index) : 0.0f);
    postUpdate();
}

void SynthEditor::showParameter(int index, float current) {
    const ViewsOfParameter& of = viewsOfParameters()[index];
    if (of.control >= 0) {
        if (auto* control = static_cast<gui::CControl*>(views[of.control])) {
            control->setValue(current);
            if (kControlTable[of.control].kind == Kind::NumberField)
                setFieldText(static_cast<gui::CTextEdit*>(control), current);
        }
    }
    if (of.indicator >= 0)
        if (auto* indicator = static_cast<gui::CControl*>(views[of.indicator]))
            indicator->setValue(current);
}

void SynthEditor::idle() {
    takeChangedParameters();
    gui::AEffGUIEditor::idle();
    if (pendingScale)
        resizeToChosenScale(); // here, outside the frame's own event handling
}

bool SynthEditor::onContextClick(const gui::CPoint& where, gui::CView* view) {
    if (!scaleMenu || (view && view != views[0]))
        return false; // the menu is the background's and the logo's, not a control's
    scaleMenu->show(where, frame->getScalePercent());
    return true;
}

void SynthEditor::desktopScaleChanged(int percent) {
    if (!frame || scaleSet || userScale || readUserScale())
        return; // the host's scale or the user's choice rules
    // The latest change counts, one back to the panel's scale before the idle too.
    changedDesktopScale = percent == frame->getScalePercent() ? 0 : percent;
    pendingScale = changedDesktopScale;
}

void SynthEditor::scaleChosen(int percent) {
    userScale = percent;
    writeUserScale(percent); // unsaved (no home, a read-only disk): kept for this editor only
    pendingScale = percent;
}

void SynthEditor::resizeToChosenScale() {
    const int percent = std::exchange(pendingScale, 0);
    const int desktop = std::exchange(changedDesktopScale, 0);
    if (!frame || frame->getScalePercent() == percent || !frame->getSystemWindow())
        return; // closed (the next open takes the choice), or already at that scale
    const vst2::ERect kept = rect;
    // The size asked for is the one getRect answers while the host resizes (a host may ask for
    // it, or set it, from inside the request).
    rect = vst2::ERect{0, 0, std::int16_t(gui::scaleCoordinate(kHeight, percent)),
                       std::int16_t(gui::scaleCoordinate(kWidth, percent))};
    if (!effect || !effect->sizeWindow(rect.right, rect.bottom)) {
        rect = kept; // refused: the panel keeps its size, and the choice waits for the next open
        return;
    }
    if (!frame)
        return; // the host closed the panel from inside its resize
    void* window = frame->getSystemWindow();
    close();
    changedDesktopScale = desktop; // the scale the window system gave, for this open to take
    open(window);
}

void SynthEditor::doIdleStuff() {
    takeChangedParameters();
    gui::AEffGUIEditor::doIdleStuff();
}

void SynthEditor::valueChanged(gui::CDrawContext* context, gui::CControl* control) {
    if (!control || !effect)
        return;
    const long tag = control->getTag();
    if (tag < 0 || tag >= kBoundParameters)
        return;
    const int row = viewsOfParameters()[tag].control;
    if (row >= 0 && views[row] == control && kControlTable[row].kind == Kind::NumberField) {
        auto* field = static_cast<gui::CTextEdit*>(control);
        double v = parseNumber(field->getText()) * (1.0 / kSemitoneSpan) + 0.5;
        if (v > 1.0)
            v = 1.0;
        else if (v < 0.0)
            v = 0.0;
        else if (!(v == v))
            v = 0.5; // "nan" typed: no number, as for any other text
        field->setValue(float(v));
        effect->setParameterAutomated(vst2::VstInt32(tag), float(v));
        takeChangedParameters(); // the field shows the value the plug-in stored
        field->update(context);
        return;
    }
    effect->setParameterAutomated(vst2::VstInt32(tag), control->getValue());
    takeChangedParameters(); // a switch or choice snaps to the step the plug-in stored
    control->update(context);
}

} // namespace talvo
