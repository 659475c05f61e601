/*
 * Detects fractional cents and hands tables over by swapping slot numbers, so that writer, middle
 * and reader hold three different slots.
 */
#include "engine/tuning.h"

#include <cmath>

namespace talvo {

bool TuningTable::hasFractions() const {
    for (float cents : pitch)
        if (std::floor(cents) != cents)
            return true;
    return false;
}

void TuningExchange::publish(const TuningTable& table) {
    const std::lock_guard<std::mutex> lock(writing_);
    slots_[back_] = table;
    fractions_[back_] = table.hasFractions();
    // A table the reader never took comes back with kFresh still set; the mask leaves its slot
    // number.
    back_ = middle_.exchange(static_cast<std::uint8_t>(back_ | kFresh), std::memory_order_acq_rel) &
            kSlotMask;
}

const TuningTable& TuningExchange::current() {
    // Relaxed suffices for this peek, since the exchange acquires the slot's contents.
    if (middle_.load(std::memory_order_relaxed) & kFresh)
        front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kSlotMask;
    return slots_[front_];
}

} // namespace talvo
