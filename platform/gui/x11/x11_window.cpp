// The X11 back end: a child window of the host's window on a display connection of our own.
// Every X event is read and handled inside processEvents (the editor's idle), so nothing runs
// on a thread of ours. Only Xlib is used, loaded when the first connection is opened.
#include "platform/gui/cframe.h"
#include "platform/gui/desktop_scale.h"
#include "platform/gui/native_input.h"
#include "platform/gui/platform_window.h"
#include "platform/gui/x11/x11_windows.h"
#include "platform/gui/x11/xlib.h"

#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace gui {

namespace {

// Reached only through a connection of ours, which exists only once the library is loaded.
const x11::Xlib& lib() {
    return *x11::xlib();
}

// Errors on our own connections (a host window that is already gone, focus on an unmapped
// window, a repaint racing the host's destruction of its window) must never reach Xlib's default
// handler, which ends the host's process, and they may arrive long after the request that caused
// them. So while any of our connections is open, one handler stays installed: it counts the
// errors of our connections and hands every other display's errors to the handler that was
// installed before it.
class ErrorGuard {
public:
    // The connection goes into the list before the handler is installed, so an error that arrives
    // right after installation already finds it. Xlib is called outside the locked blocks because
    // handler() takes the same non-recursive mutex.
    static void attach(Display* display) {
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(mutex());
            connections().push_back({display, 0});
            // A size of 1 after the push means the list was empty before: this is the connection
            // that brings the handler in. Later ones just add their entry.
            first = connections().size() == 1;
        }
        if (first) {
            XErrorHandler before = lib().setErrorHandler(&handler);
            std::lock_guard<std::mutex> lock(mutex());
            chained() = before;
        }
    }
    static void detach(Display* display) {
        bool last = false;
        XErrorHandler before = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex());
            auto& list = connections();
            for (auto it = list.begin(); it != list.end(); ++it)
                if (it->display == display) {
                    list.erase(it);
                    break;
                }
            last = list.empty();
            before = chained();
        }
        if (last) {
            // Setting a handler is how Xlib reveals the one in force: the call returns the handler
            // it replaces. So the old one goes in first, and the returned one decides whether that
            // stays.
            XErrorHandler current = lib().setErrorHandler(before);
            if (current != &handler)
                lib().setErrorHandler(current); // someone installed theirs after ours: keep it
        }
    }
    // Errors seen on the connection so far.
    static unsigned long errors(Display* display) {
        // A running total that is never reset; a caller compares two readings. A display that is
        // not in the list answers 0.
        std::lock_guard<std::mutex> lock(mutex());
        for (const Counted& c : connections())
            if (c.display == display)
                return c.errors;
        return 0;
    }

private:
    struct Counted {
        Display* display;
        unsigned long errors;
    };
    // Xlib calls this for every display in the process. An error of ours is counted and swallowed,
    // so the host lives on.
    static int handler(Display* display, XErrorEvent* event) {
        XErrorHandler next = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex());
            for (Counted& c : connections())
                if (c.display == display) {
                    ++c.errors;
                    return 0;
                }
            // Copied under the lock but called after it is released, so a foreign handler never
            // runs while our mutex is held.
            next = chained();
        }
        // The comparison with our own address keeps the handler from calling itself without end.
        return next && next != &handler ? next(display, event) : 0;
    }
    // The shared state sits in function-local statics, built at first use, so it does not depend
    // on the order in which globals of different files are initialised.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<Counted>& connections() {
        static std::vector<Counted> list;
        return list;
    }
    static XErrorHandler& chained() {
        static XErrorHandler before = nullptr;
        return before;
    }
};

// Whether the requests sent between construction and ok() all succeeded.
class ErrorCheck {
public:
    // X requests are buffered and their errors come back later. This first sync brings in the
    // errors of everything sent earlier, so that the starting count includes them and ok() does
    // not blame them on the new requests. False keeps the events in the queue.
    explicit ErrorCheck(Display* d) : display(d) {
        lib().sync(display, False);
        before = ErrorGuard::errors(display);
    }
    // May be called several times; it compares with the count at construction each time, so one
    // failure keeps the answer false. With 2 errors at the start and one refused request the count
    // is 3, and this and every later call answer false. Each call costs a round trip to the
    // server.
    bool ok() {
        lib().sync(display, False);
        return ErrorGuard::errors(display) == before;
    }

private:
    Display* display;
    unsigned long before = 0;
};

