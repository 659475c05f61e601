// The zoom menu: a small list of the scale steps, drawn by the panel itself where the user
// right-clicked the background or the logo. While shown it covers the whole panel as its modal
// view, so that a click outside the list closes it without reaching a control.
#pragma once

#include "platform/gui/cview.h"

namespace talvo {

class ScaleChooser {
public:
    virtual void scaleChosen(int percent) = 0; // one of the steps, from a click on the menu

protected:
    ~ScaleChooser() = default;
};

class ScaleMenu : public gui::CView {
public:
    static constexpr int kItems = 5;
    static constexpr int kItemHeight = 18; // 100 % pixels
    static constexpr int kWidth = 64;
    static int itemPercent(int item) { return 100 + 25 * item; }

    explicit ScaleMenu(ScaleChooser* chooser);

    // Shows the list with its top-left corner at the point (moved in so that all of it is on the
    // panel), the current step marked.
    void show(const gui::CPoint& at, int currentPercent);
    void hide();
    bool isShown() const { return shown; }
    // The item's rectangle in frame coordinates while shown.
    gui::CRect itemRect(int item) const;

    void draw(gui::CDrawContext* context) override;
    bool onMouseDown(gui::CDrawContext* context, const gui::CPoint& where, long buttons) override;

private:
    ScaleChooser* chooser;
    gui::CRect box;
    int current = 100;
    bool shown = false;
};

} // namespace talvo
