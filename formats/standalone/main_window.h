// The standalone's own X11 window: a strip of ours along the top (program number and name,
// previous and next buttons, the engine's figures) above a holder window that the plug-in's
// editor opens into, so the panel itself stays as every host shows it.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talvo::standalone {

class MainWindow {
public:
    static constexpr int kStripHeight = 24; // pixels

    enum class Command { previousProgram, nextProgram, close };

    // Opens a window with room for a panel of the given size below the strip. Null and a message
    // when there is no display.
    static std::unique_ptr<MainWindow> open(int panelWidth, int panelHeight, std::string& error);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The native window the editor takes as its parent (an X11 Window id).
    void* panelParent() const;
    int connectionNumber() const { return ConnectionNumber(display_); }
    void show(); // maps the window once the panel is in it

    // Reads every pending X event; what the musician asked for is appended to `commands`.
    void handleEvents(std::vector<Command>& commands);

    struct StripText {
        std::int32_t program = 0;
        std::string programName;
        std::uint32_t xruns = 0;
        double sampleRate = 0.0;
        std::uint32_t bufferFrames = 0;
    };
    // Redraws the strip and retitles the window when anything shown changed.
    void update(const StripText& text);

private:
    MainWindow() = default;
    void drawStrip();
    void drawButton(int x, bool pointsLeft);

    Display* display_ = nullptr;
    Window window_ = 0;
    Window panel_ = 0;
    GC gc_ = nullptr;
    Atom deleteWindow_ = 0;
    Atom netWmName_ = 0;
    Atom utf8String_ = 0;
    int width_ = 0;
    unsigned long background_ = 0, button_ = 0, text_ = 0, dimText_ = 0;
    StripText shown_;
    bool drawnOnce_ = false;
};

} // namespace talvo::standalone
