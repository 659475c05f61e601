/*
 * Creates the X11 window that frames the panel and turns its input into commands for the caller.
 * open() builds the window, the child that holds the panel and the key table; show() maps the
 * result later. The caller then runs handleEvents(), which appends program changes, close requests
 * and MIDI messages to a list instead of acting on them, and update(), which hands in the texts to
 * show. Computer keys and mouse both play through keyboard_, so they share its state. Drawing
 * reads keyboard_, shown_ and the geometry from layOut(), so an Expose repaints without the
 * caller.
 */
#include "formats/standalone/main_window.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cctype>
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
constexpr int kHelpLeft = 8;
constexpr int kHelpBaseline = 35;
constexpr int kRightMargin = 8;
// The on-screen keys: the white ones of the two rows' range side by side, the black ones over
// their upper part.
constexpr int kWhiteKeys = 19;
constexpr int kBlackWidth = 20;
constexpr int kBlackHeight = 34;
constexpr int kWhiteSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
// Indexed by white key modulo 7, like the table above. Entries 2 and 6 are false because the next
// white key is just one semitone up, which leaves no black key between.
constexpr bool kBlackAfterWhite[7] = {true, true, false, true, true, true, false};
// The keys that play, change the octave and change the velocity are the window's while it has
// the keyboard, wherever the pointer is; the panel gets them back while it edits a text.
constexpr KeySym kOctaveDown = XK_Left, kOctaveUp = XK_Right;
constexpr KeySym kVelocityDown = XK_Down, kVelocityUp = XK_Up;

bool inside(int x, int y, int left) {
    return x >= left && x < left + kButtonWidth && y >= kButtonTop &&
           y < kButtonTop + kButtonHeight;
}

// Gives the nearest colour the screen can show, or the fallback when none can be allocated. open()
// passes black for the background and white for the rest, so the text stays readable either way.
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
    window->warning_ = colour(display, "#ff8a65", white);

    const int height = kStripHeight + panelHeight + kKeyboardHeight;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = window->background_;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask |
                            KeyReleaseMask | FocusChangeMask | StructureNotifyMask;
    window->window_ = XCreateWindow(
        display, RootWindow(display, screen), 0, 0, unsigned(panelWidth), unsigned(height), 0,
        CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    window->panel_ =
        XCreateSimpleWindow(display, window->window_, 0, kStripHeight, unsigned(panelWidth),
                            unsigned(panelHeight), 0, black, black);
    window->gc_ = XCreateGC(display, window->window_, 0, nullptr);
    // The metrics of the font the graphics context starts with, for textWidth(). No font was
    // loaded by name, so the destructor frees this description alone.
    window->font_ = XQueryFont(display, XGContextFromGC(window->gc_));

    // Comes after the creation of window_, on which it sets the size hints, and before show(), so
    // that the window manager knows the fixed size when the window is first mapped.
    window->layOut(panelWidth, panelHeight);
    XClassHint* classHint = XAllocClassHint();
    char instanceName[] = "talvo", className[] = "Talvo";
    classHint->res_name = instanceName;
    classHint->res_class = className;
    XSetClassHint(display, window->window_, classHint);
    XFree(classHint);

    window->deleteWindow_ = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // With this protocol announced, the window manager asks for a close by a ClientMessage instead
    // of cutting the connection; handleEvents() turns it into a command.
    XSetWMProtocols(display, window->window_, &window->deleteWindow_, 1);
    window->netWmName_ = XInternAtom(display, "_NET_WM_NAME", False);
    window->utf8String_ = XInternAtom(display, "UTF8_STRING", False);
    // Page Up and Page Down choose programs wherever the pointer is in the window, the panel
    // included (which would otherwise take the keys itself).
    for (KeySym key : {XK_Page_Up, XK_Page_Down})
        XGrabKey(display, XKeysymToKeycode(display, key), AnyModifier, window->window_, True,
                 GrabModeAsync, GrabModeAsync);
    // A held key then sends one press and one release, not a press and release per repeat.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    // Fills the table that the grab below walks to learn which key codes to take.
    window->findPianoKeys();
    window->grabPlayingKeys(true);
    XMapWindow(display, window->panel_);
    // Waits until the server has handled the requests so far, so the id from panelParent() already
    // names an existing window for code that uses another connection.
    XSync(display, False);
    return window;
}

