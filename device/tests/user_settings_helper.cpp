// The settings a user's wizard keeps, written and read from a process of a
// user the tests choose. Commands:
//   write-password <guid> <password>   exits 0 when stored
//   read-password <guid>               prints the password remembered (or nothing)
//   language                           prints the language setting
#include <cstdio>
#include <string>

#include "device/app_settings.h"
#include "platform/text.h"

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "write-password" && argc == 4)
        return DeviceKeyRegistry::Write(platform::Utf8ToUtf16(argv[2]), argv[3]) ? 0 : 1;
    if (cmd == "read-password" && argc == 3) {
        std::printf("[%s]\n", DeviceKeyRegistry::Read(platform::Utf8ToUtf16(argv[2])).c_str());
        return 0;
    }
    if (cmd == "language" && argc == 2) {
        std::printf("[%s]\n", GetLanguageSetting().c_str());
        return 0;
    }
    std::fprintf(stderr, "usage: %s write-password|read-password|language ...\n", argv[0]);
    return 64;
}
