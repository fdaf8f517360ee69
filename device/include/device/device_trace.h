// Debug traces of the device session: operation names and results only,
// never data phases (they carry passwords and keys).
#pragma once

#include <functional>
#include <string_view>

// Writes to stderr when LW_DEVICE_TRACE is set, and to the sink when one is set.
void DeviceTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// For tests: receives every trace line.
void SetDeviceTraceSink(std::function<void(std::string_view)> sink);
