// Counts heap allocations made by this thread, the plug-in's included, while a window is open.
#pragma once

long allocationsSoFar();
bool allocationCountingAvailable();

class AllocationWindow {
public:
    AllocationWindow() : start_(allocationsSoFar()) {}
    long count() const { return allocationsSoFar() - start_; }

private:
    long start_;
};
