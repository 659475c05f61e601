// An editor that cannot be created: the host gets no plug-in, now and for the rest of the process.
#include "editor/synth_editor.h"
#include "shell/synth_plugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Size of the nothrow allocation to refuse; 0 refuses none.
std::atomic<std::size_t> refusedSize{0};

void* allocate(std::size_t size) {
    return std::malloc(size ? size : 1);
}

} // namespace

// Every form routes to malloc and free, so that the sanitizers see matching pairs.
void* operator new(std::size_t size) {
    if (void* block = allocate(size))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    const std::size_t refused = refusedSize.load();
    if (refused != 0 && size == refused) {
        refusedSize.store(0);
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

namespace {

vst2::VstIntPtr VST_CALLBACK quietHost(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32,
                                       vst2::VstIntPtr, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

TEST(EditorCreation, FailureRefusesThisAndEveryLaterPlugin) {
    EXPECT_FALSE(talvo::editorCreationFailed());
    vst2::AEffect* effect = talvo::createEffect(&quietHost);
    ASSERT_NE(effect, nullptr);
    effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);

    refusedSize.store(sizeof(talvo::SynthEditor));
    EXPECT_EQ(talvo::createEffect(&quietHost), nullptr);
    EXPECT_EQ(refusedSize.load(), 0u); // the refusal was used
    EXPECT_TRUE(talvo::editorCreationFailed());

    EXPECT_EQ(talvo::createEffect(&quietHost), nullptr);
    EXPECT_EQ(talvo::createEffect(&quietHost), nullptr);
}

} // namespace
