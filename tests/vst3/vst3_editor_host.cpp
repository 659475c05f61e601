// The Windows editor test's host for talvo.vst3 (tests/windows/editor_input_test.sh runs it, as
// it runs editor_host.exe for talvo.dll, and reads the same lines; both share
// tests/support/win32_editor_host.h). It attaches the plug-in's view to a window of its own; the
// view's idle runs on the plug-in's own timer, which this host's message loop dispatches. The
// host's timer processes a block on this thread and prints the component handler's edits as the
// lines a VST 2 host's edit calls would be.
//
//     vst3_editor_host <talvo.vst3 binary> <seconds> <background.bmp> <stop file> <parameter>...
//
// Lines it prints (flushed at once):
//     open <screen x> <screen y> <width> <height>
//     background <matching> of <sampled>
//     begin <index> / end <index> / automate <index> <value>   (begin, perform and end edit)
//     parameter <index> <value>            (the controller's value, at the start and after each
//     change) done
#include "host/vst3_host.h"
#include "tests/support/win32_editor_host.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using test_support::say;
using Edit = host::ComponentHandler::Edit;

struct Session {
    host::Vst3Instance* instance = nullptr;
    test_support::EditorHostArguments arguments;
    std::vector<double> lastValues;
    std::size_t editsReported = 0;
    std::vector<float> left = std::vector<float>(256), right = std::vector<float>(256);
};

Session session;

void reportChanges() {
    const std::vector<Edit>& edits = session.instance->handler().edits;
    for (; session.editsReported < edits.size(); ++session.editsReported) {
        const Edit& edit = edits[session.editsReported];
        if (edit.kind == Edit::begin)
            say("begin %d\n", int(edit.id));
        else if (edit.kind == Edit::end)
            say("end %d\n", int(edit.id));
        else
            say("automate %d %.6f\n", int(edit.id), edit.value);
    }
    const std::vector<int>& watched = session.arguments.watched;
    for (std::size_t i = 0; i < watched.size(); ++i) {
        const double value =
            session.instance->controller()->getParamNormalized(vst3::ParamID(watched[i]));
        if (value != session.lastValues[i]) {
            session.lastValues[i] = value;
            say("parameter %d %.6f\n", watched[i], value);
        }
    }
}

void processBlock() {
    session.instance->process(session.left.data(), session.right.data(), 256, nullptr, nullptr);
    reportChanges();
}

int fail(const char* message) {
    std::fprintf(stderr, "vst3_editor_host: %s\n", message);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (!test_support::readEditorHostArguments(argc, argv, "vst3_editor_host", session.arguments))
        return 2;
    session.lastValues.assign(session.arguments.watched.size(), std::nan(""));

    std::string error;
    auto library = host::Vst3Library::open(session.arguments.pluginPath, error);
    if (!library)
        return fail(error.c_str());
    auto instance = host::Vst3Instance::create(*library, error);
    if (!instance)
        return fail(error.c_str());
    session.instance = instance.get();
    if (!instance->start(44100.0, 256))
        return fail("the plug-in does not start");
    vst3::IPlugView* view = instance->controller()->createView(vst3::kEditorViewType);
    vst3::ViewRect size{};
    if (!view || view->isPlatformTypeSupported(vst3::kPlatformTypeHWND) != vst3::kResultTrue ||
        view->getSize(&size) != vst3::kResultOk)
        return fail("the plug-in has no Win32 view");
    const int width = size.right - size.left, height = size.bottom - size.top;

    HWND window = test_support::createEditorHostWindow(L"TalvoVst3TestHost",
                                                       L"VST 3 editor test host", width, height);
    if (!window)
        return fail("cannot create a window");
    if (view->attached(window, vst3::kPlatformTypeHWND) != vst3::kResultOk)
        return fail("the view did not open");
    test_support::sayOpen(window, width, height);
    reportChanges();

    test_support::runEditorHost(window, session.arguments, &processBlock);
    // The window is gone: the view goes first, as hosts do it.
    view->removed();
    view->release();
    reportChanges();
    session.instance = nullptr;
    instance.reset();
    say("done\n");
    return 0;
}
