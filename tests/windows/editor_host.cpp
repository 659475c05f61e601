// A small Windows host for the editor test: opens a plug-in's editor in a window of its own,
// gives it idle time from a timer, and prints what a person at the screen would learn from the
// host: where the editor is, every edit bracket and automation the plug-in sends, and parameter
// values as they change (tests/support/win32_editor_host.h has the window, the command line and
// the background check).
//
//     editor_host <plug-in DLL> <seconds> <background.bmp> <stop file> <parameter>...
//
// It closes the editor and ends when the stop file appears, or after the given seconds.
//
// Lines it prints (flushed at once, for a script that reads them while it runs):
//     open <screen x> <screen y> <width> <height>
//     background <matching> of <sampled>
//     begin <index> / end <index> / automate <index> <value>
//     parameter <index> <value>            (at the start and after each change)
//     done
#include "tests/support/win32_editor_host.h"
#include "tests/windows/vst2_editor_plugin.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using test_support::say;

struct Session {
    host::Plugin* plugin = nullptr;
    test_support::EditorHostArguments arguments;
    std::vector<float> lastValues;
    std::size_t callsSeen = 0;
};

Session session;

void reportChanges() {
    const auto& calls = session.plugin->calls();
    for (; session.callsSeen < calls.size(); ++session.callsSeen) {
        const host::HostCall& call = calls[session.callsSeen];
        if (call.opcode == vst2::audioMasterBeginEdit)
            say("begin %d\n", int(call.index));
        else if (call.opcode == vst2::audioMasterEndEdit)
            say("end %d\n", int(call.index));
        else if (call.opcode == vst2::audioMasterAutomate)
            say("automate %d %.6f\n", int(call.index), double(call.opt));
    }
    const std::vector<int>& watched = session.arguments.watched;
    for (std::size_t i = 0; i < watched.size(); ++i) {
        const float value = session.plugin->getParameter(watched[i]);
        if (value != session.lastValues[i]) {
            session.lastValues[i] = value;
            say("parameter %d %.6f\n", watched[i], double(value));
        }
    }
}

void idle() {
    session.plugin->dispatch(vst2::effEditIdle);
    reportChanges();
}

int fail(const std::string& message) {
    std::fprintf(stderr, "editor_host: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (!test_support::readEditorHostArguments(argc, argv, "editor_host", session.arguments))
        return 2;
    session.lastValues.assign(session.arguments.watched.size(), -1.0f);

    std::string error;
    windows_test::EditorPlugin loaded;
    if (!windows_test::loadEditorPlugin(session.arguments.pluginPath, loaded, error))
        return fail(error);
    host::Plugin* plugin = loaded.plugin.get();
    session.plugin = plugin;
    const int width = loaded.width, height = loaded.height;

    HWND window = test_support::createEditorHostWindow(L"TalvoEditorTestHost", L"Editor test host",
                                                       width, height);
    if (!window)
        return fail("cannot create a window");

    plugin->dispatch(vst2::effSetEditKnobMode, 0, 2); // linear: drag up to turn a knob up
    if (!plugin->dispatch(vst2::effEditOpen, 0, 0, window))
        return fail("the editor did not open");
    test_support::sayOpen(window, width, height);
    reportChanges();

    test_support::runEditorHost(window, session.arguments, &idle);
    // The window is gone: close the editor first, as hosts do.
    plugin->dispatch(vst2::effEditClose);
    reportChanges();
    session.plugin = nullptr;
    plugin->close();
    say("done\n");
    return 0;
}
