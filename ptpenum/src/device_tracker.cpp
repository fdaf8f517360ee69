#include "device_tracker.h"

#include <thread>

namespace ptpenum {

namespace {

std::u16string Text(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string();
}

}  // namespace

DeviceTexts TextsFromReport(const char16_t* devicePath, const LhmDeviceReport& report) {
    DeviceTexts t;
    t.devicePath = Text(devicePath);
    if (report.size > 16)
        t.friendlyName = Text(report.name);
    std::u16string id = report.size > 24 ? Text(report.deviceId) : std::u16string();
    t.deviceId = MakeSafeDeviceId(id.empty() ? t.devicePath : id);
    if (report.size > 40)
        t.vendorId = Text(report.vendorId);
    if (report.size > 48)
        t.productId = Text(report.productId);
    if (report.size > 80 && report.applications && report.applications[0])
        t.appProtocol = Text(report.applications[0]);
    if (t.appProtocol.empty())
        t.appProtocol = u"$DSC";
    return t;
}

DeviceTracker::Entry* DeviceTracker::Find(const std::u16string& deviceId) {
    for (auto& e : devices_)
        if (e.texts.deviceId == deviceId)
            return &e;
    return nullptr;
}

void DeviceTracker::Remove(Entry* entry) {
    devices_.remove_if([entry](const Entry& e) { return &e == entry; });
}

void DeviceTracker::OnReport(const char16_t* devicePath, const LhmDeviceReport* report) {
    if (!report || report->size <= 8)
        return;
    DeviceTexts texts = TextsFromReport(devicePath, *report);
    std::lock_guard guard(lock_);
    Entry* entry = Find(texts.deviceId);
    if (report->kind & 1) {
        if (!entry) {
            devices_.push_back(Entry{texts, nullptr, DeviceState::New});
            entry = &devices_.back();
        }
        switch (entry->state) {
            case DeviceState::New:
                if (hooks_.isPaired(entry->texts.deviceId)) {
                    entry->state = DeviceState::Checking;
                    StartWorker(*entry);
                } else {
                    entry->state = DeviceState::Idle;
                }
                break;
            case DeviceState::GoneWhileChecking:
                entry->texts = std::move(texts);
                entry->state = DeviceState::BackWhileChecking;
                break;
            default:
                break;
        }
        return;
    }
    if (!entry)
        return;
    switch (entry->state) {
        case DeviceState::Idle:
            Remove(entry);
            break;
        case DeviceState::HandlerStarted:
            hooks_.launch(entry->texts, *entry->handler, false);
            Remove(entry);
            break;
        case DeviceState::Checking:
        case DeviceState::BackWhileChecking:
            entry->state = DeviceState::GoneWhileChecking;  // the worker frees it
            break;
        default:
            break;
    }
}

void DeviceTracker::Recheck() {
    std::lock_guard guard(lock_);
    for (auto& e : devices_) {
        if (e.state == DeviceState::Idle && hooks_.isPaired(e.texts.deviceId)) {
            e.state = DeviceState::Checking;
            StartWorker(e);
        } else if (e.state == DeviceState::HandlerStarted && !hooks_.isPaired(e.texts.deviceId)) {
            e.state = DeviceState::Idle;
            hooks_.launch(e.texts, *e.handler, false);
        }
    }
}

void DeviceTracker::StartWorker(Entry& entry) {
    {
        std::lock_guard guard(workerLock_);
        ++workers_;
    }
    std::thread([this, e = &entry] { Work(e); }).detach();
}

void DeviceTracker::Work(Entry* entry) {
    for (bool again = true; again;) {
        again = false;
        DeviceTexts texts;
        bool checking;
        {
            std::lock_guard guard(lock_);
            texts = entry->texts;
            checking = entry->state == DeviceState::Checking;
        }
        std::optional<HandlerRecord> record;
        bool ok = false;
        if (checking) {
            record = hooks_.findHandler(texts);
            ok = record && hooks_.probe(texts);
        }
        std::lock_guard guard(lock_);
        const bool paired = ok && hooks_.isPaired(entry->texts.deviceId);
        switch (entry->state) {
            case DeviceState::Checking:
                if (paired) {
                    entry->state = DeviceState::HandlerStarted;
                    entry->handler = std::make_unique<HandlerRecord>(std::move(*record));
                    hooks_.launch(entry->texts, *entry->handler, true);
                } else {
                    entry->state = DeviceState::Idle;
                }
                break;
            case DeviceState::GoneWhileChecking:
                Remove(entry);
                break;
            case DeviceState::BackWhileChecking:
                entry->state = DeviceState::Checking;
                again = true;
                break;
            default:
                break;
        }
    }
    std::lock_guard guard(workerLock_);
    if (--workers_ == 0)
        workersDone_.notify_all();
}

void DeviceTracker::WaitForWorkers() {
    std::unique_lock guard(workerLock_);
    workersDone_.wait(guard, [this] { return workers_ == 0; });
}

void DeviceTracker::Shutdown() {
    {
        std::lock_guard guard(lock_);
        for (auto& e : devices_) {
            switch (e.state) {
                case DeviceState::Idle:
                    e.state = DeviceState::New;
                    break;
                case DeviceState::HandlerStarted:
                    e.state = DeviceState::New;
                    hooks_.launch(e.texts, *e.handler, false);
                    break;
                case DeviceState::Checking:
                case DeviceState::BackWhileChecking:
                    e.state = DeviceState::GoneWhileChecking;
                    break;
                default:
                    break;
            }
        }
    }
    WaitForWorkers();
    std::lock_guard guard(lock_);
    devices_.clear();
}

std::vector<std::pair<std::u16string, DeviceState>> DeviceTracker::Snapshot() const {
    std::lock_guard guard(lock_);
    std::vector<std::pair<std::u16string, DeviceState>> out;
    for (const auto& e : devices_)
        out.emplace_back(e.texts.deviceId, e.state);
    return out;
}

}  // namespace ptpenum
