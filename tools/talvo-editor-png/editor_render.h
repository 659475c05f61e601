// The editor of a plug-in built into this program, opened headless through the host calls a
// DAW makes, for pictures and tests.
#pragma once

#include "host/host.h"
#include "platform/gui/gui_types.h"

#include <memory>
#include <string>

namespace gui {
class CFrame;
}

namespace talvo {

class SynthEditor;

// One in-process plug-in instance, started as a host starts it (44.1 kHz, 512 frames).
class EditorSession {
public:
    static std::unique_ptr<EditorSession> create(std::string& error);

    host::Plugin& plugin() { return *instance; }
    // effSetProgram; false for a number outside the bank.
    bool selectProgram(int program);
    // effEditOpen with no window (the frame runs headless), then one effEditIdle.
    bool openEditor();
    void idle();
    void closeEditor();
    SynthEditor* editor() const;
    gui::CFrame* frame() const;
    // The frame's surface as a PNG file; false with a message when it cannot be written.
    bool writePng(const std::string& path, std::string& error) const;

private:
    EditorSession() = default;
    std::unique_ptr<host::Library> library;
    std::unique_ptr<host::Plugin> instance;
};

} // namespace talvo
