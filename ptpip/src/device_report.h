// A device report with storage for every text it points to, built by the
// discovery modules for one call of the report function.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ptpip/ptpi.h"

namespace ptpip {

class OwnedReport {
public:
    // vendor and product as reported: HexId(...) or "0".
    OwnedReport(std::uint32_t kind, std::u16string name, std::u16string deviceId,
                std::u16string vendor, std::u16string product);
    OwnedReport(const OwnedReport&) = delete;
    OwnedReport& operator=(const OwnedReport&) = delete;

    void SetExtraData(std::span<const std::uint8_t> bytes);
    void SetVersion(std::uint32_t version) { report_.version = version; }
    void SetApplications(const std::vector<std::u16string>& apps);

    // Valid while this object lives and is not changed.
    const PTPI_DEVICE_REPORT* get();

private:
    PTPI_DEVICE_REPORT report_{};
    std::u16string name_, deviceId_, vendor_, product_;
    std::vector<std::uint8_t> extra_;
    std::vector<std::u16string> apps_;
    std::vector<const char16_t*> appPointers_;
};

// Eight upper-case hexadecimal digits.
std::u16string HexId(std::uint32_t id);

}  // namespace ptpip
