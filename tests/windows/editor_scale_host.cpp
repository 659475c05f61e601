// A small Windows host for the editor's scale under Wine (tests/windows/editor_scale_test.sh runs
// it): opens talvo.dll's editor at the size effEditGetRect answers, resizes its window to whatever
// the editor asks for through audioMasterSizeWindow (and answers yes), sends the editor's window
// the DPI change a script writes into a file, and prints what it saw.
//
//     editor_scale_host <talvo.dll> <seconds> <background.bmp> <stop file> <dpi file> <x> <y>
//                       [unaware | host-scale=PERCENT]
//
// "unaware": the host's window is made under a DPI-unaware thread (as a host that bridges old
// plug-ins does), while the thread that opens the editor is per-monitor aware. "host-scale":
// before the size query the host sets the editor's scale with the vendor-specific message that
// the CLAP and VST 3 front ends pass their host's scale with.
//
// Lines it prints (flushed at once):
//     system dpi <dpi>                     (the screen's, as this per-monitor-aware host sees it)
//     size before-open <width> <height>    (effEditGetRect, then after open, then after a resize)
//     open <screen x> <screen y> <width> <height>
//     size open <width> <height>
//     background <matching> of <sampled>   (once drawn, and again after each resize)
//     sizeWindow <width> <height>          (each audioMasterSizeWindow)
//     size resized <width> <height>
//     pixel <x> <y> <RRGGBB>               (the panel point's colour at the panel's scale, when
//                                           it changes)
//     dpi <dpi>                            (each WM_DPICHANGED sent to the editor's window)
//     settled                              (some idles after the last)
//     done
#include "platform/vst2/editor_scale_message.h"
#include "tests/support/win32_editor_host.h"
#include "tests/windows/vst2_editor_plugin.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using test_support::say;

// Idles from a resize or a DPI message to the next report: the editor has drawn by then.
constexpr int kIdlesToSettle = 15;

struct Session {
    host::Plugin* plugin = nullptr;
    HWND window = nullptr;
    std::string dpiFile;
    int pixelX = 0, pixelY = 0;
    COLORREF lastPixel = CLR_INVALID;
    std::size_t callsSeen = 0;
    int backgroundIn = 0; // idles until the next background check; 0: none due
    int settledIn = 0;    // idles until "settled"; 0: none due
    test_support::EditorHostArguments arguments;
};

Session session;

// effEditGetRect's answer, printed; 0 x 0 when there is none.
SIZE sayEditorSize(const char* when) {
    vst2::ERect* rect = nullptr;
    if (!session.plugin->dispatch(vst2::effEditGetRect, 0, 0, &rect) || !rect) {
        say("size %s none\n", when);
        return SIZE{0, 0};
    }
    const SIZE size{rect->right - rect->left, rect->bottom - rect->top};
    say("size %s %ld %ld\n", when, size.cx, size.cy);
    return size;
}

HWND editorWindow() {
    return GetWindow(session.window, GW_CHILD);
}

