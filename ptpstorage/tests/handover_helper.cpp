// A storage host's hand-over alone: takes the device named on the command
// line, says so, and lets go when another host asks.
#include <cstdio>
#include <string>

#include "instance_manager.h"
#include "platform/text.h"

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    ptpstorage::VLInstanceManagerWin instances("ZvPtpipStorage");
    bool handedOver = false;
    instances.SetHandOverCallback([&] { handedOver = true; });
    if (!instances.Register(platform::Utf8ToUtf16(argv[1])) || !instances.Acquire())
        return 1;
    std::printf("acquired\n");
    std::fflush(stdout);
    while (!handedOver) {
        platform::Sleep(platform::Millis(100));
        instances.Poll();
    }
    std::printf("handed over\n");
    return 0;
}
