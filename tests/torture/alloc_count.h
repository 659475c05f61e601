// Counts heap allocations made by this thread, the plug-in's included, while a window is open.
#pragma once

long allocationsSoFar();
bool allocationCountingAvailable();
// With TALVO_TRAP_ALLOCATION set, an allocation inside a window stops the process where it
// happens, so a debugger shows who allocated.
void enterAllocationWindow(int step);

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
