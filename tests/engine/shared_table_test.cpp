/*
 * Checks that holders of one key share one table, that the table is built again once the last
 * holder has released it, and that a failed build leaves nothing behind. The first tests use a
 * small table that counts its builds; the last drives real oscillators and filters from several
 * threads.
 */
#include "engine/allocation.h"
#include "engine/filter.h"
#include "engine/oscillator.h"
#include "engine/shared_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace talvo {
namespace {

// A table whose every entry is its key, and which counts how often it is built.
struct KeyedTable {
    using Key = int;
    Key key = 0;
    int entries[4096];
    // Static, so it counts across all tables and has to be reset by a test that compares it.
    static inline std::atomic<int> builds{0};
    void fill() {
        ++builds;
        for (int& entry : entries)
            entry = key;
    }
};
using Shared = SharedTable<KeyedTable>;

TEST(SharedTable, OneTablePerKeyWhileHeldBuiltAgainAfterTheLastRelease) {
    KeyedTable::builds = 0;
    const KeyedTable* first = Shared::acquire(1);
    const KeyedTable* second = Shared::acquire(1);
    const KeyedTable* other = Shared::acquire(2);
    ASSERT_TRUE(first && other);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    EXPECT_EQ(other->entries[4095], 2);
    EXPECT_EQ(KeyedTable::builds, 2);
    Shared::release(first);
    Shared::release(second);
    Shared::release(other);
    Shared::release(nullptr);
    // Only the build count proves a new table, since the allocator may hand out the old address
    // again.
    const KeyedTable* again = Shared::acquire(1);
    EXPECT_EQ(KeyedTable::builds, 3);
    EXPECT_EQ(again->entries[0], 1);
    Shared::release(again);
}

TEST(SharedTable, AFailedBuildAnswersNullAndTheNextAcquireBuilds) {
    failEngineAllocationAfter(1);
    EXPECT_EQ(Shared::acquire(7), nullptr);
    // Ends the forced failure, so the next acquire of the same key must build rather than find a
    // remnant.
    failEngineAllocationAfter(0);
    const KeyedTable* table = Shared::acquire(7);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->entries[100], 7);
    Shared::release(table);
}

// Modules made and destroyed on several threads at once, at a few rates, each checking that
// the tables it holds are whole: the same numbers as a module made alone.
TEST(SharedTable, ModulesOnSeveralThreadsAtOnceShareWholeTables) {
    // These two outlive the threads, so a table they share cannot lose its last holder during the
    // rounds. No module out here is set to 96000.
    Oscillator lone;
    Filter loneFilter;
    loneFilter.setupSampleRate(48000.0f);
    const float frequency = lone.tableEntry(16383);
    const float cutoff = loneFilter.tableEntry(8191);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                Oscillator osc;
                Filter filter;
                // Adding t makes the threads differ in rate within the same round.
                const float rate = (round + t) % 3 == 0 ? 48000.0f : 96000.0f;
                filter.setupSampleRate(rate);
                // Doubling the rate halves the entry, and halving a float is exact here.
                const float expected = rate == 48000.0f ? cutoff : 0.5f * cutoff;
                // ready() comes first, so a module without its table is counted without reading an
                // entry.
                if (!osc.ready() || !filter.ready() || osc.tableEntry(16383) != frequency ||
                    filter.tableEntry(8191) != expected)
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace talvo
