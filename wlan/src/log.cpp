#include "log.h"

#include <cstdarg>
#include <cstdio>

namespace KWIKLET {

void KwikletWifiLog(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::puts(text);
}

}  // namespace KWIKLET
