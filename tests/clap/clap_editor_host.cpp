// The Windows editor test's host for talvo.clap (tests/windows/editor_input_test.sh runs it, as
// it runs editor_host.exe for talvo.dll, and reads the same lines). It embeds the editor in a
// window of its own; the editor's idle runs on the plug-in's own timer, which this host's
// message loop dispatches. The host's timer processes a block on this thread and prints what the
// plug-in sent out: gestures and values become the lines a VST 2 host's edit calls would be.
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

#include <windows.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Session {
    host::ClapInstance* instance = nullptr;
    HWND window = nullptr;
    std::vector<int> watched;
    std::vector<double> lastValues;
    DWORD endTicks = 0;
    std::string stopFile;
    int ticks = 0;
    std::vector<unsigned char> background; // the bitmap file
    bool backgroundChecked = false;
    host::ClapEvents none;
    host::ClapOutputEvents out;
    std::vector<float> left = std::vector<float>(256), right = std::vector<float>(256);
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

// A grid of the editor's window on the screen against the panel's background bitmap: most
// samples match when the plug-in found its bitmap resources.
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
    for (const auto& event : session.out.events()) {
        if (event.header.type == clap::kEventParamGestureBegin)
            say("begin %d\n", int(event.param));
        else if (event.header.type == clap::kEventParamGestureEnd)
            say("end %d\n", int(event.param));
        else if (event.header.type == clap::kEventParamValue)
            say("automate %d %.6f\n", int(event.param), event.value);
    }
    session.out.clear();
    for (std::size_t i = 0; i < session.watched.size(); ++i) {
        const double value = session.instance->value(clap::Id(session.watched[i]));
        if (value != session.lastValues[i]) {
            session.lastValues[i] = value;
            say("parameter %d %.6f\n", session.watched[i], value);
        }
    }
}

LRESULT CALLBACK hostWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (session.instance) {
            session.instance->process(session.left.data(), session.right.data(), 256, session.none,
                                      session.out);
            reportChanges();
            if (++session.ticks == 25 && !session.backgroundChecked) {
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

int fail(const char* message) {
    std::fprintf(stderr, "clap_editor_host: %s\n", message);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: clap_editor_host <talvo.clap> <seconds> <background.bmp> "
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
    session.lastValues.assign(session.watched.size(), std::nan(""));

    std::string error;
    auto library = host::ClapLibrary::open(argv[1], error);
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

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &hostWindow;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"TalvoClapTestHost";
    RegisterClassExW(&windowClass);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    RECT outer{0, 0, LONG(width), LONG(height)};
    AdjustWindowRect(&outer, style, FALSE);
    session.window = CreateWindowExW(0, windowClass.lpszClassName, L"CLAP editor test host", style,
                                     0, 0, outer.right - outer.left, outer.bottom - outer.top,
                                     nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!session.window)
        return fail("cannot create a window");
    ShowWindow(session.window, SW_SHOWNORMAL);
    UpdateWindow(session.window);

    clap::Window parent{};
    parent.api = clap::kWindowApiWin32;
    parent.win32 = session.window;
    if (!gui->set_parent(instance->plugin(), &parent) || !gui->show(instance->plugin()))
        return fail("the editor did not open");
    POINT origin{0, 0};
    ClientToScreen(session.window, &origin);
    say("open %ld %ld %u %u\n", long(origin.x), long(origin.y), unsigned(width), unsigned(height));
    reportChanges();

    session.endTicks = GetTickCount() + DWORD(seconds) * 1000u;
    SetTimer(session.window, 1, 20, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The window is gone: the editor goes first, as hosts do it.
    gui->destroy(instance->plugin());
    reportChanges();
    session.instance = nullptr;
    instance.reset();
    say("done\n");
    return 0;
}