// A display connection of our own, known to the error guard while it is open.
class Connection {
public:
    // The library is tested first because lib() dereferences its pointer. A null name opens the
    // display named by the DISPLAY variable. Without library or server, display stays null, which
    // whoever makes a Connection has to check.
    Connection() : display(x11::xlib() ? lib().openDisplay(nullptr) : nullptr) {
        if (display)
            ErrorGuard::attach(display);
    }
    ~Connection() {
        if (!display)
            return;
        // Every answer, errors included, arrives while the guard still knows the connection.
        lib().sync(display, False);
        // Closed before the detach: closing can itself deliver late errors, and with the entry
        // gone they would go to the handler installed before ours.
        lib().closeDisplay(display);
        ErrorGuard::detach(display);
    }
    // Not copyable: a second copy would close the same display again.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* const display;
};

// X's state bits and the frame's flags for them; Mod1 counts as Alt. Buttons 4 and 5 have no entry
// because handle() treats them as the wheel.
const NativeFlag kStateFlags[] = {
    {Button1Mask, kLButton}, {Button2Mask, kMButton}, {Button3Mask, kRButton},
    {ShiftMask, kShift},     {ControlMask, kControl}, {Mod1Mask, kAlt},
};

long buttonsFromState(unsigned int state) {
    return buttonsFromNative(state, kStateFlags);
}

// The keypad's keys as well as the main block's.
const NativeKey kVirtualKeys[] = {
    {XK_Return, kKeyReturn},  {XK_KP_Enter, kKeyReturn},  {XK_BackSpace, kKeyBack},
    {XK_Delete, kKeyDelete},  {XK_KP_Delete, kKeyDelete}, {XK_Escape, kKeyEscape},
    {XK_Left, kKeyLeft},      {XK_KP_Left, kKeyLeft},     {XK_Right, kKeyRight},
    {XK_KP_Right, kKeyRight}, {XK_Home, kKeyHome},        {XK_KP_Home, kKeyHome},
    {XK_End, kKeyEnd},        {XK_KP_End, kKeyEnd},
};

// Answers 0 for a button the frame has no flag for, the wheel's 4 and 5 among them; handle() takes
// 0 as nothing to report.
long buttonBit(unsigned int button) {
    switch (button) {
    case Button1:
        return kLButton;
    case Button2:
        return kMButton;
    case Button3:
        return kRButton;
    default:
        return 0;
    }
}

