// Collects the device reports of discovery modules for the tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discovery.h"
#include "ptpip/ptpi.h"

namespace ptpip::testing {

// An owning copy of one report, so a test can look at it after the callback has returned and the
// module's own strings may be gone.
struct SeenReport {
    std::uint32_t kind = 0;
    std::u16string url, name, deviceId, transport, vendor, product;
    std::vector<std::uint8_t> extra;
    std::uint32_t version = 0;
    std::vector<std::u16string> apps;
    // Keeps a null application list apart from an empty one, since both leave apps empty.
    bool appsNull = true;
};

class ReportLog {
public:
    // Static so that it fits the plain callback pointer; ctx has to be the ReportLog that was
    // registered with it.
    static void Routine(void* ctx, const char16_t* url, const PTPI_DEVICE_REPORT* r) {
        static_cast<ReportLog*>(ctx)->Add(url, r);
    }
    // The report is copied before the lock is taken, which keeps the locked part short. Only
    // extraData and applications may be null here: url and the other strings are assigned directly
    // and have to point to terminated text.
    void Add(const char16_t* url, const PTPI_DEVICE_REPORT* r) {
        SeenReport s;
        s.kind = r->kind;
        s.url = url;
        s.name = r->name;
        s.deviceId = r->deviceId;
        s.transport = r->transportKind;
        s.vendor = r->vendorId;
        s.product = r->productId;
        if (r->extraData)
            s.extra.assign(static_cast<const std::uint8_t*>(r->extraData),
                           static_cast<const std::uint8_t*>(r->extraData) + r->extraDataLength);
        s.version = r->version;
        s.appsNull = r->applications == nullptr;
        // The application list has no count; a null entry ends it.
        for (auto p = r->applications; p && *p; ++p)
            s.apps.push_back(*p);
        std::lock_guard<std::mutex> g(m_);
        all_.push_back(std::move(s));
        cv_.notify_all();
    }
    // Returns a copy, so the caller can index it while the module goes on reporting.
    std::vector<SeenReport> All() const {
        std::lock_guard<std::mutex> g(m_);
        return all_;
    }
    std::size_t Count() const {
        std::lock_guard<std::mutex> g(m_);
        return all_.size();
    }
    // Waits until at least n reports came, or the time is up.
    bool WaitFor(std::size_t n, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, limit, [&] { return all_.size() >= n; });
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_);
        all_.clear();
    }

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<SeenReport> all_;
};

// A module made by one creator, with the log as its report target.
struct ModuleUnderTest {
    // The module gets pointers to lock and log. The destructor body releases it before any member
    // is destroyed, so both outlive it.
    TransportLock lock;
    ReportLog log;
    PTPI_ENUM_MODULE* module = nullptr;
    explicit ModuleUnderTest(ModuleCreator create) {
        // A failed creation leaves module null. Start does not check for that, so a test has to
        // look at module first.
        if (create(&lock, &ReportLog::Routine, &log, &module) != ptpi::kOk)
            module = nullptr;
    }
    ~ModuleUnderTest() {
        if (module)
            module->vtbl->Release(module);
    }
    PTPI_HRESULT Start(std::uint32_t flags) { return module->vtbl->Start(module, flags); }
};

// Polls every 20 ms and asks once more after the deadline, so a condition that came true during
// the last sleep still counts, and f runs at least once even with a limit of zero.
inline bool Eventually(const std::function<bool()>& f, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (f())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return f();
}

}  // namespace ptpip::testing
