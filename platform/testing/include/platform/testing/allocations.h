// A counting operator new for tests of behaviour under memory pressure: it can
// fail a chosen allocation with std::bad_alloc, and it keeps the bytes live and
// their peak. Programs named *_memory_test link it in place of the standard one.
#pragma once

#include <cstddef>

namespace platform::testing {

// The n-th allocation from now (0: the next) throws; a negative n fails none.
void FailAllocation(long n);
// Whether the chosen allocation came (and failed) since FailAllocation.
bool AllocationFailed();

std::size_t LiveBytes();
std::size_t PeakBytes();
// The peak starts again from the bytes live now.
void ResetPeakBytes();

// Runs body with its first allocation failing, then its second, and so on,
// until a run meets no failure; gives the number of failed runs.
template <typename Body>
long ForEachAllocationFailure(Body body) {
    for (long n = 0;; ++n) {
        FailAllocation(n);
        body();
        const bool failed = AllocationFailed();
        FailAllocation(-1);
        if (!failed)
            return n;
    }
}

}  // namespace platform::testing
