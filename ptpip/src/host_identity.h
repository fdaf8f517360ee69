// The host identity sent in every Init Command Request: one per process,
// loaded again by each transport creation.
#pragma once

#include <memory>
#include <string>

#include "packets.h"

namespace ptpip {

struct HostIdentity {
    std::u16string name;  // at most 255 characters
    Guid guid{};
    std::u16string guidText;
};

// Reads DeviceName and DeviceGUID from the PTP-IP parameters key, making and
// storing a GUID when none is stored; falls back to the computer name.
void LoadHostIdentity();
// The identity as last loaded. A transport keeps the one it was made with, so
// a later load never moves the texts it has handed out.
std::shared_ptr<const HostIdentity> CurrentHostIdentity();

// Random 16 bytes marked as a version-4 GUID.
Guid NewGuid();

}  // namespace ptpip
