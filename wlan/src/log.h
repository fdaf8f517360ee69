#pragma once

namespace KWIKLET {

// One line to the standard output, at most 4096 bytes. Never given a key.
void KwikletWifiLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace KWIKLET
