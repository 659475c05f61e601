// Memory running out while the panel is built: open answers what it could build, no bitmap is
// leaked or freed twice, and the shared slots stay right for the other editors. This executable
// replaces the nothrow allocation to refuse chosen sizes.
#include "editor_fixture.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> refusedSize{0}; // 0 refuses none
std::atomic<int> refusals{0};            // how many of that size to refuse

void* allocate(std::size_t size) {
    return std::malloc(size ? size : 1);
}

} // namespace

void* operator new(std::size_t size) {
    if (void* block = allocate(size))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (size == refusedSize.load() && refusals.load() > 0) {
        refusals.fetch_sub(1);
        return nullptr;
    }
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

using namespace editortest;

namespace {

void refuse(std::size_t size, int count) {
    refusedSize.store(size);
    refusals.store(count);
}

TEST_F(EditorTest, NoFrameMeansOpenAnswersZeroAndHoldsNothing) {
    refuse(sizeof(gui::CFrame), 1);
    EXPECT_EQ(plugin().dispatch(vst2::effEditOpen, 0, 0, nullptr), 0);
    EXPECT_EQ(refusals.load(), 0);
    EXPECT_FALSE(editor()->isOpen());
    EXPECT_EQ(gui::CBitmap::getInstanceCount(), bitmapsBefore);
    for (int id : {178, 181, 183})
        EXPECT_EQ(SynthEditor::sharedBitmap(id), nullptr);
    plugin().setParameter(45, 0.3f); // closed: nothing to refresh
    ASSERT_TRUE(session->openEditor());
    EXPECT_EQ(frame()->getNbViews(), SynthEditor::kViewCount);
}

TEST_F(EditorTest, AnEditorWithoutASharedBitmapLeavesTheOthersReferenceAlone) {
    // The first editor cannot load the Trigger indicator, the first bitmap it asks for.
    refuse(sizeof(gui::CBitmap), 1);
    ASSERT_TRUE(session->openEditor());
    EXPECT_EQ(refusals.load(), 0);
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
    EXPECT_EQ(frame()->getNbViews(), SynthEditor::kViewCount - 3);
    EXPECT_EQ(editor()->getView(3), nullptr);
    plugin().setParameter(37, 0.9f); // its view is missing
    plugin().clearCalls();
    click(centreOf(row(controlRowOf(5)).rect));
    EXPECT_EQ(editCalls(plugin()).size(), 1u);
    session->idle();
    session->closeEditor();
}

} // namespace
