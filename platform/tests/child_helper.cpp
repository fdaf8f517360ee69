// A child program for the process and cross-process tests.
//   exit CODE                 exits with CODE
//   sleep MS                  sleeps, then exits 0
//   hold-mutex NAME MARKER    locks the named mutex, creates MARKER, sleeps forever
//   set-event NAME            sets the named event
//   env NAME OUT              writes the variable's value to OUT
//   fds OUT                   writes the numbers of its open descriptors to OUT
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/sync.h"

int main(int argc, char** argv) {
    if (argc < 2)
        return 100;
    const std::string mode = argv[1];
    if (mode == "exit" && argc == 3)
        return std::atoi(argv[2]);
    if (mode == "sleep" && argc == 3) {
        platform::Sleep(platform::Millis(std::atoi(argv[2])));
        return 0;
    }
    if (mode == "hold-mutex" && argc == 4) {
        auto mutex = platform::NamedMutex::Create(argv[2]);
        if (!mutex || mutex->Lock(platform::kInfinite) == platform::WaitResult::Failed)
            return 101;
        std::ofstream(argv[3]) << getpid();
        for (;;)
            pause();
    }
    if (mode == "set-event" && argc == 3) {
        auto event = platform::NamedEvent::Create(argv[2], platform::ResetMode::Auto);
        if (!event)
            return 102;
        event->Set();
        return 0;
    }
    if (mode == "env" && argc == 4) {
        const char* v = std::getenv(argv[2]);
        std::ofstream(argv[3]) << (v ? v : "(unset)");
        return 0;
    }
    if (mode == "fds" && argc == 3) {
        std::string list;  // gathered before the output file adds a descriptor
        DIR* d = opendir("/proc/self/fd");
        if (!d)
            return 103;
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' && std::atoi(e->d_name) != dirfd(d))
                list += std::string(e->d_name) + "\n";
        closedir(d);
        std::ofstream(argv[2]) << list;
        return 0;
    }
    return 100;
}
