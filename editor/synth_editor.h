// The plug-in's editor window: a 640 x 580 panel of bitmap knobs, number fields and lit
// switches, bound to the parameters by the control table, plus the about box on the logo.
#pragma once

#include "editor/scale_menu.h"
#include "params/param_id.h"
#include "platform/gui/aeffguieditor.h"
#include "platform/gui/cview.h"

#include <atomic>
#include <cstdint>

namespace gui {
class CBitmap;
class CFrame;
} // namespace gui

namespace talvo {

class SynthEditor : public gui::AEffGUIEditor, public gui::CControlListener, private ScaleChooser {
public:
    static constexpr std::int16_t kWidth = 640;
    static constexpr std::int16_t kHeight = 580;
    static constexpr int kViewCount = 70;
    // The frame's views: the control table's, then the zoom menu.
    static constexpr int kFrameViewCount = kViewCount + 1;
    // The tag of views bound to no parameter: the indicators and the about box.
    static constexpr long kNoParameterTag = 62;
    // Every parameter before the placeholder has a control; the placeholder has none.
    static constexpr int kBoundParameters = kVersionPlaceholder;

    enum class ViewKind { AboutBox, Indicator, Switch, Knob, NumberField };

    // One row of the control table. `parameter` is the index the view is bound to or, for an
    // indicator, the one it shows; the about box has none (kNoParameterTag).
    struct ControlRow {
        ViewKind kind;
        int parameter;
        gui::CRect rect;
        int bitmapId;       // 0: no bitmap
        int frames;         // strip frames
        float defaultValue; // the knob's reset value
    };
    static const ControlRow* controlTable(); // kViewCount rows, in creation order

    explicit SynthEditor(vst2::AudioEffect* effect);
    ~SynthEditor() override;

    bool open(void* window) override;
    void close() override;

    // The scale the panel is drawn at, in percent: a step from 100 to 200 (anything else is
    // taken to the nearest step). Until one is set, the panel follows the desktop's scale, asked
    // when the size is first asked for (again after each close) and whenever the panel opens on
    // a window (that window's, where the window system has a scale per window). getRect answers
    // the scaled size. An open panel follows a new scale of the host's, or the desktop's own
    // change while it follows the desktop (its window went to a monitor of another DPI), at the
    // next idle through the host's resize request as a zoom choice does; a host that refuses
    // keeps it at its size until the next open.
    //
    // The user's zoom choice (the panel's right-click menu, saved in the settings file) overrides
    // the host's and the desktop's. A choice resizes the open panel at the next idle through the
    // host's resize request (audioMasterSizeWindow); a host that refuses it keeps the panel at
    // its size, and the choice takes effect at the next open.
    void setScalePercent(int percent);
    int getScalePercent() const { return scalePercent; }

    // A host's resizing of the panel (a drag of its window); the panel's only sizes are those of
    // the scale steps. fitToScaleStep gives, in place, the size of the step nearest to a size
    // the host proposes: the step nearest to the scale of the proposed area, so that a drag of
    // either edge or the corner, out or in, reaches the next step (0 x 0 and smaller: 100 %).
    static void fitToScaleStep(std::uint32_t& width, std::uint32_t& height);
    // The size the host gave the panel: false, and nothing changed, unless it is a step's size.
    // While open, it is the user's choice as a pick on the zoom menu is (saved, and over the
    // host's scale), and the panel is drawn at it at once without asking the host, which has
    // sized its window already. While closed (a host restoring its session's size before the
    // panel opens), it sets the size of this editor's panel only and is not saved.
    bool takeHostSize(std::uint32_t width, std::uint32_t height);
    bool getRect(vst2::ERect** rect) override;
    // Open while the panel exists, with or without a window of the host's.
    bool isOpen() const override { return frame != nullptr; }

    // A parameter changed, whoever changed it and on whatever thread (the host may automate
    // from its audio thread while the user closes the panel): only marks the index. The views
    // take the plug-in's current value of every marked index on the user-interface thread, at
    // the next idle (or at once after an edit of the panel's own), and are redrawn there. Takes
    // no lock, allocates and draws nothing, and touches nothing but the marks.
    void setParameter(std::int32_t index, float value);
    // Marks that the next idle has still to take; for tests.
    bool changesPending() const { return changedParameters.load(std::memory_order_relaxed) != 0; }

    bool onContextClick(const gui::CPoint& where, gui::CView* view) override;
    void desktopScaleChanged(int percent) override;
    // The zoom menu while open; null while closed.
    ScaleMenu* getScaleMenu() const { return frame ? scaleMenu : nullptr; }

    void idle() override;
    void doIdleStuff() override;
    void valueChanged(gui::CDrawContext* context, gui::CControl* control) override;

    // The view of a control table row (0-based) while open; null while closed.
    gui::CView* getView(int row) const;
    // The bitmap in the process-wide slot of a shared id (178, 181, 183); null when empty.
    static gui::CBitmap* sharedBitmap(int id);

private:
    struct ViewsOfParameter {
        signed char control = -1;   // the row of the knob, switch or number field
        signed char indicator = -1; // the row of the indicator that shows it, if any
    };
    static const ViewsOfParameter* viewsOfParameters(); // kBoundParameters entries

    static constexpr int kSharedBitmaps = 3;
    // One more reference on a shared bitmap, loaded into its slot when the slot is empty; and
    // the release of the reference this editor holds, which empties the slot when it was the
    // last one.
    gui::CBitmap* takeShared(int id);
    void releaseShared(int id);
    void releaseSharedBitmaps();

    // The marked indices to the views, on the user-interface thread.
    void takeChangedParameters();
    void showParameter(int index, float current);

    void scaleChosen(int percent) override;
    void resizeToChosenScale();
    void applyScale(int percent);
    void followDesktopScale(void* window);

    static std::atomic<int> liveEditors;
    gui::CView* views[kViewCount] = {};
    int scalePercent = 100;
    bool scaleSet = false;          // by setScalePercent: the desktop's no longer counts
    bool desktopAsked = false;      // since the last close
    int userScale = 0;              // chosen on this editor's menu; 0: the settings file's, if any
    int pendingScale = 0;           // for the next idle to resize the open panel to
    int changedDesktopScale = 0;    // the window's new scale, for the resize's open to take
    ScaleMenu* scaleMenu = nullptr; // owned by the frame
    gui::CBitmap* heldShared[kSharedBitmaps] = {}; // by slot: what this editor holds
    static constexpr int kNoViewBit = 63;
    // Bit i: parameter i changed since the views last took it; the top bit stands for any index
    // without views (60, and numbers outside the catalogue), which asks for an update only.
    std::atomic<std::uint64_t> changedParameters{0};
};

} // namespace talvo
