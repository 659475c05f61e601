#include "formats/standalone/main_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstring>

namespace talvo::standalone {

namespace {

// The strip's two buttons, in strip pixels.
constexpr int kButtonWidth = 20;
constexpr int kButtonHeight = 18;
constexpr int kButtonTop = 3;
constexpr int kPreviousButtonLeft = 4;
constexpr int kNextButtonLeft = 28;
constexpr int kTextLeft = 58;
constexpr int kTextBaseline = 16;

bool inside(int x, int y, int left) {
    return x >= left && x < left + kButtonWidth && y >= kButtonTop &&
           y < kButtonTop + kButtonHeight;
}

unsigned long colour(Display* display, const char* name, unsigned long fallback) {
    XColor exact, screen;
    const Colormap map = DefaultColormap(display, DefaultScreen(display));
    return XAllocNamedColor(display, map, name, &screen, &exact) ? screen.pixel : fallback;
}

} // namespace

std::unique_ptr<MainWindow> MainWindow::open(int panelWidth, int panelHeight, std::string& error) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = XDisplayName(nullptr);
        error = std::string("cannot open the X display \"") + (name ? name : "") + "\"";
        return nullptr;
    }
    std::unique_ptr<MainWindow> window(new MainWindow());
    window->display_ = display;
    window->width_ = panelWidth;
    const int screen = DefaultScreen(display);
    const unsigned long black = BlackPixel(display, screen);
    const unsigned long white = WhitePixel(display, screen);
    window->background_ = colour(display, "#202124", black);
    window->button_ = colour(display, "#4a4d52", white);
    window->text_ = colour(display, "#f0f0f0", white);
    window->dimText_ = colour(display, "#9aa0a6", white);

    const int height = kStripHeight + panelHeight;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = window->background_;
    attributes.event_mask = ExposureMask | ButtonPressMask | KeyPressMask | StructureNotifyMask;
    window->window_ = XCreateWindow(
        display, RootWindow(display, screen), 0, 0, unsigned(panelWidth), unsigned(height), 0,
        CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    window->panel_ =
        XCreateSimpleWindow(display, window->window_, 0, kStripHeight, unsigned(panelWidth),
                            unsigned(panelHeight), 0, black, black);
    window->gc_ = XCreateGC(display, window->window_, 0, nullptr);

    // A fixed size: the panel does not scale.
    XSizeHints* size = XAllocSizeHints();
    size->flags = PMinSize | PMaxSize;
    size->min_width = size->max_width = panelWidth;
    size->min_height = size->max_height = height;
    XSetWMNormalHints(display, window->window_, size);
    XFree(size);
    XClassHint* classHint = XAllocClassHint();
    char instanceName[] = "talvo", className[] = "Talvo";
    classHint->res_name = instanceName;
    classHint->res_class = className;
    XSetClassHint(display, window->window_, classHint);
    XFree(classHint);

    window->deleteWindow_ = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window->window_, &window->deleteWindow_, 1);
    window->netWmName_ = XInternAtom(display, "_NET_WM_NAME", False);
    window->utf8String_ = XInternAtom(display, "UTF8_STRING", False);
    // Page Up and Page Down choose programs wherever the pointer is in the window, the panel
    // included (which would otherwise take the keys itself).
    for (KeySym key : {XK_Page_Up, XK_Page_Down})
        XGrabKey(display, XKeysymToKeycode(display, key), AnyModifier, window->window_, True,
                 GrabModeAsync, GrabModeAsync);
    XMapWindow(display, window->panel_);
    XSync(display, False);
    return window;
}

MainWindow::~MainWindow() {
    if (!display_)
        return;
    if (gc_)
        XFreeGC(display_, gc_);
    if (window_)
        XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

void* MainWindow::panelParent() const {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(panel_));
}

void MainWindow::show() {
    XMapRaised(display_, window_);
    XFlush(display_);
}

