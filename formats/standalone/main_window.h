// The standalone's own X11 window: a strip of ours along the top (program number and name,
// previous and next buttons, the sound system's figures, the keys' help) above a holder window
// that the plug-in's editor opens into, so the panel itself stays as every host shows it, and a
// row of piano keys below it that the mouse plays. The computer keyboard plays the same notes
// anywhere in the window, except while the panel edits a text.
#pragma once

#include "formats/standalone/computer_keyboard.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talvo::standalone {

class MainWindow {
public:
    static constexpr int kStripHeight = 42;    // pixels: two lines of text
    static constexpr int kKeyboardHeight = 56; // pixels: the on-screen keys below the panel

    struct Command {
        enum class Kind { previousProgram, nextProgram, close, midi } kind;
        ComputerKeyboard::Message midi; // a note of the computer keyboard, for Kind::midi
    };

    // Opens a window with room for a panel of the given size between the strip and the keys.
    // Null and a message when there is no display.
    static std::unique_ptr<MainWindow> open(int panelWidth, int panelHeight, std::string& error);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The native window the editor takes as its parent (an X11 Window id).
    void* panelParent() const;
    int connectionNumber() const { return ConnectionNumber(display_); }
    void show(); // maps the window once the panel is in it
    // The panel's new size (the user's zoom): the holder, the keys below it and the window follow.
    void resizePanel(int panelWidth, int panelHeight);

    // Reads every pending X event; what the musician asked for is appended to `commands`.
    void handleEvents(std::vector<Command>& commands);

    struct StripText {
        std::int32_t program = 0;
        std::string programName;
        std::string audio; // the back end ("JACK talvo", "ALSA default")
        double sampleRate = 0.0;
        std::uint32_t periodFrames = 0;
        std::uint32_t xruns = 0;
        std::string noSound; // why nothing sounds, when nothing does
    };
    // Redraws the strip and retitles the window when anything shown changed.
    void update(const StripText& text);

private:
    MainWindow() = default;
    void layOut(int panelWidth, int panelHeight); // the keys' places and the fixed size hints
    void findPianoKeys();
    void grabPlayingKeys(bool grab);
    void followFocus(const XFocusChangeEvent& event, std::vector<Command>& commands);
    void releaseNotes(std::vector<Command>& commands);
    void keyPressed(XKeyEvent& event, std::vector<Command>& commands);
    void drawStrip();
    void drawKeys();
    int semitoneAt(int x, int y) const; // of the on-screen key under a point of the window, or -1
    void pointerOnKeys(const XButtonEvent& event, std::vector<Command>& commands);
    void drawButton(int x, bool pointsLeft);
    void drawText(int x, int baseline, unsigned long colour, const std::string& text);
    int textWidth(const std::string& text) const;

    Display* display_ = nullptr;
    Window window_ = 0;
    Window panel_ = 0;
    GC gc_ = nullptr;
    Atom deleteWindow_ = 0;
    Atom netWmName_ = 0;
    Atom utf8String_ = 0;
    int width_ = 0;
    int keysTop_ = 0;    // the on-screen keys' top edge in the window
    int keysLeft_ = 0;   // their left edge: they are centred
    int whiteWidth_ = 0; // one white key's width
    unsigned long background_ = 0, button_ = 0, text_ = 0, dimText_ = 0, warning_ = 0;
    XFontStruct* font_ = nullptr;
    StripText shown_;
    bool drawnOnce_ = false;

    ComputerKeyboard keyboard_;
    // The semitone each key code plays on the computer keyboard, or -1.
    std::int8_t semitones_[ComputerKeyboard::kKeyCodes] = {};
    bool keysGrabbed_ = false;
};

} // namespace talvo::standalone
