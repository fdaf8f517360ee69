// Named locks, entry loads and merges when an allocation fails: each failure
// gives a result and leaves nothing held or half made behind.
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/foundation.h"
#include "foundation/key_value.h"
#include "foundation/results.h"
#include "foundation/store.h"
#include "platform/testing/allocations.h"
#include "platform/testing/scratch.h"

namespace {

using namespace foundation;
namespace pt = platform::testing;

class UnderMemoryPressure : public testing::Test {
protected:
    void SetUp() override {
        int result = 0;
        LibraryTerminate(&result);
        setenv("ZORVEL_MACHINE_DIR", (scratch_ / "machine").c_str(), 1);
        LibraryInitialize(&result);
        ASSERT_EQ(result, kOk);
    }
    void TearDown() override {
        int result = 0;
        LibraryTerminate(&result);
        unsetenv("ZORVEL_MACHINE_DIR");
    }
    platform::testing::ScratchDir scratch_;
};

TEST_F(UnderMemoryPressure, AFailedNamedLockLeavesNoLockBehind) {
    const long failures = pt::ForEachAllocationFailure([] {
        int r = -1;
        NamedLock(&r, 77, kLockEntry);
        int unlocked = -1;
        NamedUnlock(&unlocked, 77, kLockEntry);  // held or not, never a crash
        EXPECT_EQ(unlocked, kOk);
    });
    EXPECT_GT(failures, 0);
    int r = -1;
    NamedLock(&r, 77, kLockEntry);
    EXPECT_EQ(r, kOk) << "nothing is left held";
    NamedUnlock(&r, 77, kLockEntry);
}

TEST_F(UnderMemoryPressure, AFailedEntryLoadGivesItsLockBack) {
    int r = -1;
    const char name[] = "nine";
    SetDataItem(&r, 5010, name, 4);
    SaveLogEntryItems(&r, 9);
    ASSERT_EQ(r, kOk);
    for (long n = 0;; ++n) {
        SCOPED_TRACE(n);
        pt::FailAllocation(n);
        LoadLogEntry(&r, 9);
        const bool failed = pt::AllocationFailed();
        pt::FailAllocation(-1);
        int unloaded = -1;
        if (r == kOk)
            UnloadLogEntry(&unloaded, 9);
        else
            EXPECT_NE(r, kLockHeld);
        // Whatever happened, the next load finds the entry free.
        LoadLogEntry(&r, 9);
        EXPECT_EQ(r, kOk);
        UnloadLogEntry(&unloaded, 9);
        if (!failed)
            break;
    }
}

TEST_F(UnderMemoryPressure, MergeGivesOutOfMemoryInsteadOfThrowing) {
    const char bytes[64] = {};
    for (long n = 0;; ++n) {
        SCOPED_TRACE(n);
        CKeyValue target, source;
        target.Write(9100, bytes, 16);
        source.Write(10001, bytes, 64);
        source.Write(5000, bytes, 8);
        int r = -1;
        pt::FailAllocation(n);
        try {
            r = MergeKeyValue(target, source);
        } catch (...) {
            ADD_FAILURE() << "an exception escaped the merge";
        }
        const bool failed = pt::AllocationFailed();
        pt::FailAllocation(-1);
        EXPECT_EQ(r, failed ? kOutOfMemory : kOk);
        if (!failed)
            break;
    }
}

}  // namespace
