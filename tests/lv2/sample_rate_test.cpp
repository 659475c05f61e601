// instantiate answers null at a rate the synth cannot play, rather than playing at another.
#include "tests/lv2/lilv_host.h"
#include "tests/support/sample_rates.h"

#include <gtest/gtest.h>

namespace {

TEST(Lv2SampleRate, InstantiateRefusesRatesTheSynthCannotPlay) {
    std::string error;
    auto bundle = lv2host::Bundle::load(TALVO_LV2_BUNDLE, "urn:quillfen:talvo", error);
    ASSERT_TRUE(bundle) << error;
    for (const test_support::SampleRateCase& rate : test_support::kSampleRateCases) {
        SCOPED_TRACE(rate.rate);
        auto instance = lv2host::Instance::create(*bundle, rate.rate, 512, error);
        EXPECT_EQ(instance != nullptr, rate.playable) << error;
    }
}

} // namespace
