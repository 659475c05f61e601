// The Win32 back end of the widget layer, driven with window messages: input waits for the
// frame's processEvents and arrives in frame coordinates with its buttons and modifiers, a drag
// keeps the mouse (also outside the window, and ends when another window takes it), the wheel
// and keys arrive converted, the surface reaches the screen, a host that destroys its window
// first or gives no window at all is survived, and the window's DPI awareness and DPI changes.
// Needs a display (Wine under Xvfb).
#include "platform/gui/aeffguieditor.h"
#include "platform/gui/cframe.h"
#include "platform/gui/cview.h"
#include "platform/gui/desktop_scale.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using gui::CPoint;
using gui::CRect;

// Records what reaches it, one line per call.
class RecordingView : public gui::CView {
public:
    explicit RecordingView(const CRect& size) : gui::CView(size) {}
    void draw(gui::CDrawContext* context) override {
        context->setFillColor(colour);
        context->fillRect(size);
    }
    bool onMouseDown(gui::CDrawContext*, const CPoint& where, long buttons) override {
        log.push_back("down " + text(where, buttons));
        return true;
    }
    void onMouseMoved(gui::CDrawContext*, const CPoint& where, long buttons) override {
        log.push_back("move " + text(where, buttons));
    }
    void onMouseUp(gui::CDrawContext*, const CPoint& where, long buttons) override {
        log.push_back("up " + text(where, buttons));
    }
    bool onWheel(gui::CDrawContext*, const CPoint& where, float distance) override {
        log.push_back("wheel " + std::to_string(where.x) + "," + std::to_string(where.y) + " " +
                      std::to_string(int(distance * 100.0f)));
        return true;
    }
    bool onKeyDown(int character, int virtualKey) override {
        log.push_back("key " + std::to_string(character) + " " + std::to_string(virtualKey));
        return true;
    }
    void looseFocus(gui::CDrawContext*) override { log.push_back("focus lost"); }

    static std::string text(const CPoint& where, long buttons) {
        std::string flags;
        for (auto [bit, name] : {std::pair{gui::kLButton, "L"},
                                 {gui::kMButton, "M"},
                                 {gui::kRButton, "R"},
                                 {gui::kShift, "S"},
                                 {gui::kControl, "C"},
                                 {gui::kAlt, "A"}})
            if (buttons & bit)
                flags += name;
        return std::to_string(where.x) + "," + std::to_string(where.y) + " " +
               (flags.empty() ? "-" : flags);
    }

    gui::CColor colour{200, 30, 40};
    std::vector<std::string> log;
};

LRESULT CALLBACK parentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

class Win32WindowTest : public testing::Test {
protected:
    // One host window for the suite: showing a new top-level window takes Wine a while.
    static void SetUpTestSuite() {
        WNDCLASSEXW description{};
        description.cbSize = sizeof description;
        description.lpfnWndProc = &parentProcedure;
        description.hInstance = GetModuleHandleW(nullptr);
        description.lpszClassName = L"Win32WindowTestParent";
        RegisterClassExW(&description);
    }
    static HWND hostWindow() {
        static HWND window = nullptr;
        if (!IsWindow(window))
            window = CreateWindowExW(0, L"Win32WindowTestParent", L"parent",
                                     WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                     nullptr, GetModuleHandleW(nullptr), nullptr);
        return window;
    }
    void SetUp() override {
        parent = hostWindow();
        ASSERT_NE(parent, nullptr);
        SetFocus(parent);
        frame = new gui::CFrame(CRect(0, 0, 200, 100), parent, nullptr);
        view = new RecordingView(CRect(10, 10, 110, 60));
        frame->addView(view);
        ASSERT_TRUE(frame->hasPlatformWindow());
        child = reinterpret_cast<HWND>(frame->getNativeWindow());
        ASSERT_TRUE(IsWindow(child));
        EXPECT_EQ(GetParent(child), parent);
        frame->redrawDirtyViews();
        pump();
    }
    void TearDown() override {
        delete frame;
        pump();
    }
    // Lets pending window messages be handled, as the host's loop does between idles.
    static void pump() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    void send(UINT message, WPARAM wParam, int x, int y) {
        SendMessageW(child, message, wParam, MAKELPARAM(x, y));
    }
    std::vector<std::string> take() {
        frame->processEvents();
        std::vector<std::string> log;
        log.swap(view->log);
        return log;
    }

