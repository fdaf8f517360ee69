/*
 * Replaces the program's global operator new and delete so that a test can count heap bytes and
 * make one chosen allocation fail. The new forms here go through Allocate and the delete forms
 * through Release, which share the atomic counters below. A test arms a failure with
 * FailAllocation, runs its code, then asks AllocationFailed whether the failure was reached.
 */
#include "platform/testing/allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace platform::testing {
namespace {

// Allocations still to succeed before the forced failure; negative means none is armed.
std::atomic<long> g_countdown{-1};
std::atomic<bool> g_failed{false};
std::atomic<std::size_t> g_live{0}, g_peak{0};

// Each block carries its size in front, so delete knows what it gives back.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
    // With n = 2 the counter goes 2, 1, 0: two allocations pass and the third throws. Resetting it
    // to -1 makes the failure happen once, so cleanup and reporting can allocate again.
    if (g_countdown.load(std::memory_order_relaxed) >= 0 && g_countdown.fetch_sub(1) == 0) {
        g_countdown = -1;
        g_failed = true;
        throw std::bad_alloc();
    }
    auto* base = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!base)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(base) = size;
    const std::size_t live = g_live.fetch_add(size) + size;
    // A failed exchange reloads peak, so the loop ends once this value is stored or another thread
    // has recorded one at least as high.
    for (std::size_t peak = g_peak.load();
         live > peak && !g_peak.compare_exchange_weak(peak, live);) {
    }
    return base + kHeader;
}

void Release(void* p) noexcept {
    if (!p)
        return;
    auto* base = static_cast<unsigned char*>(p) - kHeader;
    g_live.fetch_sub(*reinterpret_cast<std::size_t*>(base));
    std::free(base);
}

}  // namespace

void FailAllocation(long n) {
    g_failed = false;
    g_countdown = n < 0 ? -1 : n;
}

bool AllocationFailed() {
    return g_failed;
}

std::size_t LiveBytes() {
    return g_live;
}

std::size_t PeakBytes() {
    return g_peak;
}

void ResetPeakBytes() {
    g_peak = g_live.load();
}

}  // namespace platform::testing

void* operator new(std::size_t size) {
    return platform::testing::Allocate(size);
}
void* operator new[](std::size_t size) {
    return platform::testing::Allocate(size);
}
// The nothrow forms must report failure as null, so the forced bad_alloc is caught here too.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return platform::testing::Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return platform::testing::Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    platform::testing::Release(p);
}
void operator delete[](void* p) noexcept {
    platform::testing::Release(p);
}
// The size argument is not needed, because the header already holds it.
void operator delete(void* p, std::size_t) noexcept {
    platform::testing::Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    platform::testing::Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    platform::testing::Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    platform::testing::Release(p);
}
