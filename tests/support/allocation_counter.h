// Counts the heap allocations of the whole process, those made inside a plug-in file loaded later
// included. A test program links the talvo_allocation_counter object library, whose malloc and
// relatives take the place of the C library's. Builds with the address sanitizer (which owns
// malloc) or without glibc count nothing.
#pragma once

namespace test_support {

bool allocationCountingAvailable();
// Allocations made so far by this thread, and by every thread.
long allocationsSoFar();
long processAllocationsSoFar();

// With TALVO_TRAP_ALLOCATION set in the environment, an allocation made by a thread inside one of
// its windows stops the process where it happens, so a debugger shows who allocated.
void enterAllocationWindow(int step);

// The allocations this thread makes while the window is open.
class AllocationWindow {
public:
    AllocationWindow() : start_(allocationsSoFar()) { enterAllocationWindow(1); }
    ~AllocationWindow() { enterAllocationWindow(-1); }
    AllocationWindow(const AllocationWindow&) = delete;
    AllocationWindow& operator=(const AllocationWindow&) = delete;
    long count() const { return allocationsSoFar() - start_; }

private:
    long start_;
};

// The allocations every thread makes from construction to stop().
class ProcessAllocations {
public:
    ProcessAllocations() : start_(processAllocationsSoFar()) {}
    long stop() const { return processAllocationsSoFar() - start_; }

private:
    long start_;
};

} // namespace test_support