// The host window's client area at the new size, its frame as it is.
void resizeClientArea(int width, int height) {
    RECT outer, inner;
    GetWindowRect(session.window, &outer);
    GetClientRect(session.window, &inner);
    SetWindowPos(session.window, nullptr, 0, 0,
                 width + (outer.right - outer.left) - (inner.right - inner.left),
                 height + (outer.bottom - outer.top) - (inner.bottom - inner.top),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void takeResizeRequests() {
    const auto& calls = session.plugin->calls();
    for (; session.callsSeen < calls.size(); ++session.callsSeen) {
        const host::HostCall& call = calls[session.callsSeen];
        if (call.opcode != vst2::audioMasterSizeWindow)
            continue;
        say("sizeWindow %d %d\n", int(call.index), int(call.value));
        resizeClientArea(int(call.index), int(call.value));
        sayEditorSize("resized");
        session.backgroundIn = kIdlesToSettle;
    }
}

// The watched panel point on the screen, where the editor's window draws it at its scale.
void reportPixel() {
    HWND editor = editorWindow();
    RECT client;
    if (!editor || !GetClientRect(editor, &client))
        return;
    const double scale = double(client.right) / 640.0;
    POINT at{LONG((session.pixelX + 0.5) * scale), LONG((session.pixelY + 0.5) * scale)};
    ClientToScreen(editor, &at);
    HDC screen = GetDC(nullptr);
    const COLORREF seen = GetPixel(screen, at.x, at.y);
    ReleaseDC(nullptr, screen);
    if (seen == session.lastPixel)
        return;
    session.lastPixel = seen;
    say("pixel %d %d %02X%02X%02X\n", session.pixelX, session.pixelY, unsigned(GetRValue(seen)),
        unsigned(GetGValue(seen)), unsigned(GetBValue(seen)));
}

// The DPIs the script wrote into the file, in turn and before the next idle, as the messages
// Windows sends a window that goes to another monitor (and maybe back).
void takeDpiMessages() {
    std::FILE* file = std::fopen(session.dpiFile.c_str(), "r");
    if (!file)
        return;
    int dpi = 0;
    while (std::fscanf(file, "%d", &dpi) == 1 && dpi > 0) {
        RECT suggested;
        GetWindowRect(session.window, &suggested);
        SendMessageW(editorWindow(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        say("dpi %d\n", dpi);
        session.settledIn = kIdlesToSettle;
    }
    std::fclose(file);
    std::remove(session.dpiFile.c_str());
}

void idle() {
    session.plugin->dispatch(vst2::effEditIdle);
    takeResizeRequests();
    takeDpiMessages();
    reportPixel();
    if (session.backgroundIn && --session.backgroundIn == 0)
        test_support::checkBackground(session.window, session.arguments.background);
    if (session.settledIn && --session.settledIn == 0)
        say("settled\n");
}

int fail(const std::string& message) {
    std::fprintf(stderr, "editor_scale_host: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 8 ||
        !test_support::readEditorHostArguments(5, argv, "editor_scale_host", session.arguments)) {
        std::fprintf(stderr, "usage: editor_scale_host <talvo.dll> <seconds> <background.bmp> "
                             "<stop file> <dpi file> <x> <y> [unaware | host-scale=PERCENT]\n");
        return 2;
    }
    session.dpiFile = argv[5];
    session.pixelX = std::atoi(argv[6]);
    session.pixelY = std::atoi(argv[7]);
    const std::string option = argc > 8 ? argv[8] : "";
    const bool unaware = option == "unaware";
    const std::string hostScale = "host-scale=";
    const int hostPercent = option.compare(0, hostScale.size(), hostScale) == 0
                                ? std::atoi(option.c_str() + hostScale.size())
                                : 0;

    SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    HDC screen = GetDC(nullptr);
    say("system dpi %d\n", GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);

    windows_test::EditorPlugin loaded;
    std::string error;
    if (!windows_test::loadEditorPlugin(session.arguments.pluginPath, loaded, error))
        return fail(error);
    host::Plugin* plugin = session.plugin = loaded.plugin.get();
    if (hostPercent)
        plugin->dispatch(vst2::effVendorSpecific, vst2::kEditorScaleSelector,
                         vst2::kEditorScaleValue, nullptr, float(hostPercent));
    const SIZE size = sayEditorSize("before-open");

    DPI_AWARENESS_CONTEXT own = nullptr;
    if (unaware)
        own = SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_UNAWARE);
    session.window = test_support::createEditorHostWindow(L"TalvoEditorScaleHost",
                                                          L"Editor scale host", size.cx, size.cy);
    if (own)
        SetThreadDpiAwarenessContext(own);
    if (!session.window)
        return fail("cannot create a window");

    if (!plugin->dispatch(vst2::effEditOpen, 0, 0, session.window))
        return fail("the editor did not open");
    test_support::sayOpen(session.window, size.cx, size.cy);
    sayEditorSize("open");
    session.callsSeen = plugin->calls().size();

    // The shared loop checks the background once after 25 ticks; this host's own checks follow
    // each resize.
    test_support::runEditorHost(session.window, session.arguments, &idle);
    plugin->dispatch(vst2::effEditClose);
    session.plugin = nullptr;
    plugin->close();
    say("done\n");
    return 0;
}