// Counts the zero bits below a mask's lowest set bit: 0xff00 gives 8. The test of mask itself ends
// the loop for an empty mask, which gives 0.
int shiftOf(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Made in two steps: the constructor takes over the connection, then create() builds the window
// and image. If create() fails, the destructor releases whatever exists by then. Input travels
// from processEvents() through handle() to the frame; pixels travel from the frame's surface
// through present() to the server.
class X11Window final : public PlatformWindow {
public:
    X11Window(CFrame& owner, std::unique_ptr<Connection> c)
        : frame(owner), connection(std::move(c)), display(connection->display) {}
    ~X11Window() override;
    bool create(Window parent);

    void present(const CPixel* surface, int surfaceWidth, const CRect& area) override;
    void processEvents() override;
    bool dispatchPendingPaint() override;
    bool queryPointer(CPoint& where, long& buttons) override;
    void setKeyboardFocus(bool take) override;
    std::uintptr_t nativeHandle() const override { return std::uintptr_t(window); }

private:
    void handle(XEvent& event);
    unsigned long convert(CPixel p) const;

    CFrame& frame;
    // Declared before display, which is initialised from it. As a member it is closed after the
    // destructor's body, whose requests still need it.
    std::unique_ptr<Connection> connection;
    Display* display;
    Window window = 0;
    // True from the server's acceptance of the window until its DestroyNotify. The id in window
    // stays set after that, so this flag, not the id, tells whether requests may be sent.
    bool windowAlive = false;
    GC gc = nullptr;
    Colormap colormap = None;
    // Our side's copy of the window's pixels: present() writes the changed area into it and sends
    // that part.
    XImage* image = nullptr;
    bool nativeLayout = false;   // the visual's pixels are ours: 0x00RRGGBB in 32 bits
    unsigned long fixedBits = 0; // bits outside red, green and blue (alpha of a 32-bit visual)
    unsigned long redMask = 0, greenMask = 0, blueMask = 0;
    bool focusTaken = false;
    Window previousFocus = None;
};

bool X11Window::create(Window parent) {
    int width = frame.getSurfaceWidth();
    int height = frame.getSurfaceHeight();
    ErrorCheck trap(display);
    XWindowAttributes parentAttributes;
    // The host's window may be gone already. The synced check turns that into a plain false.
    if (!lib().getWindowAttributes(display, parent, &parentAttributes) || !trap.ok())
        return false;
    Visual* visual = parentAttributes.visual;
    int depth = parentAttributes.depth;
    // convert() computes a pixel from the visual's colour masks, which works for TrueColor; a
    // palette visual would need colours looked up instead.
    if (!visual || visual->c_class != TrueColor) {
        // A parent we cannot draw into with direct colour: use the screen's default visual.
        int screen = DefaultScreen(display);
        visual = DefaultVisual(display, screen);
        depth = DefaultDepth(display, screen);
    }
    if (!visual || visual->c_class != TrueColor)
        return false;

    XSetWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof attributes);
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            KeyPressMask | FocusChangeMask | StructureNotifyMask;
    // Border pixel and colormap are given explicitly because the visual may differ from the
    // parent's. The defaults are copied from the parent, and the server refuses the window with a
    // BadMatch if they do not fit.
    attributes.border_pixel = 0;
    // No background: the server does not fill exposed areas with a colour before our pixels
    // arrive, which would flicker.
    attributes.background_pixmap = None;
    colormap = lib().createColormap(display, parent, visual, AllocNone);
    attributes.colormap = colormap;
    window = lib().createWindow(
        display, parent, 0, 0, unsigned(width), unsigned(height), 0, depth, InputOutput, visual,
        CWEventMask | CWBorderPixel | CWBackPixmap | CWColormap, &attributes);
    // Xlib picks the window's id itself, so a nonzero id does not prove that the server made the
    // window. The synced check does.
    if (!trap.ok() || !window)
        return false;
    windowAlive = true;

    gc = lib().createGC(display, window, 0, nullptr);
    // Four bytes a pixel are enough for every layout up to 32 bits: 800 by 600 takes 1,920,000
    // bytes. It has to come from the malloc family because XDestroyImage frees it together with
    // the image.
    char* data = static_cast<char*>(std::calloc(std::size_t(width) * std::size_t(height), 4));
    if (!data)
        return false;
    // The last argument, 0 bytes per line, lets Xlib work out the row length from the width and
    // the 32-bit padding. At 16 bits a pixel, 101 pixels are 202 bytes, padded to 204.
    image = lib().createImage(display, visual, unsigned(depth), ZPixmap, 0, data, unsigned(width),
                              unsigned(height), 32, 0);
    if (!image) {
        // Until an image exists to own the buffer, it is ours to free.
        std::free(data);
        return false;
    }
    redMask = visual->red_mask;
    greenMask = visual->green_mask;
    blueMask = visual->blue_mask;
    // Depth 32 is a case of its own because shifting by 32 is undefined where unsigned long has 32
    // bits. With 8-bit colour masks, depth 32 leaves fixedBits at 0xff000000, an opaque alpha, and
    // depth 24 leaves it at 0.
    unsigned long depthBits = depth >= 32 ? 0xffffffffUL : ((1UL << depth) - 1);
    fixedBits = depthBits & ~(redMask | greenMask | blueMask);
    const std::uint32_t probe = 1;
    bool littleEndian = *reinterpret_cast<const unsigned char*>(&probe) == 1;
    nativeLayout = image->bits_per_pixel == 32 && redMask == 0xff0000 && greenMask == 0xff00 &&
                   blueMask == 0xff;
    if (nativeLayout)
        image->byte_order = littleEndian ? LSBFirst : MSBFirst; // Xlib converts for the server

    lib().mapWindow(display, window);
    // This last check also covers the graphics context and the mapping, which were sent after the
    // previous one.
    return trap.ok();
}

