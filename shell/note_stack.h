// The held keys of a monophonic voice, with last-note priority.
//
// A doubly linked list threaded through two 128-entry arrays. Note 0 is the permanent bottom:
// when `top` is 0 no key is held, so note 0 itself can never be held.
#pragma once

#include <cstdint>

namespace talvo {

class NoteStack {
public:
    static constexpr int kNotes = 128;

    NoteStack() { clear(); }

    // Holds `note` on top unless it is held already (then it keeps its place).
    void push(int note);
    // Releases `note`; releasing `top` hands the voice to the key pressed before it.
    void remove(int note);
    // Releases every key.
    void clear();

    // The sounding key; 0 = no key held.
    int top() const { return top_; }
    // The key most recently released while it was `top`.
    int lastTop() const { return lastTop_; }
    bool held(int note) const { return valid(note) && note != 0 && below_[note] != -1; }

private:
    static bool valid(int note) { return note >= 0 && note < kNotes; }

    std::int8_t top_ = 0;
    std::int8_t lastTop_ = 0;
    // below_[n]: the key held just before n was pressed, -1 when n is not held.
    std::int8_t below_[kNotes] = {};
    // above_[n]: the key pressed just after n; meaningful only for held keys other than top_.
    std::int8_t above_[kNotes] = {};
};

} // namespace talvo
