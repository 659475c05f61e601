/*
 * Opens real X11 windows in the place of a host's and posts synthetic input to the child window
 * found inside them. connect() opens the display and hands it to the one implementation class,
 * which puts its error handler in place for the whole process. Creating, sending and destroying
 * then share that connection, and the destructor restores the old handler and closes it. The
 * connection and the error count are file-level variables because an Xlib error handler takes no
 * user data, so only one object should live at a time.
 */
#include "tests/support/host_windows.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>

namespace {

// Installed before any editor opens its own connection, so the plug-in's handler hands ours the
// errors of this connection (a window of ours sent input after its editor went away).
Display* ownDisplay = nullptr;
unsigned long ownErrors = 0;
XErrorHandler previousHandler = nullptr;

// Xlib's default handler ends the process on an error; counting ours and returning lets the run go
// on. Errors of other connections go to the handler that was there before.
int countError(Display* display, XErrorEvent* event) {
    if (display == ownDisplay) {
        ++ownErrors;
        return 0;
    }
    return previousHandler ? previousHandler(display, event) : 0;
}

const KeySym kKeys[] = {XK_0,      XK_1,      XK_2,    XK_5,     XK_9,     XK_minus,  XK_period,
                        XK_e,      XK_n,      XK_x,    XK_a,     XK_space, XK_Return, XK_BackSpace,
                        XK_Delete, XK_Escape, XK_Left, XK_Right, XK_Home,  XK_End};

class X11HostWindows final : public HostWindows {
public:
    explicit X11HostWindows(Display* display) : display_(display) {
        ownDisplay = display;
        previousHandler = XSetErrorHandler(&countError);
    }
    ~X11HostWindows() override {
        // Fetches errors still on their way while countError is installed; after the next line
        // they would reach the old handler.
        XSync(display_, False);
        XSetErrorHandler(previousHandler);
        XCloseDisplay(display_);
        ownDisplay = nullptr;
    }

    int screens() const override { return ScreenCount(display_); }

    void* create(int screen) override {
        const Window window =
            XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, 640, 580, 0,
                                BlackPixel(display_, screen), BlackPixel(display_, screen));
        XMapWindow(display_, window);
        // Waits until the server has handled the requests, so that another connection, such as the
        // editor's, can use the window id at once.
        XSync(display_, False);
        // The pointer carries the window's id as a number and must not be dereferenced; handle()
        // turns it back.
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window));
    }

    void destroy(void* window) override {
        XDestroyWindow(display_, handle(window));
        XSync(display_, False);
    }

    bool send(void* window, Input input, int x, int y, int detail) override {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, handle(window), &root, &parent, &children, &count))
            return false;
        // The id is copied out before the list is freed. XQueryTree lists children from the bottom
        // of the stack up, so this is the lowest one.
        const Window child = count > 0 ? children[0] : 0;
        if (children)
            XFree(children);
        if (!child)
            return false;

        XEvent event{};
        long mask = 0;
        // For a detail of 0 or more this gives buttons 1 to 3: a detail of 4 gives button 2.
        const unsigned int button = static_cast<unsigned int>(1 + detail % 3);
        switch (input) {
        case Input::Press:
        case Input::Release:
        case Input::Wheel:
            // X has no wheel event: a wheel step is a press of button 4 or 5, sent here without
            // its release.
            event.type = input == Input::Release ? ButtonRelease : ButtonPress;
            mask = input == Input::Release ? ButtonReleaseMask : ButtonPressMask;
            event.xbutton.button =
                input == Input::Wheel ? (detail % 2 ? Button4 : Button5) : button;
            // The state describes the moment before the event, so a release reports its own button
            // as still held: for button 2 the shift gives Button2Mask.
            event.xbutton.state = input == Input::Release ? Button1Mask << (button - 1) : 0;
            event.xbutton.x = x;
            event.xbutton.y = y;
            event.xbutton.same_screen = True;
            break;
        case Input::Drag:
            event.type = MotionNotify;
            mask = PointerMotionMask;
            // A detail divisible by 4 gives a plain move with no button held.
            event.xmotion.state = detail % 4 ? Button1Mask : 0;
            event.xmotion.x = x;
            event.xmotion.y = y;
            event.xmotion.same_screen = True;
            break;
        case Input::Key: {
            event.type = KeyPress;
            mask = KeyPressMask;
            // The unsigned cast keeps the index in range for a negative detail too. With 20 keys,
            // a detail of 23 picks index 3, XK_5.
            const KeySym key =
                kKeys[static_cast<unsigned>(detail) % (sizeof kKeys / sizeof *kKeys)];
            event.xkey.keycode = XKeysymToKeycode(display_, key);
            event.xkey.x = x;
            event.xkey.y = y;
            event.xkey.same_screen = True;
            break;
        }
        }
        event.xany.window = child;
        event.xany.display = display_;
        // Reaches only clients that selected this mask on the child, as propagation is off; the
        // result is true even if none did.
        XSendEvent(display_, child, False, mask, &event);
        XFlush(display_);
        return true;
    }

    unsigned long errors() const override { return ownErrors; }

private:
    static Window handle(void* window) {
        return static_cast<Window>(reinterpret_cast<std::uintptr_t>(window));
    }
    Display* display_;
};

} // namespace

// An unset and an empty DISPLAY both count as no display, as does one that cannot be opened.
std::unique_ptr<HostWindows> HostWindows::connect() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    return std::make_unique<X11HostWindows>(display);
}
