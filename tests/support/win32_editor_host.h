// What the Windows editor tests' hosts share whatever the format (tests/windows/editor_host.cpp
// for talvo.dll, tests/clap/clap_editor_host.cpp for talvo.clap): their command line, the lines
// they print, a host window of the editor's size driven by a timer, and the check of the editor's
// pixels on the screen against the panel's background bitmap, which shows that the plug-in found
// its bitmap resources. tests/windows/editor_input_test.sh reads the lines:
//     open <screen x> <screen y> <width> <height>
//     background <matching> of <sampled>
// and each host adds its own (edits, values, "done").
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test_support {

//     <host> <plug-in file> <seconds> <background.bmp> <stop file> <parameter>...
struct EditorHostArguments {
    std::string pluginPath;
    int seconds = 0;                       // the longest the editor stays open
    std::vector<unsigned char> background; // the bitmap file
    std::string stopFile;                  // the host closes the editor once this file exists
    std::vector<int> watched;              // parameters whose values the host reports
};

// False, with the usage printed, when the command line is too short.
inline bool readEditorHostArguments(int argc, char** argv, const char* program,
                                    EditorHostArguments& arguments) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s <plug-in file> <seconds> <background.bmp> <stop file> "
                     "<parameter>...\n",
                     program);
        return false;
    }
    arguments.pluginPath = argv[1];
    arguments.seconds = std::atoi(argv[2]);
    std::ifstream file(argv[3], std::ios::binary);
    arguments.background.assign(std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>());
    arguments.stopFile = argv[4];
    for (int i = 5; i < argc; ++i)
        arguments.watched.push_back(std::atoi(argv[i]));
    return true;
}

// A line on stdout, flushed at once for the script that reads it while the host runs.
inline void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void say(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

// Pixel (x, y from the top) of a 24-bit bottom-up bitmap file as 0x00RRGGBB; -1 if out of range.
inline long filePixel(const std::vector<unsigned char>& file, int x, int y) {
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

// Samples a grid of the editor's window (the host window's child) on the screen. Views cover
// part of the panel, and their bitmaps hold the panel's pixels around their drawing, so most
// samples match when the bitmaps were found and hardly any when the editor could draw nothing.
// A window wider than the 640 pixels of the bitmap holds the panel at a scale: each sample is
// then the screen pixel under the scaled centre of the bitmap's pixel, and matches within 32 per
// channel (the scaled art is drawn from a 2x set of its own, not enlarged from this bitmap).
inline void checkBackground(HWND hostWindow, const std::vector<unsigned char>& background) {
    HWND editor = GetWindow(hostWindow, GW_CHILD);
    HDC screen = GetDC(nullptr);
    RECT client{};
    if (!editor || !screen || !GetClientRect(editor, &client)) {
        say("background 0 of 0 (no editor window)\n");
        return;
    }
    const double scale = client.right > 640 ? double(client.right) / 640.0 : 1.0;
    const int tolerance = scale > 1.0 ? 32 : 0;
    POINT origin{0, 0};
    ClientToScreen(editor, &origin);
    int sampled = 0, matching = 0;
    for (int y = 3; y < 580; y += 23) {
        for (int x = 5; x < 640; x += 19) {
            const long expected = filePixel(background, x, y);
            if (expected < 0)
                continue;
            const int sx = scale > 1.0 ? int((x + 0.5) * scale) : x;
            const int sy = scale > 1.0 ? int((y + 0.5) * scale) : y;
            const COLORREF seen = GetPixel(screen, origin.x + sx, origin.y + sy);
            ++sampled;
            matching += std::abs(int(GetRValue(seen)) - int(expected >> 16 & 255)) <= tolerance &&
                        std::abs(int(GetGValue(seen)) - int(expected >> 8 & 255)) <= tolerance &&
                        std::abs(int(GetBValue(seen)) - int(expected & 255)) <= tolerance;
        }
    }
    ReleaseDC(nullptr, screen);
    say("background %d of %d\n", matching, sampled);
}

namespace detail {

struct EditorHostLoop {
    void (*tick)() = nullptr;
    const EditorHostArguments* arguments = nullptr;
    DWORD endTicks = 0;
    int ticks = 0;
};
inline EditorHostLoop editorHostLoop;

inline LRESULT CALLBACK editorHostWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    EditorHostLoop& loop = editorHostLoop;
    switch (message) {
    case WM_TIMER:
        if (loop.tick) {
            loop.tick();
            // After some ticks the editor has drawn itself.
            if (++loop.ticks == 25)
                checkBackground(window, loop.arguments->background);
        }
        if (GetTickCount() >= loop.endTicks ||
            GetFileAttributesA(loop.arguments->stopFile.c_str()) != INVALID_FILE_ATTRIBUTES)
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

} // namespace detail

// A shown top-level window whose client area is width x height, for the editor to sit in;
// nullptr when it cannot be made.
inline HWND createEditorHostWindow(const wchar_t* className, const wchar_t* title, int width,
                                   int height) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &detail::editorHostWindow;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    RECT outer{0, 0, LONG(width), LONG(height)};
    AdjustWindowRect(&outer, style, FALSE);
    HWND window =
        CreateWindowExW(0, className, title, style, 0, 0, outer.right - outer.left,
                        outer.bottom - outer.top, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window) {
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
    }
    return window;
}

// The "open" line: where the editor's area is on the screen, and its size.
inline void sayOpen(HWND hostWindow, int width, int height) {
    POINT origin{0, 0};
    ClientToScreen(hostWindow, &origin);
    say("open %ld %ld %d %d\n", long(origin.x), long(origin.y), width, height);
}

// The host's message loop until its window is gone: every 20 ms `tick` (the host's own work:
// idle or a block, and its report), the background check once the editor has drawn, and the
// window closed after the given seconds or once the stop file exists.
inline void runEditorHost(HWND hostWindow, const EditorHostArguments& arguments, void (*tick)()) {
    detail::EditorHostLoop& loop = detail::editorHostLoop;
    loop.tick = tick;
    loop.arguments = &arguments;
    loop.endTicks = GetTickCount() + DWORD(arguments.seconds) * 1000u;
    loop.ticks = 0;
    SetTimer(hostWindow, 1, 20, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    loop.tick = nullptr;
}

} // namespace test_support
