// The Windows editor test's host for talvo.clap (tests/windows/editor_input_test.sh runs it, as
// it runs editor_host.exe for talvo.dll, and reads the same lines; both share
// tests/support/win32_editor_host.h). It embeds the editor in a window of its own; the editor's
// idle runs on the plug-in's own timer, which this host's message loop dispatches. The host's
// timer processes a block on this thread and prints what the plug-in sent out: gestures and
// values become the lines a VST 2 host's edit calls would be.
//
//     clap_editor_host <talvo.clap> <seconds> <background.bmp> <stop file> <parameter>...
//
// Lines it prints (flushed at once):
//     open <screen x> <screen y> <width> <height>
//     background <matching> of <sampled>
//     begin <index> / end <index> / automate <index> <value>   (the output events)
//     parameter <index> <value>            (the host's value, at the start and after each change)
//     done
#include "host/clap_host.h"
#include "tests/support/win32_editor_host.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using test_support::say;

struct Session {
    host::ClapInstance* instance = nullptr;
    test_support::EditorHostArguments arguments;
    std::vector<double> lastValues;
    host::ClapEvents none;
    host::ClapOutputEvents out;
    std::vector<float> left = std::vector<float>(256), right = std::vector<float>(256);
};

Session session;

void reportChanges() {
    for (const auto& event : session.out.events()) {
        if (event.header.type == clap::kEventParamGestureBegin)
            say("begin %d\n", int(event.param));
        else if (event.header.type == clap::kEventParamGestureEnd)
            say("end %d\n", int(event.param));
        else if (event.header.type == clap::kEventParamValue)
            say("automate %d %.6f\n", int(event.param), event.value);
    }
    session.out.clear();
    const std::vector<int>& watched = session.arguments.watched;
    for (std::size_t i = 0; i < watched.size(); ++i) {
        const double value = session.instance->value(clap::Id(watched[i]));
        if (value != session.lastValues[i]) {
            session.lastValues[i] = value;
            say("parameter %d %.6f\n", watched[i], value);
        }
    }
}

void processBlock() {
    session.instance->process(session.left.data(), session.right.data(), 256, session.none,
                              session.out);
    reportChanges();
}

int fail(const char* message) {
    std::fprintf(stderr, "clap_editor_host: %s\n", message);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (!test_support::readEditorHostArguments(argc, argv, "clap_editor_host", session.arguments))
        return 2;
    session.lastValues.assign(session.arguments.watched.size(), std::nan(""));

    std::string error;
    auto library = host::ClapLibrary::open(session.arguments.pluginPath, error);
    if (!library)
        return fail(error.c_str());
    auto instance = host::ClapInstance::create(*library, "com.quillfen.talvo", error);
    if (!instance)
        return fail(error.c_str());
    session.instance = instance.get();
    if (!instance->activate(44100.0, 1, 256) || !instance->startProcessing())
        return fail("the plug-in does not start");
    const clap::PluginGui* gui = instance->gui();
    std::uint32_t width = 0, height = 0;
    if (!gui || !gui->is_api_supported(instance->plugin(), clap::kWindowApiWin32, false) ||
        !gui->create(instance->plugin(), clap::kWindowApiWin32, false) ||
        !gui->get_size(instance->plugin(), &width, &height))
        return fail("the plug-in has no Win32 editor");

    HWND window = test_support::createEditorHostWindow(
        L"TalvoClapTestHost", L"CLAP editor test host", int(width), int(height));
    if (!window)
        return fail("cannot create a window");

    clap::Window parent{};
    parent.api = clap::kWindowApiWin32;
    parent.win32 = window;
    if (!gui->set_parent(instance->plugin(), &parent) || !gui->show(instance->plugin()))
        return fail("the editor did not open");
    test_support::sayOpen(window, int(width), int(height));
    reportChanges();

    test_support::runEditorHost(window, session.arguments, &processBlock);
    // The window is gone: the editor goes first, as hosts do it.
    gui->destroy(instance->plugin());
    reportChanges();
    session.instance = nullptr;
    instance.reset();
    say("done\n");
    return 0;
}
