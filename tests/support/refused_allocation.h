// Memory that runs out on purpose: the nothrow form of operator new refuses chosen sizes. A test
// program links the talvo_refused_allocation object library, whose operator new and delete take
// the place of the standard library's; every form routes to malloc and free, so that the
// sanitizers see matching pairs.
#pragma once

#include <cstddef>

namespace test_support {

// The next `count` nothrow allocations (not arrays) of exactly `size` bytes answer null; a size
// of 0 refuses none.
void refuseNothrowAllocations(std::size_t size, int count = 1);
// Refusals asked for and not yet used.
int refusalsLeft();

} // namespace test_support