// The connection closes last because the calls before it need it. Destroying window_ takes panel_,
// its child, along.
MainWindow::~MainWindow() {
    if (!display_)
        return;
    if (font_)
        XFreeFontInfo(nullptr, font_, 1);
    if (gc_)
        XFreeGC(display_, gc_);
    if (window_)
        XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

void MainWindow::layOut(int panelWidth, int panelHeight) {
    width_ = panelWidth;
    keysTop_ = kStripHeight + panelHeight;
    // Whole pixels per key, with the remainder split between the two sides. For a panel 800 wide,
    // 800 / 19 gives 42, the keys span 798 and keysLeft_ becomes 1.
    whiteWidth_ = panelWidth / kWhiteKeys;
    keysLeft_ = (panelWidth - whiteWidth_ * kWhiteKeys) / 2;
    // A fixed size: the panel is resized only by a zoom of its own.
    XSizeHints* size = XAllocSizeHints();
    if (!size)
        return;
    size->flags = PMinSize | PMaxSize;
    size->min_width = size->max_width = panelWidth;
    size->min_height = size->max_height = kStripHeight + panelHeight + kKeyboardHeight;
    XSetWMNormalHints(display_, window_, size);
    XFree(size);
}

void MainWindow::resizePanel(int panelWidth, int panelHeight) {
    // The new hints go out before the resize: with the old minimum and maximum still set, a window
    // manager could refuse the new size. The drawing below also needs the new geometry.
    layOut(panelWidth, panelHeight);
    XResizeWindow(display_, panel_, unsigned(panelWidth), unsigned(panelHeight));
    XResizeWindow(display_, window_, unsigned(panelWidth),
                  unsigned(kStripHeight + panelHeight + kKeyboardHeight));
    drawStrip();
    drawKeys();
    XFlush(display_);
}

void* MainWindow::panelParent() const {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(panel_));
}

void MainWindow::show() {
    XMapRaised(display_, window_);
    XFlush(display_);
}

void MainWindow::handleEvents(std::vector<Command>& commands) {
    // XPending() also sends the requests still buffered. XNextEvent() runs just when an event is
    // waiting, so the loop ends without blocking once the queue is empty.
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        switch (event.type) {
        case Expose:
            if (event.xexpose.window == window_ && event.xexpose.count == 0) {
                drawStrip();
                drawKeys();
            }
            break;
        case ButtonRelease:
            // The position is not checked: the pointer may have left the keys since the press, and
            // the note must end all the same.
            if (event.xbutton.window == window_ && event.xbutton.button == Button1)
                pointerOnKeys(event.xbutton, commands);
            break;
        case ButtonPress:
            if (event.xbutton.window != window_)
                break;
            // Tested first, so the wheel does nothing over the on-screen keys. Above them, buttons
            // 4 and 5 are the wheel turning up and down.
            if (event.xbutton.y >= keysTop_) {
                if (event.xbutton.button == Button1)
                    pointerOnKeys(event.xbutton, commands);
            } else if (event.xbutton.button == Button4)
                commands.push_back({Command::Kind::previousProgram, {}});
            else if (event.xbutton.button == Button5)
                commands.push_back({Command::Kind::nextProgram, {}});
            else if (event.xbutton.button == Button1 &&
                     inside(event.xbutton.x, event.xbutton.y, kPreviousButtonLeft))
                commands.push_back({Command::Kind::previousProgram, {}});
            else if (event.xbutton.button == Button1 &&
                     inside(event.xbutton.x, event.xbutton.y, kNextButtonLeft))
                commands.push_back({Command::Kind::nextProgram, {}});
            break;
        case KeyPress:
            keyPressed(event.xkey, commands);
            break;
        case KeyRelease: {
            ComputerKeyboard::Message noteOff{};
            if (keyboard_.release(event.xkey.keycode, noteOff))
                commands.push_back({Command::Kind::midi, noteOff});
            break;
        }
        case FocusIn:
        case FocusOut:
            if (event.xfocus.window == window_)
                followFocus(event.xfocus, commands);
            break;
        case ClientMessage:
            if (Atom(event.xclient.data.l[0]) == deleteWindow_)
                commands.push_back({Command::Kind::close, {}});
            break;
        default:
            break;
        }
    }
}