// The focus goes back first, while our window still exists. A window the host has already
// destroyed is not destroyed again.
X11Window::~X11Window() {
    if (focusTaken)
        setKeyboardFocus(false);
    if (windowAlive)
        lib().destroyWindow(display, window);
    if (gc)
        lib().freeGC(display, gc);
    if (colormap != None)
        lib().freeColormap(display, colormap);
    if (image)
        XDestroyImage(image); // frees its pixel data
}

unsigned long X11Window::convert(CPixel p) const {
    auto channel = [](unsigned value, unsigned long mask) -> unsigned long {
        if (!mask)
            return 0;
        // The channel's largest value, to which 0 to 255 is scaled; adding 127 rounds to nearest.
        // For a red mask of 0xf800 the shift is 11 and max is 31: 128 becomes (3968 + 127) / 255 =
        // 16, stored as 0x8000, and 255 becomes 31.
        unsigned long max = mask >> shiftOf(mask);
        return ((value * max + 127) / 255) << shiftOf(mask);
    };
    return channel((p >> 16) & 255, redMask) | channel((p >> 8) & 255, greenMask) |
           channel(p & 255, blueMask) | fixedBits;
}

void X11Window::present(const CPixel* surface, int surfaceWidth, const CRect& area) {
    if (!windowAlive || !image || !surface)
        return;
    // Clipped before any copying, since the loops below index the surface and the image without
    // further checks.
    CRect r = area.intersection(CRect(0, 0, frame.getSurfaceWidth(), frame.getSurfaceHeight()));
    if (r.isEmpty())
        return;
    for (int y = r.top; y < r.bottom; ++y) {
        // surfaceWidth is the source's row length in pixels; the image has its own in bytes, which
        // may include padding.
        const CPixel* in = surface + std::size_t(y) * std::size_t(surfaceWidth);
        if (nativeLayout) {
            // With the same layout on both sides a pixel is copied as one word, with fixedBits
            // added so that a 32-bit visual shows it opaque. Otherwise XPutPixel stores each
            // converted pixel in whatever format the image has.
            auto* out = reinterpret_cast<std::uint32_t*>(
                image->data + std::size_t(y) * std::size_t(image->bytes_per_line));
            for (int x = r.left; x < r.right; ++x)
                out[x] = std::uint32_t(in[x] | fixedBits);
        } else {
            for (int x = r.left; x < r.right; ++x)
                XPutPixel(image, x, y, convert(in[x]));
        }
    }
    lib().putImage(display, window, gc, image, r.left, r.top, r.left, r.top, unsigned(r.width()),
                   unsigned(r.height()));
    // Without the flush the image could wait in Xlib's output buffer until some later call sends
    // it.
    lib().flush(display);
}

void X11Window::processEvents() {
    // windowAlive is tested on each turn because handle() clears it when a DestroyNotify comes
    // through.
    while (windowAlive && lib().pending(display)) {
        XEvent event;
        lib().nextEvent(display, &event);
        // Of consecutive pointer moves only the latest matters; a move after a button event
        // must not be taken before it.
        while (event.type == MotionNotify && lib().pending(display)) {
            XEvent next;
            lib().peekEvent(display, &next);
            if (next.type != MotionNotify || next.xany.window != event.xany.window)
                break;
            // Overwrites the older move. From a queue of move, move, press, the second move is
            // handled and then the press.
            lib().nextEvent(display, &event);
        }
        handle(event);
    }
}

