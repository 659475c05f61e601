// Editor edits on their way from the UI thread to the host: the editor pushes them as they
// happen, and process() (or flush()) hands them to the host as output events. One producer and
// one consumer, no lock and no allocation; a full queue refuses the edit.
#pragma once

#include <atomic>
#include <cstdint>

namespace talvo::clap_adapter {

struct Edit {
    enum Kind : std::uint8_t { begin, change, end };
    Kind kind;
    std::uint32_t parameter;
    double value; // the host's value (for changes)
};

class EditQueue {
public:
    // Long enough for every step of a knob drag that lasts a few seconds while the host neither
    // processes nor flushes.
    static constexpr std::uint32_t kCapacity = 1024;

    // The producer (the UI thread).
    bool push(const Edit& edit) {
        const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
        const std::uint32_t head = head_.load(std::memory_order_acquire);
        if (tail - head == kCapacity)
            return false;
        edits_[tail % kCapacity] = edit;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // The consumer (the audio thread, or the main thread while the plug-in is inactive): the
    // oldest edit, left in place until pop().
    const Edit* front() const { return peek(0); }
    // The edit `offset` places behind the oldest, or null.
    const Edit* peek(std::uint32_t offset) const {
        const std::uint32_t head = head_.load(std::memory_order_relaxed);
        if (tail_.load(std::memory_order_acquire) - head <= offset)
            return nullptr;
        return &edits_[(head + offset) % kCapacity];
    }
    void pop() {
        head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

private:
    static_assert((kCapacity & (kCapacity - 1)) == 0, "indices wrap at a power of two");
    Edit edits_[kCapacity] = {};
    // Counts of edits pushed and popped; they wrap around together.
    std::atomic<std::uint32_t> head_{0};
    std::atomic<std::uint32_t> tail_{0};
};

} // namespace talvo::clap_adapter