void MainWindow::findPianoKeys() {
    // Bytes of all ones make each int8_t entry -1, the mark for a key that plays nothing.
    std::memset(semitones_, -1, sizeof semitones_);
    std::size_t count = 0;
    const ComputerKeyboard::PianoKey* keys = ComputerKeyboard::pianoKeys(count);
    bool named = false;
    // Xkb names keys by their place on the keyboard, not by what they type, so the two rows keep
    // their shape under a layout that moves the letters.
    if (XkbDescPtr xkb = XkbGetMap(display_, 0, XkbUseCoreKbd)) {
        if (XkbGetNames(display_, XkbKeyNamesMask, xkb) == Success && xkb->names &&
            xkb->names->keys) {
            // A key name that fills its fixed length has no terminator, hence the bounded
            // comparison. The code range comes from the server, so codes past the table are
            // skipped.
            for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code)
                for (std::size_t k = 0; k < count; ++k)
                    if (code < int(ComputerKeyboard::kKeyCodes) &&
                        std::strncmp(xkb->names->keys[code].name, keys[k].place,
                                     XkbKeyNameLength) == 0) {
                        semitones_[code] = std::int8_t(keys[k].semitone);
                        named = true;
                    }
        }
        XkbFreeKeyboard(xkb, 0, True);
    }
    // One match shows that the server's names are usable. Going on to the lookup by character
    // could give further keys the same semitones under another layout.
    if (named)
        return;
    // A server that names no keys: the keys that carry a US layout's characters.
    for (std::size_t k = 0; k < count; ++k) {
        const KeyCode code = XKeysymToKeycode(display_, KeySym(keys[k].usCharacter));
        if (code != 0)
            semitones_[code] = std::int8_t(keys[k].semitone);
    }
}

void MainWindow::grabPlayingKeys(bool grab) {
    if (grab == keysGrabbed_)
        return;
    keysGrabbed_ = grab;
    // AnyModifier takes the key whatever else is held, Num Lock and Caps Lock included. The ungrab
    // names the same modifiers, so it undoes the whole grab.
    auto apply = [&](unsigned code) {
        if (grab)
            XGrabKey(display_, int(code), AnyModifier, window_, True, GrabModeAsync, GrabModeAsync);
        else
            XUngrabKey(display_, int(code), AnyModifier, window_);
    };
    for (unsigned code = 0; code < ComputerKeyboard::kKeyCodes; ++code)
        if (semitones_[code] >= 0)
            apply(code);
    for (KeySym key : {kOctaveDown, kOctaveUp, kVelocityDown, kVelocityUp})
        if (const KeyCode code = XKeysymToKeycode(display_, key))
            apply(code);
}

// The panel takes the keyboard while one of its number fields is edited (the focus is then in
// its window, inside ours): the playing keys go back to it until the edit ends.
void MainWindow::followFocus(const XFocusChangeEvent& event, std::vector<Command>& commands) {
    // The server reports a focus change when a key grab starts or ends. Taken for a real one, it
    // would count as leaving and release the note just begun.
    if (event.mode == NotifyGrab || event.mode == NotifyUngrab)
        return; // a key of ours going down or up
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    bool editing = false;
    // Climbs from the focus window until it meets a direct child of window_, which means that the
    // focus is in the panel. With a field inside an editor inside panel_, the steps are field,
    // editor, panel_, and there editing becomes true. Focus on window_ itself skips the loop;
    // focus in another application ends it at the root with editing still false.
    for (Window w = focus; !editing && w != None && w != PointerRoot && w != window_;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, w, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        editing = parent == window_;
        w = parent == root ? None : parent;
    }
    // The excluded details are focus passing to a window inside this one and changes reported for
    // the pointer's position; neither means that the keyboard went to another application.
    const bool leftUs = event.type == FocusOut && event.detail != NotifyInferior &&
                        event.detail != NotifyPointer && event.detail != NotifyPointerRoot;
    // The key releases may go to another window from now on, and the notes still held would then
    // sound on.
    if (editing || leftUs)
        releaseNotes(commands);
    grabPlayingKeys(!editing);
}

void MainWindow::releaseNotes(std::vector<Command>& commands) {
    std::vector<ComputerKeyboard::Message> noteOffs;
    keyboard_.releaseAll(noteOffs);
    for (const ComputerKeyboard::Message& noteOff : noteOffs)
        commands.push_back({Command::Kind::midi, noteOff});
}

