// Memory running out while the panel is built: open answers what it could build, no bitmap is
// leaked or freed twice, and the shared slots stay right for the other editors. This executable
// replaces the nothrow allocation (tests/support) to refuse chosen sizes.
#include "editor_fixture.h"

#include "tests/support/refused_allocation.h"

using namespace editortest;

namespace {

using talvo::kAttack;
using talvo::kOsc1OnOff;
using talvo::kVolume;
void refuse(std::size_t size, int count) {
    test_support::refuseNothrowAllocations(size, count);
}

TEST_F(EditorTest, NoFrameMeansOpenAnswersZeroAndHoldsNothing) {
    refuse(sizeof(gui::CFrame), 1);
    EXPECT_EQ(plugin().dispatch(vst2::effEditOpen, 0, 0, nullptr), 0);
    EXPECT_EQ(test_support::refusalsLeft(), 0);
    EXPECT_FALSE(editor()->isOpen());
    EXPECT_EQ(gui::CBitmap::getInstanceCount(), bitmapsBefore);
    for (int id : {178, 181, 183})
        EXPECT_EQ(SynthEditor::sharedBitmap(id), nullptr);
    plugin().setParameter(kVolume, 0.3f); // closed: nothing to refresh
    ASSERT_TRUE(session->openEditor());
    EXPECT_EQ(frame()->getNbViews(), SynthEditor::kFrameViewCount);
}

TEST_F(EditorTest, AnEditorWithoutASharedBitmapLeavesTheOthersReferenceAlone) {
    // The first editor cannot load the Trigger indicator, the first bitmap it asks for.
    refuse(sizeof(gui::CBitmap), 1);
    ASSERT_TRUE(session->openEditor());
    EXPECT_EQ(test_support::refusalsLeft(), 0);
    EXPECT_EQ(control(1)->getBackground(), nullptr);
    EXPECT_EQ(SynthEditor::sharedBitmap(183), nullptr);

    auto second = makeSession();
    ASSERT_TRUE(second && second->openEditor());
    gui::CBitmap* indicator = SynthEditor::sharedBitmap(183);
    ASSERT_NE(indicator, nullptr);
    const int references = indicator->getNbReference();

    session->closeEditor();
    EXPECT_EQ(SynthEditor::sharedBitmap(183), indicator);
    EXPECT_EQ(indicator->getNbReference(), references);
    std::vector<gui::CPixel> kept(second->frame()->getSurface(),
                                  second->frame()->getSurface() + 640 * 580);
    second->frame()->redraw();
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), second->frame()->getSurface()));
    second->closeEditor();
}

TEST_F(EditorTest, MissingViewsAreSkippedAndTheRestWork) {
    refuse(sizeof(gui::CAnimKnob), 3); // the first three knobs: Env 2 Attack, Decay, Sustain
    ASSERT_TRUE(session->openEditor());
    EXPECT_EQ(frame()->getNbViews(), SynthEditor::kFrameViewCount - 3);
    EXPECT_EQ(editor()->getView(3), nullptr);
    plugin().setParameter(kAttack, 0.9f); // its view is missing
    plugin().clearCalls();
    click(centreOf(row(controlRowOf(kOsc1OnOff)).rect));
    EXPECT_EQ(editCalls(plugin()).size(), 1u);
    session->idle();
    session->closeEditor();
}

} // namespace
