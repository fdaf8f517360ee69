#include "device/device_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_lock;
std::function<void(std::string_view)> g_sink;
}  // namespace

void SetDeviceTraceSink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(g_lock);
    g_sink = std::move(sink);
}

void DeviceTrace(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard lock(g_lock);
    if (g_sink)
        g_sink(text);
    if (std::getenv("LW_DEVICE_TRACE"))
        std::fprintf(stderr, "device: %s\n", text);
}
