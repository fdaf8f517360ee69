// The window the download module reports to in the tests, and test data.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "installer/grabwell.h"
#include "platform/messages.h"

namespace lwtest {

// Supplies the tests with repeatable data, simple file access and a window that records what the
// module reports, plus a check of the recorded progress. The messages are recorded while
// WaitForCompletion pumps or during a call into the module, and the tests read them afterwards.
// The two numbers must differ, because the window tells progress from completion by them.
constexpr std::uint32_t kProgress = platform::WM_APP + 10;
constexpr std::uint32_t kDone = platform::WM_APP + 11;

// Each 64-bit draw gives eight bytes, lowest first, and the last draw is cut to fit: 10 bytes take
// two draws. The same seed gives the same bytes.
inline std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; i += 8) {
        const std::uint64_t v = gen();
        for (std::size_t k = 0; k < 8 && i + k < n; ++k)
            s[i + k] = static_cast<char>(v >> (8 * k));
    }
    return s;
}

// A file that cannot be opened reads as an empty string.
inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are written out
    // before the function returns.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The window the module reports to: records every message on the test's thread.
struct Window {
    struct Progress {
        std::int64_t received, total;
    };
    std::vector<Progress> progress;
    std::optional<platform::LParam> completion;
    std::int32_t stateAtCompletion = -1;
    std::function<void(const platform::Message&)> also;
    // Declared last, so the members the handler uses exist before it and outlive it. It captures
    // this, so a Window must stay where it was built. The numbers are copied out of the info
    // structure, not the pointer.
    platform::MessageTarget target{[this](const platform::Message& m) {
        const auto* info = reinterpret_cast<const GrabwellInfo*>(m.wParam);
        if (m.message == kProgress)
            progress.push_back({info->received, info->total});
        if (m.message == kDone) {
            completion = m.lParam;
            stateAtCompletion = info->state;
        }
        // Runs after the recording, so a test's hook sees the current message already counted.
        if (also)
            also(m);
    }};

    bool WaitForCompletion() {
        return platform::PumpMessages(platform::Millis(120000),
                                      [this] { return completion.has_value(); });
    }
};

// Progress strictly grows from `from`, at least once per MiB, and ends at the total.
inline void ExpectProgressSound(const Window& w, std::int64_t from, std::int64_t total) {
    ASSERT_FALSE(w.progress.empty());
    std::int64_t last = from;
    std::size_t bad = 0;
    for (const auto& p : w.progress) {
        // From 1000, a first report of 1000 is bad and one of 5000 is fine. A step of exactly
        // 1048576 bytes still passes.
        if (p.received <= last || p.received - last > (1 << 20) || p.total != total)
            ++bad;
        last = p.received;
    }
    EXPECT_EQ(bad, 0u) << "progress steps that shrink, skip a MiB or change the total";
    EXPECT_EQ(last, total);
}

}  // namespace lwtest
