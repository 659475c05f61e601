/*
 * Carries program choices and short MIDI messages from other threads to the audio thread, which
 * hands them to the plug-in. queueMidi() copies a message into a ring and then publishes it by
 * raising queued_; beginPeriod() plays what lies between taken_ and queued_, then frees those
 * slots by raising taken_. A requested program waits in programRequest_, where -1 means none.
 * render() publishes the program the plug-in ended up with, so it has to follow beginPeriod() and
 * the period's addMidi() calls.
 */
#include "formats/standalone/live_plugin.h"

#include <cstring>

namespace talvo::standalone {

namespace {

constexpr std::uint8_t kProgramChangeStatus = 0xC0;

} // namespace

LivePlugin::LivePlugin(adapter::EmbeddedPlugin& plugin) : plugin_(plugin) {
    currentProgram_.store(plugin.program());
}

bool LivePlugin::queueMidi(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0 || size > sizeof(QueuedMidi::bytes))
        return false;
    const std::uint32_t queued = queued_.load(std::memory_order_relaxed);
    // Unsigned subtraction gives the fill even after the counters wrap: queued 2 and taken
    // 4294967294 make 4.
    if (queued - taken_.load(std::memory_order_acquire) >= kQueueCapacity)
        return false;
    QueuedMidi& slot = queue_[queued % kQueueCapacity];
    std::memcpy(slot.bytes, bytes, size);
    slot.size = std::uint8_t(size);
    queued_.store(queued + 1, std::memory_order_release);
    return true;
}

void LivePlugin::beginPeriod() {
    const std::int32_t wanted = programRequest_.exchange(-1, std::memory_order_acq_rel);
    if (wanted >= 0)
        plugin_.addProgramChange(0, wanted);
    std::uint32_t taken = taken_.load(std::memory_order_relaxed);
    const std::uint32_t queued = queued_.load(std::memory_order_acquire);
    for (; taken != queued; ++taken) {
        const QueuedMidi& message = queue_[taken % kQueueCapacity];
        addMidi(0, message.bytes, message.size);
    }
    taken_.store(taken, std::memory_order_release);
}

void LivePlugin::addMidi(std::int32_t frame, const std::uint8_t* bytes, std::size_t size) {
    if (size == 0)
        return;
    if ((bytes[0] & 0xF0) == kProgramChangeStatus) {
        if (size >= 2)
            plugin_.addProgramChange(frame, bytes[1] & 0x7F);
        // A program change without its data byte ends here too.
        return;
    }
    plugin_.addMidi(frame, bytes, size);
}

void LivePlugin::render(float* left, float* right, std::int32_t frames) {
    plugin_.render(left, right, frames);
    currentProgram_.store(plugin_.program(), std::memory_order_release);
}

void LivePlugin::takeRequestsWithoutAudio() {
    const std::int32_t wanted = programRequest_.exchange(-1, std::memory_order_acq_rel);
    if (wanted >= 0 && wanted < plugin_.programCount())
        plugin_.setProgram(wanted);
    taken_.store(queued_.load(std::memory_order_acquire), std::memory_order_release);
    currentProgram_.store(plugin_.program(), std::memory_order_release);
}

} // namespace talvo::standalone
