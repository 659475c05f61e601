// What findBitmapResource must answer on every build for ids it does not carry and for missing
// out-pointers: false, with the outputs left as they were.
#pragma once

#include "resources/bitmaps.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>

namespace test_support {

inline void expectLookupRefusesUnknownIdsAndMissingOutputs(std::initializer_list<int> unknownIds) {
    const unsigned char sentinel = 0;
    for (int id : unknownIds) {
        const unsigned char* data = &sentinel;
        std::size_t size = 12345;
        EXPECT_FALSE(talvo::findBitmapResource(id, &data, &size)) << id;
        EXPECT_EQ(data, &sentinel);
        EXPECT_EQ(size, 12345u);
    }
    // 178 is the background, which every build carries.
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    EXPECT_FALSE(talvo::findBitmapResource(178, nullptr, &size));
    EXPECT_FALSE(talvo::findBitmapResource(178, &data, nullptr));
    EXPECT_EQ(size, 0u);
}

} // namespace test_support