    HWND parent = nullptr;
    HWND child = nullptr;
    gui::CFrame* frame = nullptr;
    RecordingView* view = nullptr;
};

using Log = std::vector<std::string>;

TEST_F(Win32WindowTest, InputWaitsForTheIdleAndKeepsItsOrderAndModifiers) {
    send(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 20, 30);
    send(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, 21, 29);
    send(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, 25, 20); // only the latest move of a run counts
    send(WM_LBUTTONUP, MK_CONTROL, 25, 20);
    EXPECT_TRUE(view->log.empty()) << "input must wait for processEvents";
    EXPECT_EQ(take(), (Log{"down 20,30 LS", "move 25,20 LC", "up 25,20 C"}));

    send(WM_RBUTTONDOWN, MK_RBUTTON, 50, 40);
    send(WM_RBUTTONUP, 0, 50, 40);
    send(WM_MBUTTONDOWN, MK_MBUTTON, 51, 41);
    send(WM_MBUTTONUP, 0, 51, 41);
    EXPECT_EQ(take(), (Log{"down 50,40 R", "up 50,40 -", "down 51,41 M", "up 51,41 -"}));
}

TEST_F(Win32WindowTest, ADragHoldsTheMouseBeyondTheWindowUntilTheLastButtonIsUp) {
    send(WM_LBUTTONDOWN, MK_LBUTTON, 20, 30);
    EXPECT_EQ(GetCapture(), child);
    send(WM_MOUSEMOVE, MK_LBUTTON, -15, 300); // left of and below the window
    send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, -15, 300);
    send(WM_LBUTTONUP, MK_RBUTTON, -15, 300);
    EXPECT_EQ(GetCapture(), child) << "the right button is still held";
    send(WM_RBUTTONUP, 0, -15, 300);
    EXPECT_EQ(GetCapture(), nullptr);
    // The second button goes to the view that holds the mouse as a new press the frame ignores.
    EXPECT_EQ(take(), (Log{"down 20,30 L", "move -15,300 L", "up -15,300 R"}));
}

TEST_F(Win32WindowTest, ADragEndsWhereItWasWhenAnotherWindowTakesTheMouse) {
    send(WM_LBUTTONDOWN, MK_LBUTTON, 20, 30);
    send(WM_MOUSEMOVE, MK_LBUTTON, 40, 35);
    SetCapture(parent);
    EXPECT_EQ(take(), (Log{"down 20,30 L", "move 40,35 L", "up 40,35 -"}));
    ReleaseCapture();
    send(WM_MOUSEMOVE, 0, 41, 36);
    EXPECT_EQ(take(), (Log{})) << "no view holds the mouse any more";
}

TEST_F(Win32WindowTest, TheWheelArrivesInNotchesAtThePointerInFrameCoordinates) {
    POINT screen{60, 30};
    ClientToScreen(child, &screen);
    SendMessageW(child, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(-240))),
                 MAKELPARAM(screen.x, screen.y));
    SendMessageW(child, WM_MOUSEWHEEL, MAKEWPARAM(0, 60), MAKELPARAM(screen.x, screen.y));
    EXPECT_EQ(take(), (Log{"wheel 60,30 -200", "wheel 60,30 50"}));
}

