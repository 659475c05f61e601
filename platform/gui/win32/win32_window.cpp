// The Win32 back end: a child window of the host's window. The host's message loop calls our
// window procedure; it paints at once (WM_PAINT has to be answered there) but only queues the
// input, which processEvents (the editor's idle) hands to the frame. So the frame sees input at
// the same point of its work as on the other window systems, never in the middle of a call of
// its own that happens to pump messages (a host's idle during a drag, for one).
#include "platform/gui/cframe.h"
#include "platform/gui/desktop_scale.h"
#include "platform/gui/native_input.h"
#include "platform/gui/platform_window.h"

#include <windows.h>

#include <cwchar>
#include <utility>
#include <vector>

namespace gui {

namespace {

// One wheel notch, in the units of WM_MOUSEWHEEL.
constexpr float kWheelNotch = 120.0f;
// Input that arrives between two idles; more is dropped, never allocated for.
constexpr std::size_t kMaxQueuedInput = 256;

struct Input {
    enum Type { Down, Up, Move, Wheel, Key, FocusLost };
    explicit Input(Type t) : type(t) {}
    Type type;
    CPoint where;
    long buttons = 0;
    float distance = 0.0f;
    int character = 0;
    int virtualKey = kKeyNone;
};

long modifiersNow() {
    long held = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        held |= kShift;
    if (GetKeyState(VK_CONTROL) < 0)
        held |= kControl;
    if (GetKeyState(VK_MENU) < 0)
        held |= kAlt;
    return held;
}

// Buttons and modifiers of the key-state word of a mouse message (Alt is not in it).
const NativeFlag kKeyStateFlags[] = {
    {MK_LBUTTON, kLButton}, {MK_MBUTTON, kMButton}, {MK_RBUTTON, kRButton},
    {MK_SHIFT, kShift},     {MK_CONTROL, kControl},
};

long buttonsFromKeyState(WPARAM keys) {
    long held = buttonsFromNative(keys, kKeyStateFlags);
    if (GetKeyState(VK_MENU) < 0)
        held |= kAlt;
    return held;
}

CPoint pointFrom(LPARAM position) {
    // Signed: under mouse capture the pointer may be left of or above the window.
    return CPoint(int(short(LOWORD(position))), int(short(HIWORD(position))));
}

const NativeKey kVirtualKeys[] = {
    {VK_RETURN, kKeyReturn}, {VK_BACK, kKeyBack}, {VK_DELETE, kKeyDelete},
    {VK_ESCAPE, kKeyEscape}, {VK_LEFT, kKeyLeft}, {VK_RIGHT, kKeyRight},
    {VK_HOME, kKeyHome},     {VK_END, kKeyEnd},
};

// The module this code is linked into (the plug-in DLL, or a test program): the window class
// belongs to it.
HINSTANCE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

// user32's per-monitor DPI functions, looked up at run time: Windows before 10 (and older Wine)
// has none of them, and a DLL that imported them would not load there at all.
struct DpiFunctions {
    using SetThreadContext = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
    using DpiForWindow = UINT(WINAPI*)(HWND);
    SetThreadContext setThreadContext = nullptr;
    DpiForWindow dpiForWindow = nullptr;
};

template <class Function> Function user32Function(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<Function>(
                        reinterpret_cast<void (*)()>(GetProcAddress(user32, name)))
                  : nullptr;
}

const DpiFunctions& dpiFunctions() {
    static const DpiFunctions functions{
        user32Function<DpiFunctions::SetThreadContext>("SetThreadDpiAwarenessContext"),
        user32Function<DpiFunctions::DpiForWindow>("GetDpiForWindow")};
    return functions;
}

// The thread's DPI awareness while the editor's window is made: per monitor (the second version
// where Windows has it, the first where not), the thread's own back after. Windows gives a child
// window its parent's awareness unless the host allows mixed DPI hosting, and there this one:
// ours is told its monitor's DPI and when that changes, rather than being stretched by Windows.
// In a host window that is not DPI-aware (without mixed hosting) ours is unaware too, and the
// panel is drawn at 100 % (Windows stretches the host's window as a whole). The panel's scale
// always follows the host window's DPI, in whose units the host sizes it.
class PerMonitorAwareness {
public:
    PerMonitorAwareness() {
        if (auto set = dpiFunctions().setThreadContext) {
            previous = set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
            if (!previous)
                previous = set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
        }
    }
    ~PerMonitorAwareness() {
        if (previous)
            dpiFunctions().setThreadContext(previous);
    }
    PerMonitorAwareness(const PerMonitorAwareness&) = delete;
    PerMonitorAwareness& operator=(const PerMonitorAwareness&) = delete;

private:
    DPI_AWARENESS_CONTEXT previous = nullptr;
};

// The scale of a window's own DPI; 0 where Windows cannot say.
int windowScalePercent(HWND window) {
    const auto dpiForWindow = dpiFunctions().dpiForWindow;
    const UINT dpi = window && dpiForWindow ? dpiForWindow(window) : 0;
    return dpi > 0 ? scalePercentFromDpi(double(dpi)) : 0;
}

class Win32Window;
LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// One window class per module, named after the module's address so that two plug-ins built on
// this layer (or a 32-bit and a 64-bit bridge's copies) never share a class and its procedure.
// Registered with the first window, unregistered with the last, so that an unloaded DLL leaves
// no class behind that points into it.
class WindowClass {
public:
    static const wchar_t* acquire() {
        if (users == 0) {
            std::swprintf(name, sizeof name / sizeof name[0], L"CFrameWindow%p",
                          static_cast<void*>(thisModule()));
            WNDCLASSEXW description{};
            description.cbSize = sizeof description;
            description.style = CS_DBLCLKS;
            description.lpfnWndProc = &windowProcedure;
            description.hInstance = thisModule();
            description.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
            description.lpszClassName = name;
            if (!RegisterClassExW(&description) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
                return nullptr;
        }
        ++users;
        return name;
    }
    static void release() {
        if (users > 0 && --users == 0)
            UnregisterClassW(name, thisModule());
    }

private:
    static int users;
    static wchar_t name[64];
};

int WindowClass::users = 0;
wchar_t WindowClass::name[64] = {};

class Win32Window final : public PlatformWindow {
public:
    explicit Win32Window(CFrame& owner) : frame(owner) {
        queue.reserve(kMaxQueuedInput);
        delivering.reserve(kMaxQueuedInput);
    }
    ~Win32Window() override;
    bool create(HWND parent);

