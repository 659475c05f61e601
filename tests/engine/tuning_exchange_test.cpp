// The hand-over of tuning tables to the audio thread: a reader that takes tables while another
// thread publishes them sees each one whole, and never an older one after a newer.
#include "engine/tuning.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace talvo {
namespace {

TuningTable uniform(float pitch) {
    TuningTable table;
    for (int key = 0; key < TuningTable::kNotes; ++key) {
        table.pitch[key] = pitch;
        table.mapped[key] = key % 2 == 0;
    }
    return table;
}

TEST(TuningExchange, StartsEqualTemperedAndGivesTheLatestTable) {
    TuningExchange exchange;
    EXPECT_EQ(exchange.current().pitch[60], 6000.0f);
    exchange.publish(uniform(1.0f));
    exchange.publish(uniform(2.0f));
    EXPECT_EQ(exchange.current().pitch[0], 2.0f);
    EXPECT_EQ(exchange.current().pitch[0], 2.0f);
    exchange.publish(uniform(3.0f));
    EXPECT_EQ(exchange.current().pitch[127], 3.0f);
}

// Whether the table taken has a pitch between whole cents comes with it, found at publishing.
TEST(TuningExchange, TellsWhetherTheTableTakenHasFractionsOfACent) {
    TuningExchange exchange;
    exchange.current();
    EXPECT_FALSE(exchange.currentHasFractions());
    TuningTable oneFraction;
    oneFraction.pitch[127] = 12700.25f;
    for (const TuningTable& table :
         {oneFraction, uniform(-0.5f), uniform(-1.0f), oneFraction, TuningTable{}}) {
        exchange.publish(table);
        exchange.current();
        EXPECT_EQ(exchange.currentHasFractions(), table.hasFractions());
    }
    EXPECT_TRUE(oneFraction.hasFractions());
    EXPECT_TRUE(uniform(-0.5f).hasFractions());
    EXPECT_FALSE(uniform(-1.0f).hasFractions());
    EXPECT_FALSE(kEqualTemperament.hasFractions());
}

TEST(TuningExchange, AReaderSeesWholeTablesInOrderWhileAnotherThreadPublishes) {
    TuningExchange exchange;
    constexpr int kTables = 20000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= kTables; ++i)
            exchange.publish(uniform(static_cast<float>(i)));
        done.store(true);
    });
    float last = 0.0f;
    bool whole = true, ordered = true;
    while (!done.load() || last < static_cast<float>(kTables)) {
        const TuningTable& table = exchange.current();
        const float first = table.pitch[0];
        if (first == 0.0f)
            continue; // the equal temperament: nothing taken yet
        for (int key = 0; key < TuningTable::kNotes; ++key)
            whole = whole && table.pitch[key] == first && table.mapped[key] == (key % 2 == 0);
        ordered = ordered && first >= last;
        last = first;
        if (done.load() && first == static_cast<float>(kTables))
            break;
    }
    writer.join();
    EXPECT_TRUE(whole);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(exchange.current().pitch[5], static_cast<float>(kTables));
}

} // namespace
} // namespace talvo