TEST_F(Win32WindowTest, KeysReachTheFocusViewAndLosingTheFocusEndsItsEditing) {
    frame->setFocusView(view);
    EXPECT_EQ(GetFocus(), child);
    SendMessageW(child, WM_KEYDOWN, VK_LEFT, 0);
    SendMessageW(child, WM_CHAR, 'a', 0);
    SendMessageW(child, WM_KEYDOWN, VK_RETURN, 0);
    SendMessageW(child, WM_CHAR, '\r', 0);   // the character of Return is not a second key
    SendMessageW(child, WM_KEYDOWN, 'A', 0); // a letter comes as its character only
    SendMessageW(child, WM_CHAR, 0xe9, 0);   // Latin-1 e acute
    SendMessageW(child, WM_CHAR, 0x20ac, 0); // the euro sign has no place in an edit box
    EXPECT_EQ(SendMessageW(child, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, DLGC_WANTALLKEYS);
    EXPECT_EQ(take(), (Log{"key 0 " + std::to_string(gui::kKeyLeft), "key 97 0",
                           "key 0 " + std::to_string(gui::kKeyReturn), "key 233 0"}));

    SetFocus(parent); // the user clicks elsewhere
    EXPECT_EQ(take(), (Log{"focus lost"}));
    EXPECT_EQ(frame->getFocusView(), nullptr);
}

TEST_F(Win32WindowTest, GivingTheFocusBackReturnsItToWhereItWas) {
    SetFocus(parent);
    frame->setFocusView(view);
    EXPECT_EQ(GetFocus(), child);
    frame->setFocusView(nullptr);
    EXPECT_EQ(GetFocus(), parent);
    EXPECT_EQ(take(), (Log{"focus lost"})) << "once, from the frame, not again from the window";
}

TEST_F(Win32WindowTest, TheSurfaceReachesTheScreenAndRepaintsWhenUncovered) {
    HDC context = GetDC(child);
    EXPECT_EQ(GetPixel(context, 50, 30), RGB(200, 30, 40));
    EXPECT_EQ(GetPixel(context, 150, 80), RGB(0, 0, 0)) << "no background: black";
    view->colour = gui::CColor{10, 220, 90};
    frame->drawView(view);
    EXPECT_EQ(GetPixel(context, 12, 12), RGB(10, 220, 90));
    EXPECT_EQ(GetPixel(context, 109, 59), RGB(10, 220, 90));
    EXPECT_EQ(GetPixel(context, 110, 60), RGB(0, 0, 0));

    // Whatever Windows asks to repaint comes from the surface, at once or at the next idle.
    RECT area{0, 0, 200, 100};
    InvalidateRect(child, &area, TRUE);
    EXPECT_TRUE(frame->dispatchPendingPaint());
    EXPECT_FALSE(frame->dispatchPendingPaint()) << "nothing is left to paint";
    EXPECT_EQ(GetPixel(context, 50, 30), RGB(10, 220, 90));
    ReleaseDC(child, context);
}

TEST_F(Win32WindowTest, PointerQueryIsInFrameCoordinates) {
    POINT screen{70, 45};
    ClientToScreen(child, &screen);
    SetCursorPos(screen.x, screen.y);
    const CPoint where = frame->getCurrentMouseLocation();
    EXPECT_EQ(where.x, 70);
    EXPECT_EQ(where.y, 45);
}

TEST_F(Win32WindowTest, AHostWindowDestroyedFirstIsSurvived) {
    send(WM_LBUTTONDOWN, MK_LBUTTON, 20, 30);
    DestroyWindow(parent);
    EXPECT_FALSE(IsWindow(child));
    frame->redraw(); // presents into no window
    frame->processEvents();
    EXPECT_FALSE(frame->dispatchPendingPaint());
    EXPECT_EQ(frame->getNativeWindow(), 0u);
}

// The scales the window system gives the frame's window, as the editor is told them.
class ScaleRecordingEditor : public gui::AEffGUIEditor {
public:
    ScaleRecordingEditor() : gui::AEffGUIEditor(nullptr) {}
    void desktopScaleChanged(int percent) override { changes.push_back(percent); }
    std::vector<int> changes;
};

TEST_F(Win32WindowTest, DpiChangesReachTheEditorAtTheIdleTheLatestOnly) {
    ScaleRecordingEditor editor;
    gui::CFrame scaled(CRect(0, 0, 50, 40), parent, &editor);
    HWND window = reinterpret_cast<HWND>(scaled.getNativeWindow());
    ASSERT_TRUE(IsWindow(window));
    RECT suggested{0, 0, 100, 80};
    // As to a top-level window: the new DPI comes with the message.
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), LPARAM(&suggested));
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(192, 192), LPARAM(&suggested));
    EXPECT_TRUE(editor.changes.empty()) << "the change must wait for processEvents";
    scaled.processEvents();
    EXPECT_EQ(editor.changes, (std::vector<int>{200}));
    // As to a child window: its host window's DPI, asked then.
    SendMessageW(window, WM_DPICHANGED_AFTERPARENT, 0, 0);
    scaled.processEvents();
    scaled.processEvents();
    EXPECT_EQ(editor.changes,
              (std::vector<int>{200, gui::scalePercentFromDpi(GetDpiForWindow(parent))}));
}

