// A value that one thread stores and another loads, such as a setting that setParameter writes
// on the host's user-interface or automation thread while the render pass reads it: an atomic
// with relaxed order, which gives the value a defined form (a load sees one of the values
// stored, never a torn or stale-forever one) and costs nothing where the audio path reads it
// (on x86 and ARM a plain load or store of the same size). It orders nothing else: a value that
// must be seen together with another is published with release and acquire where it is used.
#pragma once

#include <atomic>

namespace talvo {

template <class T> class Relaxed {
public:
    static_assert(std::atomic<T>::is_always_lock_free, "a plain load or store of T");

    constexpr Relaxed(T value = T()) noexcept : value_(value) {}
    Relaxed(const Relaxed& other) noexcept : value_(other.load()) {}
    Relaxed& operator=(const Relaxed& other) noexcept {
        store(other.load());
        return *this;
    }
    Relaxed& operator=(T value) noexcept {
        store(value);
        return *this;
    }
    operator T() const noexcept { return load(); }

    T load() const noexcept { return value_.load(std::memory_order_relaxed); }
    void store(T value) noexcept { value_.store(value, std::memory_order_relaxed); }

private:
    std::atomic<T> value_;
};

} // namespace talvo