    void present(const CPixel* surface, int surfaceWidth, const CRect& area) override;
    void processEvents() override;
    bool dispatchPendingPaint() override;
    bool queryPointer(CPoint& where, long& buttons) override;
    void setKeyboardFocus(bool take) override;
    std::uintptr_t nativeHandle() const override { return std::uintptr_t(window); }

    void attach(HWND handle) { window = handle; } // from WM_NCCREATE, before creation returns
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

private:
    void draw(HDC context, const CPixel* surface, int surfaceWidth, const CRect& area);
    void enqueue(const Input& input);
    void buttonDown(WPARAM keys, LPARAM position, long button);
    void buttonUp(WPARAM keys, LPARAM position);

    CFrame& frame;
    HWND window = nullptr;
    const wchar_t* className = nullptr;
    std::vector<Input> queue;
    std::vector<Input> delivering;
    bool capturing = false;
    CPoint lastPointer;
    bool focusTaken = false;
    HWND previousFocus = nullptr;
    int changedScale = 0; // the window's new scale, for the next processEvents; 0: none
};

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* creation = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* created = static_cast<Win32Window*>(creation->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
        if (created)
            created->attach(window);
    }
    auto* owner = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!owner)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY)
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return owner->handle(message, wParam, lParam);
}

bool Win32Window::create(HWND parent) {
    if (!IsWindow(parent))
        return false;
    className = WindowClass::acquire();
    if (!className)
        return false;
    PerMonitorAwareness awareness;
    window = CreateWindowExW(0, className, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                             frame.getSurfaceWidth(), frame.getSurfaceHeight(), parent, nullptr,
                             thisModule(), this);
    return window != nullptr;
}