// The editor's window in a per-monitor-aware host window is per-monitor aware, whatever the
// thread that makes it is, and in one that is not DPI-aware it is unaware (Windows gives a child
// its parent's awareness; only a host that allows mixed hosting, which Wine 8 lacks, lets it take
// the per-monitor awareness the back end gives the thread while it makes the window). The thread
// keeps its own awareness, and the scale for each window is that of its DPI: 100 % in the
// unaware one, whatever the screen's.
TEST(Win32WindowDpi, TheWindowIsPerMonitorAwareUnlessItsHostWindowIsUnaware) {
    const auto awarenessOf = [](HWND window) {
        return GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(window));
    };
    const auto topLevel = [] {
        return CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    };
    DPI_AWARENESS_CONTEXT own =
        SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    ASSERT_NE(own, nullptr);
    HDC screen = GetDC(nullptr);
    const int screenScale = gui::scalePercentFromDpi(GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
    HWND aware = topLevel();
    SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_UNAWARE);
    HWND unaware = topLevel();
    ASSERT_TRUE(aware && unaware);
    {
        gui::CFrame inAware(CRect(0, 0, 50, 40), aware, nullptr);
        gui::CFrame inUnaware(CRect(0, 0, 50, 40), unaware, nullptr);
        EXPECT_EQ(awarenessOf(reinterpret_cast<HWND>(inAware.getNativeWindow())),
                  DPI_AWARENESS_PER_MONITOR_AWARE);
        EXPECT_EQ(awarenessOf(reinterpret_cast<HWND>(inUnaware.getNativeWindow())),
                  DPI_AWARENESS_UNAWARE);
        EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
                  DPI_AWARENESS_UNAWARE)
            << "the thread's own awareness must come back";
    }
    EXPECT_EQ(gui::desktopScalePercent(aware), screenScale);
    EXPECT_EQ(gui::desktopScalePercent(unaware), 100);
    EXPECT_EQ(gui::desktopScalePercent(nullptr), 100) << "an unaware thread is told 96 dpi";
    SetThreadDpiAwarenessContext(own);
    DestroyWindow(aware);
    DestroyWindow(unaware);
}

TEST(Win32WindowWithoutHost, NoWindowOrOneThatIsNotAWindowGivesAHeadlessFrame) {
    for (void* window : {static_cast<void*>(nullptr), reinterpret_cast<void*>(0x12340)}) {
        gui::CFrame frame(CRect(0, 0, 50, 40), window, nullptr);
        EXPECT_FALSE(frame.hasPlatformWindow());
    }
}

TEST(Win32WindowClass, ManyEditorsOpenAndCloseInTurn) {
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 300, 200, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent, nullptr);
    for (int round = 0; round < 3; ++round) {
        auto* first = new gui::CFrame(CRect(0, 0, 50, 40), parent, nullptr);
        auto* second = new gui::CFrame(CRect(0, 0, 50, 40), parent, nullptr);
        EXPECT_TRUE(first->hasPlatformWindow()) << round;
        EXPECT_TRUE(second->hasPlatformWindow()) << round;
        delete first;
        auto* third = new gui::CFrame(CRect(0, 0, 50, 40), parent, nullptr);
        EXPECT_TRUE(third->hasPlatformWindow()) << round;
        delete second;
        delete third;
    }
    DestroyWindow(parent);
}

} // namespace
