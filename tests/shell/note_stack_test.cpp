/*
 * Runs NoteStack through pushes, removals and clears and compares the note on top, the last
 * removed top and the set of held notes. A table gives worked sequences, and a separate test fills
 * the stack and empties it again. The stack remembers the order of pressing, so the order of
 * operations in a case decides its result. Note 0 stands for no key: it is what top() returns when
 * nothing is held.
 */
#include "shell/note_stack.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace talvo {
namespace {

struct StackOp {
    char kind; // 'p' push, 'r' remove, 'c' clear
    // Not used by 'c'; the cases put 0 there.
    int note;
};

struct StackCase {
    const char* name;
    std::vector<StackOp> ops;
    int top;
    // The note most recently taken off the top, or 0. Removing a note below the top leaves it
    // alone.
    int lastTop;
    std::vector<int> held;
};

void PrintTo(const StackCase& c, std::ostream* os) {
    *os << c.name;
}

class NoteStackCases : public ::testing::TestWithParam<StackCase> {};

TEST_P(NoteStackCases, EndsInExpectedState) {
    const StackCase& c = GetParam();
    NoteStack stack;
    for (const StackOp& op : c.ops) {
        if (op.kind == 'p')
            stack.push(op.note);
        else if (op.kind == 'r')
            stack.remove(op.note);
        else
            stack.clear();
    }
    EXPECT_EQ(stack.top(), c.top);
    EXPECT_EQ(stack.lastTop(), c.lastTop);
    // Goes through the whole range, so a key wrongly left held shows as well as a missing one.
    for (int n = 0; n < NoteStack::kNotes; ++n) {
        bool expected = false;
        for (int h : c.held)
            expected = expected || h == n;
        EXPECT_EQ(stack.held(n), expected) << "note " << n;
    }
}

// In HeldKeyKeepsItsPlace the second push of 60 does not lift it above 64. In RemoveZeroWhenEmpty
// the release of 60 is followed by a removal of 0 from the empty stack, which puts lastTop back to
// 0.
INSTANTIATE_TEST_SUITE_P(
    Sequences, NoteStackCases,
    ::testing::Values(
        StackCase{"Empty", {}, 0, 0, {}}, StackCase{"OneKey", {{'p', 60}}, 60, 0, {60}},
        StackCase{"LastPressedSounds", {{'p', 60}, {'p', 64}, {'p', 67}}, 67, 0, {60, 64, 67}},
        StackCase{"ReleaseTopHandsBack", {{'p', 60}, {'p', 64}, {'r', 64}}, 60, 64, {60}},
        StackCase{"ReleaseBelowKeepsTop", {{'p', 60}, {'p', 64}, {'r', 60}}, 64, 0, {64}},
        // Unlinking from the middle must keep the chain: releasing 67 then 64 reaches 60.
        StackCase{
            "MiddleThenTop", {{'p', 60}, {'p', 64}, {'p', 67}, {'r', 64}, {'r', 67}}, 60, 67, {60}},
        StackCase{"MiddleThenAll",
                  {{'p', 60}, {'p', 64}, {'p', 67}, {'r', 64}, {'r', 67}, {'r', 60}},
                  0,
                  60,
                  {}},
        StackCase{"HeldKeyKeepsItsPlace", {{'p', 60}, {'p', 64}, {'p', 60}}, 64, 0, {60, 64}},
        StackCase{"ReleaseNotHeld", {{'p', 60}, {'r', 61}}, 60, 0, {60}},
        StackCase{"NoteZeroNeverHeld", {{'p', 0}}, 0, 0, {}},
        StackCase{"RemoveZeroWithKeys", {{'p', 60}, {'r', 0}}, 60, 0, {60}},
        StackCase{"RemoveZeroWhenEmpty", {{'p', 60}, {'r', 60}, {'r', 0}}, 0, 0, {}},
        StackCase{"ClearForgetsAll", {{'p', 60}, {'p', 64}, {'r', 64}, {'c', 0}}, 0, 0, {}},
        StackCase{"UsableAfterClear",
                  {{'p', 60}, {'p', 64}, {'c', 0}, {'p', 64}, {'p', 72}, {'r', 72}},
                  64,
                  72,
                  {64}},
        StackCase{"OutOfRangeIgnored", {{'p', 128}, {'p', -1}, {'r', 200}}, 0, 0, {}},
        StackCase{"HighestNote", {{'p', 127}, {'p', 1}, {'r', 127}}, 1, 0, {1}}),
    [](const ::testing::TestParamInfo<StackCase>& info) { return info.param.name; });

TEST(NoteStack, AllKeysPressedAndReleasedInAnyOrderLeaveItEmpty) {
    NoteStack stack;
    for (int n = 1; n < NoteStack::kNotes; ++n)
        stack.push(n);
    EXPECT_EQ(stack.top(), 127);
    // Release odd keys bottom-up, then even keys top-down; the top follows the latest held.
    for (int n = 1; n < NoteStack::kNotes; n += 2)
        stack.remove(n);
    // 127 stayed on top until the last odd release, which hands over to 126.
    EXPECT_EQ(stack.top(), 126);
    for (int n = 126; n >= 2; n -= 2) {
        EXPECT_EQ(stack.top(), n);
        stack.remove(n);
    }
    EXPECT_EQ(stack.top(), 0);
    for (int n = 0; n < NoteStack::kNotes; ++n)
        EXPECT_FALSE(stack.held(n));
}

} // namespace
} // namespace talvo
