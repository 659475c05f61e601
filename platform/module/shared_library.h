// A shared library opened at run time by its path, and the functions it exports: dlopen on
// POSIX systems, LoadLibraryW on Windows. Paths are UTF-8.
#pragma once

#include <cstddef>

namespace talvo {

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary() { close(); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    // Takes `other`'s library over, closing its own; `other` is left with none.
    SharedLibrary& operator=(SharedLibrary&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = other.handle_;
            other.handle_ = nullptr;
        }
        return *this;
    }

    // False, with nothing open, when the file is missing or does not load.
    bool open(const char* path);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    // The address of the exported `name`, or null.
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;
};

// Into `folder` (UTF-8, zero-terminated): the folder where Windows keeps the files programs share,
// "Common Files" of this process's word size (for a 32-bit process on 64-bit Windows the x86 one).
// False, with `folder` empty, where there is none (any other system) or it does not fit.
bool commonFilesFolder(char* folder, std::size_t capacity);

// Into `value` (UTF-8, zero-terminated): the process's environment variable `name` as it is now
// (on Windows the process's own, not a copy a C runtime took when it started). False, with
// `value` empty, when it is not set or does not fit.
bool environmentText(const char* name, char* value, std::size_t capacity);

} // namespace talvo