Win32Window::~Win32Window() {
    if (window) {
        if (focusTaken)
            setKeyboardFocus(false);
        if (capturing) {
            capturing = false;
            ReleaseCapture();
        }
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    if (className)
        WindowClass::release();
}

void Win32Window::draw(HDC context, const CPixel* surface, int surfaceWidth, const CRect& area) {
    CRect r = area.intersection(CRect(0, 0, frame.getSurfaceWidth(), frame.getSurfaceHeight()));
    if (r.isEmpty() || !surface || surfaceWidth < frame.getSurfaceWidth())
        return;
    // The rows of the area as a top-down DIB of their own: 0x00RRGGBB is the byte order of a
    // 32-bit BI_RGB pixel (blue first), and the source's first row is the area's top row.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = surfaceWidth;
    info.bmiHeader.biHeight = -r.height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(context, r.left, r.top, r.width(), r.height(), r.left, 0, r.width(), r.height(),
                  surface + std::size_t(r.top) * std::size_t(surfaceWidth), &info, DIB_RGB_COLORS,
                  SRCCOPY);
}

void Win32Window::present(const CPixel* surface, int surfaceWidth, const CRect& area) {
    if (!window)
        return;
    HDC context = GetDC(window);
    if (!context)
        return;
    draw(context, surface, surfaceWidth, area);
    ReleaseDC(window, context);
}

void Win32Window::enqueue(const Input& input) {
    // Of consecutive pointer moves only the latest matters.
    if (input.type == Input::Move && !queue.empty() && queue.back().type == Input::Move) {
        queue.back() = input;
        return;
    }
    if (queue.size() < kMaxQueuedInput)
        queue.push_back(input);
}

void Win32Window::buttonDown(WPARAM keys, LPARAM position, long button) {
    // Held from the press to the release of the last button: a drag goes on outside the window.
    if (!capturing) {
        SetCapture(window);
        capturing = true;
    }
    Input input(Input::Down);
    input.where = lastPointer = pointFrom(position);
    input.buttons = buttonsFromKeyState(keys) | button;
    enqueue(input);
}

void Win32Window::buttonUp(WPARAM keys, LPARAM position) {
    Input input(Input::Up);
    input.where = lastPointer = pointFrom(position);
    input.buttons = buttonsFromKeyState(keys);
    enqueue(input);
    if (capturing && !(input.buttons & (kLButton | kMButton | kRButton))) {
        capturing = false; // before the release: it sends WM_CAPTURECHANGED
        ReleaseCapture();
    }
}

LRESULT Win32Window::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC context = BeginPaint(window, &paint);
        if (context) {
            const RECT& p = paint.rcPaint;
            draw(context, frame.getSurface(), frame.getSurfaceWidth(),
                 CRect(int(p.left), int(p.top), int(p.right), int(p.bottom)));
        }
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1; // every pixel is painted from the surface
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        buttonDown(wParam, lParam, kLButton);
        return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        buttonDown(wParam, lParam, kMButton);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        buttonDown(wParam, lParam, kRButton);
        return 0;
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP:
        buttonUp(wParam, lParam);
        return 0;
    case WM_MOUSEMOVE: {
        Input input(Input::Move);
        input.where = lastPointer = pointFrom(lParam);
        input.buttons = buttonsFromKeyState(wParam);
        enqueue(input);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Someone else took the mouse in the middle of a drag: the drag ends where it was.
        if (capturing && reinterpret_cast<HWND>(lParam) != window) {
            capturing = false;
            Input input(Input::Up);
            input.where = lastPointer;
            input.buttons = modifiersNow();
            enqueue(input);
        }
        return 0;
    case WM_MOUSEWHEEL: {
        POINT screen{int(short(LOWORD(lParam))), int(short(HIWORD(lParam)))};
        ScreenToClient(window, &screen);
        Input input(Input::Wheel);
        input.where = CPoint(int(screen.x), int(screen.y));
        input.buttons = buttonsFromKeyState(GET_KEYSTATE_WPARAM(wParam));
        input.distance = float(GET_WHEEL_DELTA_WPARAM(wParam)) / kWheelNotch;
        enqueue(input);
        return 0;
    }
    case WM_KEYDOWN: {
        int key = virtualKeyFromNative(wParam, kVirtualKeys);
        if (key == kKeyNone)
            break;
        Input input(Input::Key);
        input.virtualKey = key;
        enqueue(input);
        return 0;
    }
    case WM_CHAR:
        // Control characters (Return, Backspace, Escape) came as WM_KEYDOWN already; beyond
        // Latin-1 an edit box has nothing to show.
        if (wParam >= 32 && wParam <= 255 && wParam != 127) {
            Input input(Input::Key);
            input.character = int(wParam);
            enqueue(input);
        }
        return 0;
    case WM_DPICHANGED: // to a top-level window, with the new DPI
        changedScale = scalePercentFromDpi(double(LOWORD(wParam)));
        return 0;
    case WM_DPICHANGED_AFTERPARENT: // to a child window, once its parent has changed
        if (int percent = windowScalePercent(GetParent(window)))
            changedScale = percent;
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS; // keys stay with an open edit box
    case WM_KILLFOCUS:
        if (focusTaken) {
            focusTaken = false;
            previousFocus = nullptr;
            enqueue(Input(Input::FocusLost));
        }
        return 0;
    case WM_NCDESTROY:
        // The host destroyed its window (and with it ours) before closing the editor.
        window = nullptr;
        capturing = false;
        focusTaken = false;
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Win32Window::processEvents() {
    // The frame may take or give back the focus while it handles input, which queues more; that
    // waits for the next turn.
    delivering.swap(queue);
    queue.clear();
    for (const Input& input : delivering) {
        switch (input.type) {
        case Input::Down:
            frame.onMouseDown(frame.fromSurface(input.where), input.buttons);
            break;
        case Input::Up:
            frame.onMouseUp(frame.fromSurface(input.where), input.buttons);
            break;
        case Input::Move:
            frame.onMouseMoved(frame.fromSurface(input.where), input.buttons);
            break;
        case Input::Wheel:
            frame.onWheelAt(frame.fromSurface(input.where), input.buttons, input.distance);
            break;
        case Input::Key:
            frame.onKeyDown(input.character, input.virtualKey);
            break;
        case Input::FocusLost:
            frame.endEditing();
            break;
        }
    }
    delivering.clear();
    if (int percent = std::exchange(changedScale, 0))
        frame.onDesktopScaleChanged(percent);
}

bool Win32Window::dispatchPendingPaint() {
    if (!window || !GetUpdateRect(window, nullptr, FALSE))
        return false;
    UpdateWindow(window); // sends WM_PAINT now
    return true;
}

bool Win32Window::queryPointer(CPoint& where, long& buttons) {
    POINT pointer;
    if (!window || !GetCursorPos(&pointer) || !ScreenToClient(window, &pointer))
        return false;
    where = frame.fromSurface(CPoint(int(pointer.x), int(pointer.y)));
    // The physical buttons now; with swapped buttons the right one is the primary.
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    buttons = modifiersNow();
    if (GetAsyncKeyState(swapped ? VK_RBUTTON : VK_LBUTTON) < 0)
        buttons |= kLButton;
    if (GetAsyncKeyState(VK_MBUTTON) < 0)
        buttons |= kMButton;
    if (GetAsyncKeyState(swapped ? VK_LBUTTON : VK_RBUTTON) < 0)
        buttons |= kRButton;
    return true;
}

void Win32Window::setKeyboardFocus(bool take) {
    if (!window)
        return;
    if (take && !focusTaken) {
        focusTaken = true; // first: SetFocus may already deliver messages
        previousFocus = SetFocus(window);
    } else if (!take && focusTaken) {
        focusTaken = false; // first: our WM_KILLFOCUS must not end the editing a second time
        HWND back = previousFocus;
        previousFocus = nullptr;
        if (back && back != window && IsWindow(back))
            SetFocus(back);
    }
}

} // namespace

std::unique_ptr<PlatformWindow> createPlatformWindow(CFrame& frame, void* parentWindow) {
    if (!parentWindow)
        return nullptr;
    auto window = std::make_unique<Win32Window>(frame);
    if (!window->create(static_cast<HWND>(parentWindow)))
        return nullptr;
    return window;
}

// In a host's window, that window's own DPI (the child made in it has the same where Windows
// gives it its parent's DPI awareness, as without mixed hosting): the monitor's for a
// per-monitor-aware host, 96 for one that is not DPI-aware (Windows then enlarges its windows, ours
// with them). Without a window, or where Windows has no DPI per window, the screen's logical DPI as
// this thread sees it: 96 for a host that is not DPI-aware, the desktop's for one that is.
int desktopScalePercent(void* parentWindow) {
    HWND parent = static_cast<HWND>(parentWindow);
    if (int percent = parent && IsWindow(parent) ? windowScalePercent(parent) : 0)
        return percent;
    HDC screen = GetDC(nullptr);
    if (!screen)
        return kMinScalePercent;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return scalePercentFromDpi(double(dpi));
}

} // namespace gui