// Takes one Expose out of the queue, wherever it stands, and leaves the other events in their
// order for processEvents(). It does not wait, and true means that another call may find more.
bool X11Window::dispatchPendingPaint() {
    XEvent event;
    if (!windowAlive || !lib().checkTypedWindowEvent(display, window, Expose, &event))
        return false;
    handle(event);
    return true;
}

void X11Window::handle(XEvent& event) {
    if (event.xany.window != window)
        return;
    switch (event.type) {
    case Expose: {
        CRect area(event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                   event.xexpose.y + event.xexpose.height);
        // Repaints from the surface as it stands; the frame is not asked to draw anew.
        present(frame.getSurface(), frame.getSurfaceWidth(), area);
        break;
    }
    case ButtonPress: {
        CPoint where = frame.fromSurface(CPoint(event.xbutton.x, event.xbutton.y));
        // The state of a button event is the one just before it: a press does not include its own
        // button yet, and a release still does. So the bit is added here and removed under
        // ButtonRelease.
        long held = buttonsFromState(event.xbutton.state);
        // X reports a wheel notch as a click of button 4 (up) or 5 (down), so one press is one
        // notch of 1.0 or -1.0.
        if (event.xbutton.button == Button4 || event.xbutton.button == Button5)
            frame.onWheelAt(where, held, event.xbutton.button == Button4 ? 1.0f : -1.0f);
        else if (long bit = buttonBit(event.xbutton.button))
            frame.onMouseDown(where, held | bit);
        break;
    }
    case ButtonRelease: {
        long bit = buttonBit(event.xbutton.button);
        if (bit)
            frame.onMouseUp(frame.fromSurface(CPoint(event.xbutton.x, event.xbutton.y)),
                            buttonsFromState(event.xbutton.state) & ~bit);
        break;
    }
    case MotionNotify:
        frame.onMouseMoved(frame.fromSurface(CPoint(event.xmotion.x, event.xmotion.y)),
                           buttonsFromState(event.xmotion.state));
        break;
    case KeyPress: {
        char buffer[8] = {};
        KeySym key = NoSymbol;
        int n = lib().lookupString(&event.xkey, buffer, sizeof buffer - 1, &key, nullptr);
        // Tested before the text: Return and Backspace also yield a control character, which would
        // otherwise reach the frame as typed input.
        const int virtualKey = virtualKeyFromNative(key, kVirtualKeys);
        if (virtualKey != kKeyNone)
            frame.onKeyDown(0, virtualKey);
        else if (n == 1)
            frame.onKeyDown(static_cast<unsigned char>(buffer[0]), kKeyNone);
        break;
    }
    case FocusOut:
        // The user moved the keyboard elsewhere: an open edit box takes its text and closes.
        if (focusTaken && event.xfocus.mode != NotifyGrab && event.xfocus.mode != NotifyUngrab &&
            event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer) {
            // Cleared before the editing ends, so that a setKeyboardFocus(false) made meanwhile
            // does nothing and cannot pull the focus away from where the user put it.
            focusTaken = false;
            frame.endEditing();
        }
        break;
    // Comes too when the host destroys its own window, since the server destroys the children with
    // it.
    case DestroyNotify:
        windowAlive = false;
        break;
    default:
        break;
    }
}

bool X11Window::queryPointer(CPoint& where, long& buttons) {
    if (!windowAlive)
        return false;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    // False when the pointer is on another screen; where and buttons are then left untouched. Xlib
    // requires the root values, though they are not used here.
    if (!lib().queryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &mask))
        return false;
    where = frame.fromSurface(CPoint(x, y));
    buttons = buttonsFromState(mask);
    return true;
}

void X11Window::setKeyboardFocus(bool take) {
    if (!windowAlive)
        return;
    ErrorCheck trap(display);
    if (take && !focusTaken) {
        int revert = 0;
        lib().getInputFocus(display, &previousFocus, &revert);
        lib().setInputFocus(display, window, RevertToParent, CurrentTime);
        // Taken only if the server agreed: it refuses the focus to a window that is not viewable.
        // Then the flag stays false and a later call with false has nothing to give back.
        focusTaken = trap.ok();
    } else if (!take && focusTaken) {
        // Cleared first, so the FocusOut that our own request causes is ignored when
        // processEvents() reads it.
        focusTaken = false;
        if (previousFocus != None && previousFocus != window)
            lib().setInputFocus(display, previousFocus, RevertToParent, CurrentTime);
        // The answer is not needed, but its sync sends the request now and collects the error if
        // the previous window is gone.
        trap.ok();
    }
}

} // namespace

