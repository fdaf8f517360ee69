// Named objects when an allocation fails: an error result, and no descriptor left open.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/sync.h"
#include "platform/testing/allocations.h"
#include "platform/testing/scratch.h"

namespace {

namespace pt = platform::testing;

// The iterator holds a descriptor of its own while it counts. That adds the same amount to every
// count, so comparisons between two calls stay right.
std::size_t OpenDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

TEST(NamedObjectsUnderMemoryPressure, FailedCreationsCloseWhatTheyOpened) {
    pt::ScratchDir scratch;
    const struct {
        const char* what;
        bool (*create)();
    } kinds[] = {
        {"mutex", [] { return platform::NamedMutex::Create("Pressure").ok(); }},
        {"event",
         [] { return platform::NamedEvent::Create("Pressure", platform::ResetMode::Manual).ok(); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        ASSERT_TRUE(kind.create());  // folders made once, outside the count
        const std::size_t before = OpenDescriptors();
        long failures = 0;
        // Fails allocation 0, then 1, and so on until a creation finishes without reaching the
        // chosen one. With five allocations, n = 0 to 4 fail and n = 5 succeeds and ends the loop.
        for (long n = 0;; ++n) {
            pt::FailAllocation(n);
            bool made = false;
            try {
                made = kind.create();
            } catch (...) {
                ADD_FAILURE() << "an exception escaped creation " << n;
            }
            // The flag is read before the failure is switched off, and it is switched off before
            // descriptors are counted, since counting allocates memory too.
            const bool failed = pt::AllocationFailed();
            pt::FailAllocation(-1);
            EXPECT_EQ(OpenDescriptors(), before) << "after failing allocation " << n;
            if (!failed) {
                EXPECT_TRUE(made);
                break;
            }
            EXPECT_FALSE(made);
            ++failures;
        }
        // Without this, a loop in which no allocation ever failed would pass unnoticed.
        EXPECT_GT(failures, 0);
    }
}

}  // namespace