void MainWindow::keyPressed(XKeyEvent& event, std::vector<Command>& commands) {
    // Index 0 is the symbol without modifiers, so holding Shift does not change what a key does.
    const KeySym key = XLookupKeysym(&event, 0);
    if (key == XK_Page_Up || key == XK_KP_Subtract) {
        commands.push_back({Command::Kind::previousProgram, {}});
    } else if (key == XK_Page_Down || key == XK_KP_Add) {
        commands.push_back({Command::Kind::nextProgram, {}});
    } else if (key == kOctaveDown || key == kOctaveUp || key == kVelocityDown ||
               key == kVelocityUp) {
        if (key == kOctaveDown || key == kOctaveUp)
            keyboard_.shiftOctave(key == kOctaveUp ? 1 : -1);
        else
            keyboard_.stepVelocity(key == kVelocityUp ? 1 : -1);
        // The strip's help line shows the notes and the velocity, and the on-screen keys carry
        // note names, so both need redrawing.
        drawStrip();
        drawKeys();
        XFlush(display_);
    } else if (event.keycode < ComputerKeyboard::kKeyCodes && semitones_[event.keycode] >= 0) {
        ComputerKeyboard::Message noteOn{};
        if (keyboard_.press(event.keycode, semitones_[event.keycode], noteOn))
            commands.push_back({Command::Kind::midi, noteOn});
    }
}

int MainWindow::semitoneAt(int x, int y) const {
    y -= keysTop_;
    x -= keysLeft_;
    // Leaves out the margins beside the keys and keeps white, computed next, between 0 and 18.
    if (y < 0 || y >= kKeyboardHeight || x < 0 || x >= whiteWidth_ * kWhiteKeys)
        return -1;
    const int white = x / whiteWidth_;
    const int semitone = 12 * (white / 7) + kWhiteSemitones[white % 7];
    if (y < kBlackHeight) {
        // With keys 42 wide, a point 80 pixels from keysLeft_ is on white 1 at 38, past the limit
        // of 32, and gives 2 + 1 = 3. A point at 90 is on white 2 at 6, below 10, and gives 4 - 1
        // = 3. Both halves of a black key thus play one semitone.
        const int within = x - white * whiteWidth_;
        // The black key on the right edge of this white key, or on its left edge.
        if (within >= whiteWidth_ - kBlackWidth / 2 && kBlackAfterWhite[white % 7] &&
            semitone + 1 < ComputerKeyboard::kSemitones)
            return semitone + 1;
        if (within < kBlackWidth / 2 && white > 0 && kBlackAfterWhite[(white - 1) % 7])
            return semitone - 1;
    }
    return semitone < ComputerKeyboard::kSemitones ? semitone : -1;
}

// A press on a key plays it until the button comes up, wherever the pointer is then.
void MainWindow::pointerOnKeys(const XButtonEvent& event, std::vector<Command>& commands) {
    // The pointer plays under a key code of its own, kPointerKey, so the release needs no
    // position. X delivers that release to the window that got the press, even when the pointer
    // has moved outside it.
    ComputerKeyboard::Message message{};
    if (event.type == ButtonRelease) {
        if (keyboard_.release(ComputerKeyboard::kPointerKey, message))
            commands.push_back({Command::Kind::midi, message});
        return;
    }
    const int semitone = semitoneAt(event.x, event.y);
    if (semitone >= 0 && keyboard_.press(ComputerKeyboard::kPointerKey, semitone, message))
        commands.push_back({Command::Kind::midi, message});
}

void MainWindow::drawKeys() {
    XSetForeground(display_, gc_, background_);
    XFillRectangle(display_, window_, gc_, 0, keysTop_, unsigned(width_), kKeyboardHeight);
    for (int white = 0; white < kWhiteKeys; ++white) {
        const int x = keysLeft_ + white * whiteWidth_;
        XSetForeground(display_, gc_, text_);
        XFillRectangle(display_, window_, gc_, x + 1, keysTop_ + 1, unsigned(whiteWidth_ - 2),
                       kKeyboardHeight - 2);
        // White keys 0, 7 and 14 begin an octave and are labelled with the lowest note plus 0, 12
        // and 24. The baseline is 50 pixels down, clear of the black keys.
        if (white % 7 == 0) {
            const std::string name =
                ComputerKeyboard::noteName(keyboard_.lowestNote() + 12 * (white / 7));
            drawText(x + 4, keysTop_ + kKeyboardHeight - 6, button_, name);
        }
    }
    XSetForeground(display_, gc_, background_);
    for (int white = 0; white + 1 < kWhiteKeys; ++white)
        if (kBlackAfterWhite[white % 7])
            XFillRectangle(display_, window_, gc_,
                           keysLeft_ + (white + 1) * whiteWidth_ - kBlackWidth / 2, keysTop_ + 1,
                           kBlackWidth, kBlackHeight);
}