std::unique_ptr<PlatformWindow> createPlatformWindow(CFrame& frame, void* parentWindow) {
    if (!parentWindow)
        return nullptr;
    auto connection = std::make_unique<Connection>();
    if (!connection->display)
        return nullptr;
    auto window = std::make_unique<X11Window>(frame, std::move(connection));
    // The pointer carries the host window's X id as a number; it is not an address to follow.
    if (!window->create(Window(reinterpret_cast<std::uintptr_t>(parentWindow))))
        return nullptr;
    return window;
}

namespace x11 {

namespace {

// An empty child window of the host's. It selects no events, so it has no event loop and does not
// learn when the host destroys it.
class X11ContainerWindow final : public ContainerWindow {
public:
    explicit X11ContainerWindow(std::unique_ptr<Connection> c) : connection(std::move(c)) {}
    ~X11ContainerWindow() override {
        if (window)
            lib().destroyWindow(connection->display, window); // an error if the host's went first
    }
    bool create(Window parent, int width, int height) {
        Display* display = connection->display;
        ErrorCheck trap(display);
        XWindowAttributes parentAttributes;
        if (!lib().getWindowAttributes(display, parent, &parentAttributes) || !trap.ok())
            return false;
        XSetWindowAttributes attributes;
        std::memset(&attributes, 0, sizeof attributes);
        attributes.background_pixmap = None; // no clearing to a colour before the editor draws
        attributes.border_pixel = 0;
        // Depth and visual are the parent's own, so unlike the editor's window this one needs no
        // colormap.
        window = lib().createWindow(display, parent, 0, 0, unsigned(width), unsigned(height), 0,
                                    CopyFromParent, InputOutput, CopyFromParent,
                                    CWBackPixmap | CWBorderPixel, &attributes);
        if (!trap.ok()) {
            // Forgets an id the server refused, so the destructor does not try to destroy it.
            window = 0;
            return false;
        }
        lib().mapWindow(display, window);
        return window && trap.ok();
    }
    std::uintptr_t id() const override { return std::uintptr_t(window); }
    bool resize(int width, int height) override {
        // X has no windows of zero size, and a negative number would turn into a huge one in the
        // casts below.
        if (width <= 0 || height <= 0)
            return false;
        ErrorCheck trap(connection->display);
        lib().resizeWindow(connection->display, window, unsigned(width), unsigned(height));
        return trap.ok();
    }

private:
    std::unique_ptr<Connection> connection; // the window lives as long as the connection
    Window window = 0;
};

} // namespace

std::unique_ptr<ContainerWindow> ContainerWindow::create(std::uintptr_t parent, int width,
                                                         int height) {
    if (!parent || width <= 0 || height <= 0)
        return nullptr;
    auto connection = std::make_unique<Connection>();
    if (!connection->display)
        return nullptr;
    auto container = std::make_unique<X11ContainerWindow>(std::move(connection));
    if (!container->create(Window(parent), width, height))
        return nullptr;
    return container;
}

} // namespace x11

// A connection of its own: the resource string is the one the server held when it opened.
int desktopScalePercent(void* /*parentWindow*/) {
    // Null when the variable is not set; it is passed on as it is.
    const char* gdkScale = std::getenv("GDK_SCALE");
    Connection connection;
    if (!connection.display)
        return scalePercentFromDesktopSettings(nullptr, gdkScale);
    // The resource string belongs to the connection. The scale is computed from it before the
    // connection closes at the end of the scope.
    return scalePercentFromDesktopSettings(lib().resourceManagerString(connection.display),
                                           gdkScale);
}

} // namespace gui