void MainWindow::handleEvents(std::vector<Command>& commands) {
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        switch (event.type) {
        case Expose:
            if (event.xexpose.window == window_ && event.xexpose.count == 0)
                drawStrip();
            break;
        case ButtonPress:
            if (event.xbutton.window != window_)
                break;
            if (event.xbutton.button == Button4)
                commands.push_back(Command::previousProgram);
            else if (event.xbutton.button == Button5)
                commands.push_back(Command::nextProgram);
            else if (event.xbutton.button == Button1 &&
                     inside(event.xbutton.x, event.xbutton.y, kPreviousButtonLeft))
                commands.push_back(Command::previousProgram);
            else if (event.xbutton.button == Button1 &&
                     inside(event.xbutton.x, event.xbutton.y, kNextButtonLeft))
                commands.push_back(Command::nextProgram);
            break;
        case KeyPress: {
            const KeySym key = XLookupKeysym(&event.xkey, 0);
            if (key == XK_Page_Up || key == XK_Left || key == XK_minus || key == XK_KP_Subtract)
                commands.push_back(Command::previousProgram);
            else if (key == XK_Page_Down || key == XK_Right || key == XK_plus || key == XK_equal ||
                     key == XK_KP_Add)
                commands.push_back(Command::nextProgram);
            break;
        }
        case ClientMessage:
            if (Atom(event.xclient.data.l[0]) == deleteWindow_)
                commands.push_back(Command::close);
            break;
        default:
            break;
        }
    }
}

void MainWindow::update(const StripText& text) {
    const bool renamed = !drawnOnce_ || text.programName != shown_.programName;
    const bool changed = renamed || text.program != shown_.program || text.xruns != shown_.xruns ||
                         text.sampleRate != shown_.sampleRate ||
                         text.bufferFrames != shown_.bufferFrames;
    if (!changed)
        return;
    shown_ = text;
    drawnOnce_ = true;
    if (renamed) {
        const std::string title = text.programName + " - Talvo";
        XStoreName(display_, window_, title.c_str());
        XChangeProperty(display_, window_, netWmName_, utf8String_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    }
    drawStrip();
    XFlush(display_);
}

void MainWindow::drawButton(int x, bool pointsLeft) {
    XSetForeground(display_, gc_, button_);
    XFillRectangle(display_, window_, gc_, x, kButtonTop, kButtonWidth, kButtonHeight);
    XSetForeground(display_, gc_, text_);
    // A small triangle, 8 pixels wide, centred in the button.
    const int middleY = kButtonTop + kButtonHeight / 2;
    const int tipX = pointsLeft ? x + 6 : x + kButtonWidth - 6;
    const int baseX = pointsLeft ? x + kButtonWidth - 7 : x + 7;
    XPoint triangle[3] = {{short(tipX), short(middleY)},
                          {short(baseX), short(middleY - 5)},
                          {short(baseX), short(middleY + 5)}};
    XFillPolygon(display_, window_, gc_, triangle, 3, Convex, CoordModeOrigin);
}

void MainWindow::drawStrip() {
    XSetForeground(display_, gc_, background_);
    XFillRectangle(display_, window_, gc_, 0, 0, unsigned(width_), kStripHeight);
    drawButton(kPreviousButtonLeft, true);
    drawButton(kNextButtonLeft, false);

    char program[64];
    std::snprintf(program, sizeof program, "%2d  ", int(shown_.program));
    const std::string name = std::string(program) + shown_.programName;
    XSetForeground(display_, gc_, text_);
    XDrawString(display_, window_, gc_, kTextLeft, kTextBaseline, name.c_str(), int(name.size()));

    char figures[128];
    std::snprintf(figures, sizeof figures, "PgUp/PgDn: program    xruns %u    %.0f Hz, %u frames",
                  unsigned(shown_.xruns), shown_.sampleRate, unsigned(shown_.bufferFrames));
    XFontStruct* font = XQueryFont(display_, XGContextFromGC(gc_));
    const int textWidth =
        font ? XTextWidth(font, figures, int(std::strlen(figures))) : int(6 * std::strlen(figures));
    if (font)
        XFreeFontInfo(nullptr, font, 1);
    XSetForeground(display_, gc_, dimText_);
    XDrawString(display_, window_, gc_, width_ - 8 - textWidth, kTextBaseline, figures,
                int(std::strlen(figures)));
}

} // namespace talvo::standalone
