/*
 * Keeps the held keys in press order as a linked list, so that pressing a key, or releasing it
 * from any position, takes constant time.
 */
#include "shell/note_stack.h"

namespace talvo {

void NoteStack::clear() {
    top_ = 0;
    lastTop_ = 0;
    // Anything but -1 makes push reject note 0.
    below_[0] = 0;
    above_[0] = 0;
    for (int n = 1; n < kNotes; ++n) {
        below_[n] = -1;
        above_[n] = -1;
    }
}

void NoteStack::push(int note) {
    if (!valid(note) || below_[note] != -1)
        return;
    above_[top_] = static_cast<std::int8_t>(note);
    below_[note] = top_;
    top_ = static_cast<std::int8_t>(note);
}

void NoteStack::remove(int note) {
    if (!valid(note))
        return;
    if (note == top_) {
        lastTop_ = static_cast<std::int8_t>(note);
        if (note != 0) {
            top_ = below_[note];
            below_[note] = -1;
        }
    } else if (note != 0 && below_[note] != -1) {
        // With 40, 45 and 52 held, releasing 45 links 52 directly to 40 and leaves top_ alone.
        const std::int8_t beneath = below_[note];
        const std::int8_t over = above_[note];
        below_[note] = -1;
        above_[note] = -1;
        below_[over] = beneath;
        above_[beneath] = over;
    }
}

} // namespace talvo
