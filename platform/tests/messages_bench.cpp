// Cost of posting and dispatching messages, on one thread and across threads.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "platform/messages.h"

namespace {

// Items are counted by the handler, so the reported rate covers messages that were delivered, 100
// for each pass of the loop.
void PostAndDispatchOnOneThread(benchmark::State& state) {
    std::size_t handled = 0;
    platform::MessageTarget target([&](const platform::Message&) { ++handled; });
    auto queue = platform::MessageQueue::ForCurrentThread();
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i)
            target.Post(platform::WM_APP, i, 0);
        queue->DispatchPending();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(handled));
}
BENCHMARK(PostAndDispatchOnOneThread);

void PostFromAnotherThread(benchmark::State& state) {
    std::atomic<std::size_t> handled{0};
    platform::MessageTarget target([&](const platform::Message&) { ++handled; });
    const auto handle = target.handle();
    for (auto _ : state) {
        std::thread poster([handle] {
            // A refused post returns an error, which tests true, so the poster yields and tries
            // the same number again until it is accepted.
            for (int i = 0; i < 1000; ++i)
                while (platform::PostMessage(handle, platform::WM_APP, i, 0))
                    std::this_thread::yield();
        });
        // Reading the count after the poster has started is fine: the handler runs only inside the
        // pump below, on this thread, so nothing posted in this pass has been counted yet.
        const std::size_t goal = handled + 1000;
        platform::PumpMessages(platform::Millis(60000), [&] { return handled >= goal; });
        poster.join();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(handled.load()));
}
// Real time is measured because the work is split over two threads, and this thread's CPU time
// would miss the poster's share.
BENCHMARK(PostFromAnotherThread)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
