/*
 * Converts between the UTF-8 of the interface and the UTF-16 of the Windows calls, for loading a
 * library, finding the shared folder and reading an environment variable. The conversions go
 * through fixed stack buffers or straight into the caller's, and text that does not fit makes the
 * call fail instead of being cut.
 */
#include "platform/module/shared_library.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace talvo {

namespace {

// Long enough for any path LoadLibraryW takes without the long-path prefix.
constexpr int kPathCapacity = 1024;

// The known folder of the common program files, {F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}.
constexpr GUID kProgramFilesCommon = {
    0xF7F1ED05, 0x9F6D, 0x47A2, {0xAA, 0xAE, 0x29, 0xD3, 0x17, 0xC6, 0xF0, 0x66}};

using KnownFolderPath = HRESULT(WINAPI*)(const GUID*, DWORD, HANDLE, PWSTR*);
using TaskMemFree = void(WINAPI*)(LPVOID);

// A function of a system DLL, looked up at run time so that the plug-in file imports no DLL more.
template <class Function> Function systemFunction(const wchar_t* dll, const char* name) {
    // A DLL already in the process is used as it is. One loaded here is never freed, so the
    // returned function pointer stays valid.
    HMODULE module = GetModuleHandleW(dll);
    if (!module)
        module = LoadLibraryW(dll);
    if (!module)
        return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

bool SharedLibrary::open(const char* path) {
    close();
    wchar_t wide[kPathCapacity];
    // The length -1 converts the terminator too, so path and terminator must fit 1024 units
    // together. Malformed UTF-8 also gives 0; by then close() has dropped the former library.
    if (!path || !*path ||
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, kPathCapacity) == 0)
        return false;
    handle_ = LoadLibraryW(wide);
    return handle_ != nullptr;
}

void SharedLibrary::close() {
    if (handle_)
        FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

void* SharedLibrary::symbol(const char* name) const {
    return handle_ ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name))
                   : nullptr;
}

bool commonFilesFolder(char* folder, std::size_t capacity) {
    if (!folder || capacity == 0)
        return false;
    folder[0] = 0;
    const auto knownFolderPath =
        systemFunction<KnownFolderPath>(L"shell32.dll", "SHGetKnownFolderPath");
    const auto taskMemFree = systemFunction<TaskMemFree>(L"ole32.dll", "CoTaskMemFree");
    if (!knownFolderPath || !taskMemFree)
        return false;
    PWSTR path = nullptr;
    const bool found = knownFolderPath(&kProgramFilesCommon, 0, nullptr, &path) >= 0 && path;
    const int written = found ? WideCharToMultiByte(CP_UTF8, 0, path, -1, folder,
                                                    static_cast<int>(capacity), nullptr, nullptr)
                              : 0;
    // The shell allocated this string, so it is released here whether or not the conversion
    // worked, and only after it was read. CoTaskMemFree ignores null.
    taskMemFree(path);
    // A conversion that runs out of room may leave part of the path in `folder`.
    if (written == 0)
        folder[0] = 0;
    return written != 0;
}

bool environmentText(const char* name, char* value, std::size_t capacity) {
    if (!value || capacity == 0)
        return false;
    value[0] = 0;
    wchar_t wideName[256];
    wchar_t wide[kPathCapacity];
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wideName, 256) == 0)
        return false;
    const DWORD length = GetEnvironmentVariableW(wideName, wide, kPathCapacity);
    // On success the length leaves out the terminator, so it is 1023 at most. For a longer value
    // the call returns the size it needs, 1024 or more, and `wide` holds nothing usable.
    if (length == 0 || length >= static_cast<DWORD>(kPathCapacity))
        return false;
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, value, static_cast<int>(capacity), nullptr,
                            nullptr) == 0) {
        value[0] = 0;
        return false;
    }
    return true;
}

} // namespace talvo
