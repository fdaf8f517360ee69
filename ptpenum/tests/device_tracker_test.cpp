/*
 * Drives the device tracker with hand-made library reports and watches its states and the handler
 * starts and ends it asks for. A report goes in through OnReport, the tracker consults its hooks,
 * and a worker runs the probe, which a test can hold to slip further reports in during a check.
 * Tests wait for the workers before they look at results a worker produces.
 */
#include "device_tracker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

namespace ptpenum {
namespace {

using namespace std::chrono_literals;

// A device as the library reports it.
struct Report {
    std::u16string id, vendor = u"04B0", product = u"0436", protocol = u"LQKS";
    // The second slot stays null and ends the list.
    const char16_t* protocols[2] = {nullptr, nullptr};
    // The result borrows pointers into this Report's strings and array, so the Report must outlive
    // it and stay unchanged while it is in use.
    LhmDeviceReport Make(bool present) {
        protocols[0] = protocol.c_str();
        LhmDeviceReport r{};
        r.size = sizeof r;
        r.kind = present ? 1 : 0;
        r.name = u"Camera";
        r.deviceId = id.c_str();
        r.vendorId = vendor.c_str();
        r.productId = product.c_str();
        r.applications = protocols;
        return r;
    }
};

// Decisions the tracker asks for, answered by the test; the probe can be held
// so a report can arrive while a check runs.
class Tracked : public ::testing::Test {
protected:
    std::mutex m;
    std::condition_variable cv;
    std::set<std::u16string> paired;
    // Set this before the arrival is sent, since the worker may reach the probe at once.
    bool holdProbe = false;
    // `probes` counts every probe begun, `probing` those running now.
    int probes = 0, probing = 0;
    std::vector<std::string> launches;  // "+id" / "-id"

    // Declared last so that it is destroyed first: its hooks use the mutex, the condition variable
    // and the records above.
    DeviceTracker tracker{DeviceTracker::Hooks{
        [this](const std::u16string& id) {
            std::lock_guard g(m);
            return paired.count(id) > 0;
        },
        [](const DeviceTexts&) {
            return std::optional<HandlerRecord>(HandlerRecord{"", "h", false});
        },
        [this](const DeviceTexts&) {
            std::unique_lock g(m);
            ++probes;
            ++probing;
            cv.notify_all();
            // The wait gives up the mutex, so the test can still take it to release the probe and
            // the pairing hook is not blocked.
            cv.wait(g, [this] { return !holdProbe; });
            --probing;
            return true;
        },
        [this](const DeviceTexts& d, const HandlerRecord&, bool arrival) {
            launches.push_back((arrival ? "+" : "-") +
                               std::string(d.deviceId.begin(), d.deviceId.end()));
        },
    }};

    void Send(Report& r, bool present) {
        auto report = r.Make(present);
        tracker.OnReport(u"path", &report);
    }
    void WaitProbing() {
        std::unique_lock g(m);
        // The bound merely keeps a tracker that never probes from hanging the test.
        ASSERT_TRUE(cv.wait_for(g, 60s, [this] { return probing > 0; }));
    }
    void Release() {
        {
            std::lock_guard g(m);
            holdProbe = false;
        }
        cv.notify_all();
    }
    std::vector<std::pair<std::u16string, DeviceState>> States() { return tracker.Snapshot(); }
};

TEST_F(Tracked, AnUnpairedDeviceIdlesUntilAnUpdateFindsItPaired) {
    Report a{u"A"};
    Send(a, true);
    EXPECT_EQ(States(),
              (std::vector<std::pair<std::u16string, DeviceState>>{{u"A", DeviceState::Idle}}));
    paired.insert(u"A");
    tracker.Recheck();
    tracker.WaitForWorkers();
    EXPECT_EQ(States()[0].second, DeviceState::HandlerStarted);
    EXPECT_EQ(launches, (std::vector<std::string>{"+A"}));
    // No longer paired: the handler side of removal runs and the device idles.
    paired.clear();
    tracker.Recheck();
    // No wait for workers is needed here: the removal has run by the time Recheck returns.
    EXPECT_EQ(States()[0].second, DeviceState::Idle);
    EXPECT_EQ(launches, (std::vector<std::string>{"+A", "-A"}));
    Send(a, false);
    EXPECT_TRUE(States().empty());
}

TEST_F(Tracked, ADeviceThatGoesDuringItsCheckIsFreedByTheWorker) {
    paired.insert(u"A");
    holdProbe = true;
    Report a{u"A"};
    Send(a, true);
    // Without this wait the removal could arrive before the check had begun, and the state under
    // test would not occur.
    WaitProbing();
    Send(a, false);
    EXPECT_EQ(States()[0].second, DeviceState::GoneWhileChecking);
    Release();
    tracker.WaitForWorkers();
    EXPECT_TRUE(States().empty());
    EXPECT_TRUE(launches.empty());
}

TEST_F(Tracked, ADeviceThatComesBackDuringItsCheckIsCheckedAgain) {
    paired.insert(u"A");
    holdProbe = true;
    Report a{u"A"};
    Send(a, true);
    WaitProbing();
    Send(a, false);
    Send(a, true);
    EXPECT_EQ(States()[0].second, DeviceState::BackWhileChecking);
    Release();
    tracker.WaitForWorkers();
    // The return makes the first probe's answer stale, so a second probe runs, and just one start
    // follows from the two.
    EXPECT_EQ(probes, 2);
    EXPECT_EQ(States()[0].second, DeviceState::HandlerStarted);
    EXPECT_EQ(launches, (std::vector<std::string>{"+A"}));
}

TEST_F(Tracked, RemovalEndsAStartedHandlerAndShutdownEndsTheRest) {
    paired = {u"A", u"B"};
    Report a{u"A"}, b{u"B"};
    Send(a, true);
    Send(b, true);
    tracker.WaitForWorkers();
    Send(a, false);
    tracker.Shutdown();
    EXPECT_TRUE(States().empty());
    // Two starts and two ends. The starts may come in either order, so only the ends are checked
    // by position.
    EXPECT_EQ(launches.size(), 4u);
    EXPECT_EQ(launches[2], "-A");
    EXPECT_EQ(launches[3], "-B");
}

TEST(ReportTextsTest, FieldsPastTheReportsSizeAreNotRead) {
    const char16_t* protocols[] = {u"LQKS", nullptr};
    LhmDeviceReport r{};
    r.size = sizeof r;
    r.kind = 1;
    r.name = u"Cam";
    r.deviceId = u"id\\1,2";
    r.vendorId = u"V";
    r.productId = u"P";
    r.applications = protocols;
    auto full = TextsFromReport(u"path", r);
    EXPECT_EQ(full.deviceId, u"id&1&2");
    EXPECT_EQ(full.appProtocol, u"LQKS");
    // The pointers beyond this size are still set, so reading them by mistake would show: the
    // device id would be "id&1&2" instead of the path.
    r.size = 24;  // no device id, vendor, product or protocols
    auto shortReport = TextsFromReport(u"path", r);
    EXPECT_EQ(shortReport.deviceId, u"path");
    EXPECT_EQ(shortReport.vendorId, u"");
    EXPECT_EQ(shortReport.appProtocol, u"$DSC");
}

}  // namespace
}  // namespace ptpenum
