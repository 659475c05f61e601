// Nothing allocates while processEvents and the process calls run. This executable defines malloc
// and its relatives itself, so every allocation in the process is counted, those made inside the
// dlopened plug-in file included.
#include "plugin_fixture.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TALVO_COUNTING_ALLOCATOR 0 // the sanitizer owns malloc
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVO_COUNTING_ALLOCATOR 0
#endif
#endif
#ifndef TALVO_COUNTING_ALLOCATOR
// Reached when neither form of the sanitizer test matched. With the value 0, the replacements
// below are left out and SetUp skips the tests.
#define TALVO_COUNTING_ALLOCATOR 1
#endif

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

// Runs inside malloc itself, so it must not allocate. Relaxed order is enough for a plain tally.
inline void count() {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

#if TALVO_COUNTING_ALLOCATOR
extern "C" {
// glibc's own entry points. The replacements must go through these, since calling malloc from
// malloc would recurse without end.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) {
    count();
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* block, std::size_t size) {
    count();
    return __libc_realloc(block, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
// Reports failure through its return value and leaves the result pointer untouched.
int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    count();
    void* block = __libc_memalign(alignment, size);
    if (!block)
        return 12; // ENOMEM
    *result = block;
    return 0;
}
// Releases are passed on without being counted; the tests look at allocations only.
void free(void* block) {
    __libc_free(block);
}
}
#endif

namespace {

struct Counted {
    // The tally is reset before counting starts, so nothing from an earlier region is included.
    // The destructor ends counting even when an ASSERT leaves the test early.
    Counted() {
        allocations.store(0);
        counting.store(true);
    }
    ~Counted() { counting.store(false); }
    long stop() {
        counting.store(false);
        return allocations.load();
    }
};

class AudioThreadAllocation : public testing::Test {
protected:
    void SetUp() override {
        if (!TALVO_COUNTING_ALLOCATOR)
            GTEST_SKIP() << "allocations are counted only without the address sanitizer";
    }
};

// The control for the test below: a zero there means something only if allocations made inside the
// plug-in file reach these replacements.
TEST_F(AudioThreadAllocation, CountingSeesThePluginFile) {
    Counted region;
    auto plugin = boundary::makePlugin();
    ASSERT_TRUE(plugin);
    EXPECT_GT(region.stop(), 24) << "the plug-in's own allocations are not counted";
}

TEST_F(AudioThreadAllocation, NoneInProcessEventsOrProcessCalls) {
    auto plugin = boundary::makePlugin();
    ASSERT_TRUE(plugin);
    plugin->start(44100.0f, 512);
    boundary::OutputArrays out(2000);
    host::MidiEvents noteOn, chord, noteOff, empty;
    noteOn.add(10, 0x90, 60, 100);
    chord.add(0, 0x90, 64, 90);
    chord.add(5, 0xB0, 1, 64);
    chord.add(6, 0xE0, 0, 80);
    chord.add(900, 0x90, 67, 127); // lands in the second slice of a long block
    noteOff.add(3, 0x80, 67, 0);
    noteOff.add(4, 0x80, 64, 0);
    noteOff.add(5, 0x80, 60, 0);
    noteOff.add(6, 0xB0, 123, 0);
    vst2::VstEvents* lists[] = {noteOn.get(), chord.get(), noteOff.get(), empty.get()};
    plugin->clearCalls();

    // Plug-in, output arrays and event lists are all made before this point, so their allocations
    // stay out of the count.
    Counted region;
    plugin->processReplacing(nullptr, out.get(), 512); // asleep
    plugin->process(nullptr, out.get(), 512);
    plugin->processEvents(lists[0]);
    plugin->processReplacing(nullptr, out.get(), 512);
    plugin->processEvents(lists[1]);
    // Slices of 512 frames put the chord's event at frame 900 into the second one, frames 512 to
    // 1023.
    plugin->processReplacing(nullptr, out.get(), 2000); // larger than the block size
    plugin->process(nullptr, out.get(), 2000);
    plugin->processEvents(lists[2]);
    plugin->processReplacing(nullptr, out.get(), 512);
    plugin->processEvents(lists[3]);
    // Another 25600 frames, about 0.58 s, cover the time after the last key is released.
    for (int block = 0; block < 50; ++block)
        plugin->processReplacing(nullptr, out.get(), 512);
    EXPECT_EQ(region.stop(), 0);
}

} // namespace
