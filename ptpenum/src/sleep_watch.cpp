/*
 * Listens on the system bus in a thread of its own and runs the given callback there when logind
 * reports the end of a sleep; the destructor raises quit_ and joins the thread, which frees the
 * bus objects as it ends.
 */
#include "sleep_watch.h"

#include <systemd/sd-bus.h>

namespace ptpenum {

namespace {

int OnPrepareForSleep(sd_bus_message* message, void* user, sd_bus_error*) {
    // sd-bus stores a "b" value as an int, so a bool here would be overrun.
    int sleeping = 0;
    if (sd_bus_message_read(message, "b", &sleeping) >= 0 && !sleeping)
        (*static_cast<std::function<void()>*>(user))();
    return 0;
}

}  // namespace

SleepWatch::SleepWatch(std::function<void()> onResume) : onResume_(std::move(onResume)) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0)
        return;
    sd_bus_slot* slot = nullptr;
    // The match keeps the address of onResume_, so this object must not move.
    if (sd_bus_match_signal(bus, &slot, "org.freedesktop.login1", "/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager", "PrepareForSleep", &OnPrepareForSleep,
                            &onResume_) < 0) {
        sd_bus_unref(bus);
        return;
    }
    watching_ = true;
    thread_ = std::thread([this, bus, slot] {
        while (!quit_) {
            const int r = sd_bus_process(bus, nullptr);
            if (r < 0)
                break;
            if (r == 0)
                (void)sd_bus_wait(bus, 250'000);  // wakes for quit within a quarter second
        }
        sd_bus_slot_unref(slot);
        sd_bus_flush_close_unref(bus);
    });
}

SleepWatch::~SleepWatch() {
    quit_ = true;
    if (thread_.joinable())
        thread_.join();
}

}  // namespace ptpenum