void MainWindow::update(const StripText& text) {
    // The title depends on the program name and on whether there is sound, not on the reason for
    // silence, so a new reason or xrun count redraws the strip without retitling. drawnOnce_ lets
    // the first call through even when the text equals the defaults.
    const bool renamed = !drawnOnce_ || text.programName != shown_.programName ||
                         text.noSound.empty() != shown_.noSound.empty();
    const bool changed = renamed || text.program != shown_.program || text.xruns != shown_.xruns ||
                         text.audio != shown_.audio || text.sampleRate != shown_.sampleRate ||
                         text.periodFrames != shown_.periodFrames || text.noSound != shown_.noSound;
    if (!changed)
        return;
    shown_ = text;
    drawnOnce_ = true;
    if (renamed) {
        const std::string title =
            text.programName + " - Talvo" + (text.noSound.empty() ? "" : " (no sound)");
        // Sets the title twice: the older property for window managers that know no other, then
        // the one declared as UTF-8, whose length is counted in bytes.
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

void MainWindow::drawText(int x, int baseline, unsigned long colour, const std::string& text) {
    XSetForeground(display_, gc_, colour);
    XDrawString(display_, window_, gc_, x, baseline, text.c_str(), int(text.size()));
}

int MainWindow::textWidth(const std::string& text) const {
    return font_ ? XTextWidth(font_, text.c_str(), int(text.size())) : 6 * int(text.size());
}

void MainWindow::drawStrip() {
    XSetForeground(display_, gc_, background_);
    XFillRectangle(display_, window_, gc_, 0, 0, unsigned(width_), kStripHeight);
    drawButton(kPreviousButtonLeft, true);
    drawButton(kNextButtonLeft, false);

    char program[64];
    std::snprintf(program, sizeof program, "%2d  ", int(shown_.program));
    drawText(kTextLeft, kTextBaseline, text_, program + shown_.programName);

    // The sound system on the right of the first line; without sound, the reason on the second.
    std::string figures = "No sound";
    if (shown_.noSound.empty()) {
        char numbers[96];
        std::snprintf(numbers, sizeof numbers, ", %.0f Hz, %u frames, xruns %u", shown_.sampleRate,
                      unsigned(shown_.periodFrames), unsigned(shown_.xruns));
        figures = shown_.audio + numbers;
    }
    const unsigned long figuresColour = shown_.noSound.empty() ? dimText_ : warning_;
    // Aligned to the right by the measured width: a text of 246 pixels in a window 800 wide starts
    // at 800 - 8 - 246 = 546.
    drawText(width_ - kRightMargin - textWidth(figures), kTextBaseline, figuresColour, figures);

    std::string second;
    unsigned long secondColour = dimText_;
    if (!shown_.noSound.empty()) {
        second = shown_.noSound;
        // The text has at least one character in this branch. The cast is needed because toupper()
        // is undefined for negative char values.
        second[0] = char(std::toupper(static_cast<unsigned char>(second[0])));
        secondColour = warning_;
        const int room = width_ - kHelpLeft - kRightMargin;
        if (textWidth(second) > room) {
            // Takes bytes off the end until the rest fits together with the dots. At 6 pixels a
            // byte and a window 400 wide, the room is 384, so a reason of 70 bytes is cut to 61
            // plus the dots. The test for empty ends the loop when not even the dots fit.
            while (!second.empty() && textWidth(second + "...") > room)
                second.pop_back();
            second += "...";
        }
    } else {
        const int low = keyboard_.lowestNote();
        second = "Z and Q rows play " + ComputerKeyboard::noteName(low) + " and " +
                 ComputerKeyboard::noteName(low + 12) +
                 "    Left/Right: octave    Up/Down: velocity " +
                 std::to_string(keyboard_.velocity()) + "    PgUp/PgDn: program";
    }
    drawText(kHelpLeft, kHelpBaseline, secondColour, second);
}

} // namespace talvo::standalone
