// An editor that cannot be created: the host gets no plug-in, now and for the rest of the process.
#include "editor/synth_editor.h"
#include "shell/synth_plugin.h"

#include "tests/support/refused_allocation.h"

#include <gtest/gtest.h>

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

    test_support::refuseNothrowAllocations(sizeof(talvo::SynthEditor));
    EXPECT_EQ(talvo::createEffect(&quietHost), nullptr);
    EXPECT_EQ(test_support::refusalsLeft(), 0); // the refusal was used
    EXPECT_TRUE(talvo::editorCreationFailed());

    EXPECT_EQ(talvo::createEffect(&quietHost), nullptr);
    EXPECT_EQ(talvo::createEffect(&quietHost), nullptr);
}

} // namespace
