#include "device_report.h"

namespace ptpip {

std::u16string HexId(std::uint32_t id) {
    constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string out(8, u'0');
    for (int i = 7; i >= 0; --i, id >>= 4)
        out[static_cast<std::size_t>(i)] = kDigits[id & 0xF];
    return out;
}

OwnedReport::OwnedReport(std::uint32_t kind, std::u16string name, std::u16string deviceId,
                         std::u16string vendor, std::u16string product)
    : name_(std::move(name)),
      deviceId_(std::move(deviceId)),
      vendor_(std::move(vendor)),
      product_(std::move(product)) {
    report_.size = sizeof(PTPI_DEVICE_REPORT);
    report_.kind = kind;
}

void OwnedReport::SetExtraData(std::span<const std::uint8_t> bytes) {
    extra_.assign(bytes.begin(), bytes.end());
}

void OwnedReport::SetApplications(const std::vector<std::u16string>& apps) {
    apps_ = apps;
}

const PTPI_DEVICE_REPORT* OwnedReport::get() {
    report_.name = name_.c_str();
    report_.deviceId = deviceId_.c_str();
    report_.transportKind = u"PTPIP";
    report_.vendorId = vendor_.c_str();
    report_.productId = product_.c_str();
    report_.extraData = extra_.empty() ? nullptr : extra_.data();
    report_.extraDataLength = extra_.size();
    if (apps_.empty()) {
        report_.applications = nullptr;
    } else {
        appPointers_.clear();
        for (const auto& a : apps_)
            appPointers_.push_back(a.c_str());
        appPointers_.push_back(nullptr);
        report_.applications = appPointers_.data();
    }
    return &report_;
}

}  // namespace ptpip
