// A small Windows host for the editor test: opens a plug-in's editor in a window of its own,
// gives it idle time from a timer, and prints what a person at the screen would learn from the
// host: where the editor is, every edit bracket and automation the plug-in sends, and parameter
// values as they change. It also reads the editor's pixels back from the screen and compares
// them with the panel's background bitmap, which shows that the plug-in found its bitmap
// resources.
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
#include "host/host.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Session {
    host::Plugin* plugin = nullptr;
    HWND window = nullptr;
    std::vector<int> watched;
    std::vector<float> lastValues;
    std::size_t callsSeen = 0;
    DWORD endTicks = 0;
    std::string stopFile;
    int idles = 0;
    std::vector<unsigned char> background; // the bitmap file
    bool backgroundChecked = false;
};

Session session;

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

// Pixel (x, y from the top) of a 24-bit bottom-up bitmap file as 0x00RRGGBB; -1 if out of range.
long filePixel(const std::vector<unsigned char>& file, int x, int y) {
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M')
        return -1;
    auto le32 = [&](std::size_t at) {
        return long(file[at]) | long(file[at + 1]) << 8 | long(file[at + 2]) << 16 |
               long(file[at + 3]) << 24;
    };
    const long offset = le32(10), width = le32(18), height = le32(22);
    const int bits = file[28] | file[29] << 8;
    if (bits != 24 || x < 0 || y < 0 || x >= width || y >= height)
        return -1;
    const long stride = (width * 3 + 3) / 4 * 4;
    const std::size_t at = std::size_t(offset + (height - 1 - y) * stride + x * 3);
    if (at + 3 > file.size())
        return -1;
    return long(file[at + 2]) << 16 | long(file[at + 1]) << 8 | long(file[at]);
}

// Samples a grid of the editor's window on the screen. Views cover part of the panel, and their
// bitmaps hold the panel's pixels around their drawing, so most samples match when the bitmaps
// were found and hardly any when the editor could draw nothing.
void checkBackground() {
    HWND editor = GetWindow(session.window, GW_CHILD);
    HDC screen = GetDC(nullptr);
    if (!editor || !screen) {
        say("background 0 of 0 (no editor window)\n");
        return;
    }
    POINT origin{0, 0};
    ClientToScreen(editor, &origin);
    int sampled = 0, matching = 0;
    for (int y = 3; y < 580; y += 23) {
        for (int x = 5; x < 640; x += 19) {
            const long expected = filePixel(session.background, x, y);
            if (expected < 0)
                continue;
            const COLORREF seen = GetPixel(screen, origin.x + x, origin.y + y);
            const long rgb =
                long(GetRValue(seen)) << 16 | long(GetGValue(seen)) << 8 | long(GetBValue(seen));
            ++sampled;
            matching += rgb == expected;
        }
    }
    ReleaseDC(nullptr, screen);
    say("background %d of %d\n", matching, sampled);
}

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
    for (std::size_t i = 0; i < session.watched.size(); ++i) {
        const float value = session.plugin->getParameter(session.watched[i]);
        if (value != session.lastValues[i]) {
            session.lastValues[i] = value;
            say("parameter %d %.6f\n", session.watched[i], double(value));
        }
    }
}

LRESULT CALLBACK hostWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (session.plugin) {
            session.plugin->dispatch(vst2::effEditIdle);
            reportChanges();
            // After some idles the editor has drawn itself.
            if (++session.idles == 25 && !session.backgroundChecked) {
                session.backgroundChecked = true;
                checkBackground();
            }
        }
        if (GetTickCount() >= session.endTicks ||
            GetFileAttributesA(session.stopFile.c_str()) != INVALID_FILE_ATTRIBUTES)
            DestroyWindow(window);
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: editor_host <plug-in DLL> <seconds> <background.bmp> "
                             "<stop file> <parameter>...\n");
        return 2;
    }
    const int seconds = std::atoi(argv[2]);
    {
        std::ifstream file(argv[3], std::ios::binary);
        session.background.assign(std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>());
    }
    session.stopFile = argv[4];
    for (int i = 5; i < argc; ++i)
        session.watched.push_back(std::atoi(argv[i]));
    session.lastValues.assign(session.watched.size(), -1.0f);

    std::string error;
    auto library = host::Library::open(argv[1], error);
    if (!library) {
        std::fprintf(stderr, "editor_host: %s\n", error.c_str());
        return 1;
    }
    auto plugin = host::Plugin::create(*library, host::HostConfig{}, error);
    if (!plugin) {
        std::fprintf(stderr, "editor_host: %s\n", error.c_str());
        return 1;
    }
    session.plugin = plugin.get();
    plugin->start(44100.0f, 512);
    vst2::ERect* rect = nullptr;
    if (!(plugin->effect()->flags & vst2::effFlagsHasEditor) ||
        !plugin->dispatch(vst2::effEditGetRect, 0, 0, &rect) || !rect) {
        std::fprintf(stderr, "editor_host: the plug-in has no editor\n");
        return 1;
    }
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &hostWindow;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"TalvoEditorTestHost";
    RegisterClassExW(&windowClass);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    RECT outer{0, 0, width, height};
    AdjustWindowRect(&outer, style, FALSE);
    session.window = CreateWindowExW(0, windowClass.lpszClassName, L"Editor test host", style, 0, 0,
                                     outer.right - outer.left, outer.bottom - outer.top, nullptr,
                                     nullptr, windowClass.hInstance, nullptr);
    if (!session.window) {
        std::fprintf(stderr, "editor_host: cannot create a window\n");
        return 1;
    }
    ShowWindow(session.window, SW_SHOWNORMAL);
    UpdateWindow(session.window);

    plugin->dispatch(vst2::effSetEditKnobMode, 0, 2); // linear: drag up to turn a knob up
    if (!plugin->dispatch(vst2::effEditOpen, 0, 0, session.window)) {
        std::fprintf(stderr, "editor_host: the editor did not open\n");
        return 1;
    }
    POINT origin{0, 0};
    ClientToScreen(session.window, &origin);
    say("open %ld %ld %d %d\n", long(origin.x), long(origin.y), width, height);
    reportChanges();

    session.endTicks = GetTickCount() + DWORD(seconds) * 1000u;
    SetTimer(session.window, 1, 20, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The window is gone: close the editor first, as hosts do.
    plugin->dispatch(vst2::effEditClose);
    reportChanges();
    session.plugin = nullptr;
    plugin->close();
    say("done\n");
    return 0;
}
