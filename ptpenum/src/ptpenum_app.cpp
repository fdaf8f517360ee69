/*
 * Runs one command per process: it installs, removes or stops the user service, or loops over
 * camera reports from a transport library loaded at run time. Run opens the named events and mutex
 * through which separate processes signal each other, then dispatches. In the loop the library
 * calls EnumRoutine, which feeds the tracker; the tracker's hooks come back here to check pairing,
 * choose a handler, probe the device and launch the handler. LoadTransportModule must succeed
 * before the hooks or InstallService are used, since they need the library or its path.
 */
#include "ptpenum_app.h"

#include <signal.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "enum_keys.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/text.h"
#include "sleep_watch.h"

namespace ptpenum {

namespace fs = std::filesystem;
using platform::Millis;
using platform::WaitResult;

namespace {

constexpr Millis kStopInstanceBound{5000};
constexpr Millis kBusyRetry{5000};
constexpr Millis kLoopTick{250};
constexpr std::uint32_t kApiVersionWithPing = 0x20003;
constexpr const char* kUpdateEventName = "PtpEnumUpdateEvent";

void Log(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

std::string Narrow(const std::u16string& text) {
    return platform::Utf16ToUtf8(text);
}

// The value of key in [section] of an ini-style file, both names matched
// without regard to case; empty when absent.
std::string ProfileString(const fs::path& file, const char* section, const char* key) {
    // A file that can't be opened yields an empty result. The first match wins and nothing is
    // trimmed: "svcName=cam" gives "cam", but "svcName =cam" is no match, since its key ends in a
    // space.
    std::ifstream in(file);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            inSection = strcasecmp(line.substr(1, line.size() - 2).c_str(), section) == 0;
            continue;
        }
        const auto eq = line.find('=');
        if (inSection && eq != std::string::npos &&
            strcasecmp(line.substr(0, eq).c_str(), key) == 0)
            return line.substr(eq + 1);
    }
    return {};
}

void WaitForDnsSd() {
    // Avahi is the system's own service: it is never installed or removed
    // here, only waited for, within a bound, so a camera's announcement is heard.
    const char* socket = "/run/avahi-daemon/socket";
    // Four checks a second: the default 5 gives 21 checks with 20 pauses between them, 5 seconds
    // in all; 0 gives a single check. Running out of time is only logged and does not fail the
    // caller.
    int seconds = 5;
    if (const char* s = std::getenv("ZORVEL_DNSSD_WAIT_SECONDS"))
        seconds = std::atoi(s);
    struct stat st {};
    for (int i = 0; i <= seconds * 4; ++i) {
        if (stat(socket, &st) == 0)
            return;
        if (i < seconds * 4)
            platform::Sleep(Millis(250));
    }
    Log("Avahi is not running: cameras announced by DNS-SD are found once it runs");
}

}  // namespace

std::string FormatSystemError(const std::string& text, std::int64_t code) {
    if (code == 0)
        return text;
    char line[160];
    std::snprintf(line, sizeof line, "System error 0x%llX: ",
                  static_cast<unsigned long long>(static_cast<std::uint32_t>(code)));
    // Only 1 to 4095 is looked up as an errno value; other codes print as a bare number. On Linux,
    // code 2 with the text "Can't load x" gives that text, a line break, then "System error 0x2:
    // No such file or directory".
    std::string message = code > 0 && code < 4096 ? std::strerror(int(code)) : "";
    while (!message.empty() && static_cast<unsigned char>(message.back()) < '!')
        message.pop_back();
    return text + (text.empty() ? "" : "\r\n") + line + message;
}

Exception::Exception(const std::string& text, std::int64_t code)
    : std::runtime_error(FormatSystemError(text, code)), code_(code) {}

PtpEnumApp::PtpEnumApp(fs::path program) : program_(std::move(program)) {
    const ProgramNames names = NamesFromProgramPath(program_);
    baseName_ = names.baseName;
    serviceName_ = ProfileString(names.configurationFile, "Config", "svcName");
    if (serviceName_.empty())
        serviceName_ = baseName_;
}

// The tracker goes first because its hooks call into this object and the transport. The release
// runs in the body, while module_ is still loaded, since members are destroyed only afterwards.
PtpEnumApp::~PtpEnumApp() {
    tracker_.reset();
    if (transport_)
        if (auto release = Entry<std::int32_t(void*)>("LHMPtpiTransportRelease"))
            release(transport_);
}

// The flag serves this process's loop and callback; the event also wakes Probe's busy wait. Before
// Run creates the event, only the flag is set.
void PtpEnumApp::Stop() {
    stopping_ = true;
    if (stopEvent_)
        stopEvent_->Set();
}

void PtpEnumApp::Update() {
    if (updateEvent_)
        updateEvent_->Set();
}

int PtpEnumApp::Run(const std::vector<std::string>& arguments) {
    try {
        auto line = ParseCommandLine(arguments);
        if (!line)
            throw Exception(UsageText(baseName_));
        command_ = line->command;
        dllName_ = line->dllName;
        auto update = platform::NamedEvent::Create(kUpdateEventName, platform::ResetMode::Manual);
        if (!update)
            throw Exception("", update.error().value());
        updateEvent_ = std::move(*update);
        // The service command takes no mutex, so instanceMutex_ stays empty for it and must not be
        // locked. For the other commands, an existing name is taken as another instance.
        if (command_ != Command::Service) {
            auto mutex = platform::NamedMutex::Create(serviceName_ + "Mutex");
            if (!mutex)
                throw Exception("", mutex.error().value());
            instanceExists_ = mutex->state() == platform::NameState::AlreadyExisted;
            instanceMutex_ = std::move(*mutex);
        }
        auto stop =
            platform::NamedEvent::Create(serviceName_ + "StopEvent", platform::ResetMode::Manual);
        if (!stop)
            throw Exception("", stop.error().value());
        stopEvent_ = std::move(*stop);
        Dispatch(*line);
        return 0;
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 255;
    }
}

void PtpEnumApp::Dispatch(const CommandLine& line) {
    switch (line.command) {
        case Command::Register:
            return Register();
        case Command::Unregister:
            return Unregister();
        case Command::Service:
            return RunAsService();
        case Command::Run:
            return RunForeground();
        case Command::Disable:
            return Disable();
        case Command::ForUpdater:
            return ForUpdater();
    }
}

// The library is loaded before the install so that resolvedDll_ is set for the service's command.
// StopRunningInstance may have set the manual-reset stop event, which would end the new service's
// loop on its first check, so it is reset first.
void PtpEnumApp::Register() {
    RemoveService();
    StopRunningInstance();
    RunDnsSdInstaller();
    LoadTransportModule();
    stopEvent_->Reset();
    InstallService();
}

void PtpEnumApp::Unregister() {
    RemoveService();
    StopRunningInstance();
    ClearEnumeratorEntries(u"ModuleList", serviceName_);
    ClearEnumeratorEntries(u"PairedList", serviceName_);
}

void PtpEnumApp::Disable() {
    if (auto ec = platform::StopUserService(serviceName_))
        throw Exception("Can't stop the service", ec.value());
}

void PtpEnumApp::ForUpdater() {
    RemoveService();
    StopRunningInstance();
}

void PtpEnumApp::RunForeground() {
    // The mutex reveals another foreground run, the query reveals the service, which takes no
    // mutex. The lock taken next is kept while the loop runs, and StopRunningInstance waits on it.
    if (instanceExists_ ||
        platform::QueryUserService(serviceName_) == platform::UserServiceState::Running)
        throw Exception("PtpEnum is already running");
    (void)instanceMutex_->Lock(platform::kInfinite);
    EnumLoop();
}

void PtpEnumApp::RunAsService() {
    EnumLoop();
}

void PtpEnumApp::RemoveService() {
    if (auto ec = platform::RemoveUserService(serviceName_))
        throw Exception("Can't delete service", ec.value());
}

void PtpEnumApp::InstallService() {
    platform::UserServiceDefinition service;
    service.name = serviceName_;
    service.description = "Finds paired cameras on the network and starts their handlers";
    // The path is absolute, so the service loads the library that was just tried, whatever its
    // working directory. It is empty until LoadTransportModule has run.
    service.command = {program_.string(), "-a", "-d=" + resolvedDll_.string()};
    if (auto ec = platform::InstallUserService(service))
        throw Exception(ec == std::errc::io_error || ec == std::errc::timed_out
                            ? "Can't start the service"
                            : "Can't create the service",
                        ec.value());
}

// Sets the shared stop event, then waits up to 5 seconds for the mutex that a foreground run holds
// while it loops. Once gained, it is given back at once; on a timeout the caller goes on without
// an error.
void PtpEnumApp::StopRunningInstance() {
    if (!instanceExists_)
        return;
    stopEvent_->Set();
    if (instanceMutex_->Lock(kStopInstanceBound) != WaitResult::TimedOut)
        instanceMutex_->Unlock();
}

void PtpEnumApp::RunDnsSdInstaller() {
    WaitForDnsSd();
}

void PtpEnumApp::LoadTransportModule() {
    if (transport_)
        return;
    // Gives 1 when the library can't be loaded or lacks the entry point, otherwise the library's
    // own result. module_ takes the library before the transport is made, because a transport is
    // usable only while its code stays loaded.
    auto create = [this](const std::string& name) -> std::int32_t {
        auto library = platform::DynamicLibrary::Load(name);
        if (!library)
            return 1;
        auto make = library->Bind<std::int32_t(void**)>("LHMPtpiModuleCreateTransport");
        if (!make)
            return 1;
        module_ = std::move(*library);
        void* transport = nullptr;
        const std::int32_t r = make(&transport);
        transport_ = r == 0 ? transport : nullptr;
        return r;
    };
    const std::string defaultName = (program_.parent_path() / "ZvHightarn.dll").string();
    if (dllName_.empty() && create(defaultName) == 0) {
        resolvedDll_ = fs::absolute(module_.path());
        return;
    }
    const std::string name = dllName_.empty() ? defaultName : dllName_;
    const std::int32_t r = create(name);
    // A library that loads but makes no transport cannot serve the loop either.
    if (r != 0 || !transport_)
        throw Exception("Can't load " + name, r);
    resolvedDll_ = fs::absolute(module_.path());
    WriteSharedMemoryPath(program_.parent_path());
}

// A missing key, a missing value or a wrong type counts as not paired. The owner must match the
// service name exactly, case included, and bit 0 of the first flags byte must be set: 3 passes, 2
// does not.
bool PtpEnumApp::IsPairedWithThisEnumerator(const std::u16string& deviceId) const {
    auto key = platform::RegKey::Open(platform::RegHive::LocalMachine,
                                      std::u16string(kParametersKey) + u"\\PairedList\\" + deviceId,
                                      platform::RegAccess::Read);
    if (!key)
        return false;
    platform::RegValue id;
    if (key.key.QueryValue(u"enumeratorID", id) != platform::RegStatus::Success ||
        id.type != platform::RegType::Sz)
        return false;
    std::u16string text;
    (void)key.key.GetString(u"enumeratorID", text);
    if (Narrow(text) != serviceName_)
        return false;
    platform::RegValue flags;
    if (key.key.QueryValue(u"flags", flags) != platform::RegStatus::Success ||
        flags.type != platform::RegType::Dword || flags.data.empty())
        return false;
    return (flags.data[0] & 1) != 0;
}

// Tells whether a paired device answers. A library that reports no version, or 0x20003 or lower,
// or that has no ping entry is not asked, and its paired devices count as present.
bool PtpEnumApp::Probe(const DeviceTexts& device) {
    if (!IsPairedWithThisEnumerator(device.deviceId))
        return false;
    std::uint32_t version = 0;
    if (auto get = Entry<std::int32_t(void*, std::uint32_t*)>("LHMPtpiTransportGetApiVersion"))
        if (get(transport_, &version) < 0)
            version = 0;
    auto ping =
        Entry<std::int32_t(void*, const char16_t*, std::uint32_t)>("LHMPtpiTransportPingDev");
    if (version <= kApiVersionWithPing || !ping)
        return true;
    // A busy device is asked again every 5 seconds, with no limit on tries. Waiting on the stop
    // event lets a stop end the pause at once, and being manual-reset it stays set for the main
    // loop.
    for (;;) {
        const std::int32_t r = ping(transport_, device.devicePath.c_str(), 0);
        if (r == 0)
            return true;
        if (r != kLhmBusy || stopEvent_->Wait(kBusyRetry) != WaitResult::TimedOut)
            return false;
    }
}

void PtpEnumApp::LaunchDeviceHandler(const DeviceTexts& device, const HandlerRecord& record,
                                     bool arrival) {
    if (record.builtIn) {
        auto addRemove = Entry<std::int32_t(const LhmAddRemoveDeviceBlock*)>("LHMAddRemoveDevice");
        if (!addRemove)
            return;
        static const unsigned char kImageClass[16] = {0xC6, 0x1F, 0xDD, 0x6B, 0x0F, 0x81,
                                                      0xD0, 0x11, 0xBE, 0xC7, 0x08, 0x00,
                                                      0x2B, 0xE2, 0x09, 0x2F};
        // The block carries bare pointers, so this list needs a name of its own to stay alive
        // until addRemove returns.
        const std::u16string ids = HardwareIdList(device.vendorId, device.productId);
        const LhmAddRemoveDeviceBlock block{arrival ? 1u : 0u,
                                            0,
                                            kImageClass,
                                            device.deviceId.c_str(),
                                            ids.c_str(),
                                            u"VBUS\\PTPIP",
                                            device.friendlyName.c_str(),
                                            device.devicePath.c_str(),
                                            device.devicePath.c_str(),
                                            device.vendorId.c_str(),
                                            device.productId.c_str()};
        addRemove(&block);
        Log(std::string(arrival ? "device node added for " : "device node removed for ") +
            Narrow(device.friendlyName));
        return;
    }
    // Only built-in handlers hear of a departure; a handler program is started on arrival and is
    // neither told nor ended here.
    if (!arrival || record.cmdLine.empty())
        return;
    const std::string cmdLine =
        RewriteHandlerCommandLine(record.cmdLine, Narrow(device.appProtocol));
    std::vector<std::string> words = platform::SplitCommandLine(cmdLine);
    if (words.empty())
        return;
    fs::path program = words.front();
    if (!fs::exists(program) && fs::exists(platform::ProgramFileName(program)))
        program = platform::ProgramFileName(program);
    if (!IsTrustedExecutableLocation(program)) {
        Log("handler not started: " + program.string() +
            " is not a program only this user or root can change");
        return;
    }
    words.erase(words.begin());
    platform::StartOptions options;
    options.environment = platform::EnvironmentWith(HandlerEnvironment(device, resolvedDll_));
    auto process = platform::Process::Start(program, words, options);
    Log(process ? "handler " + program.filename().string() + " started for " +
                      Narrow(device.friendlyName)
                : "handler " + program.string() + " could not start: " + process.error().message());
}

// The library takes a plain function, so the object comes back as the context given at
// registration. Reports that come before the tracker exists or after a stop are dropped.
void PtpEnumApp::EnumRoutine(void* context, const char16_t* path, const LhmDeviceReport* report) {
    auto* self = static_cast<PtpEnumApp*>(context);
    if (self->stopping_ || !self->tracker_)
        return;
    self->tracker_->OnReport(path, report);
}

void PtpEnumApp::EnumLoop() {
    // SIGTERM (the unit's stop) and SIGINT end the loop; every thread made from
    // here on has them blocked, and one thread takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::atomic<bool> loopDone{false};
    std::thread signalThread([&] {
        // The quarter-second limit lets the thread notice loopDone when no signal comes; without
        // it the join at the end would hang.
        const timespec tick{0, 250'000'000};
        while (!loopDone) {
            if (sigtimedwait(&signals, nullptr, &tick) > 0) {
                Log("stop requested");
                Stop();
            }
        }
    });

    try {
        LoadTransportModule();
    } catch (...) {
        // Destroying a std::thread that is still joinable terminates the program, so the thread is
        // ended and joined before the error goes on to Run.
        loopDone = true;
        signalThread.join();
        throw;
    }
    // Made before the routine is registered, because EnumRoutine drops reports while there is no
    // tracker. The hooks are given by position: pairing, handler choice, probe, launch.
    tracker_ = std::make_unique<DeviceTracker>(DeviceTracker::Hooks{
        [this](const std::u16string& id) { return IsPairedWithThisEnumerator(id); },
        [this](const DeviceTexts& d) {
            return ChooseHandler(program_.parent_path(), serviceName_, Narrow(d.vendorId),
                                 Narrow(d.productId), Narrow(d.appProtocol));
        },
        [this](const DeviceTexts& d) { return Probe(d); },
        [this](const DeviceTexts& d, const HandlerRecord& r, bool arrival) {
            LaunchDeviceHandler(d, r, arrival);
        },
    });
    using SetRoutine = std::int32_t(void*, std::uint32_t, LhmEnumRoutine, void*);
    if (auto set = Entry<SetRoutine>("LHMPtpiTransportSetEnumRoutine"))
        set(transport_, 1, &EnumRoutine, this);
    // Waking from suspend asks for the same refresh as the update event.
    SleepWatch sleepWatch([this] {
        Log("resumed from suspend");
        Update();
    });
    Log("enumerator " + serviceName_ + " running");
    // A stop is noticed between waits of at most 250 ms. stopping_ covers Stop in this process;
    // the event also covers another process, such as one that unregisters.
    while (!stopping_ && stopEvent_->Wait(Millis(0)) == WaitResult::TimedOut) {
        if (updateEvent_->Wait(kLoopTick) != WaitResult::Signalled)
            continue;
        // Reset before the work, so an update that arrives during the refresh is kept for another
        // pass; resetting afterwards would lose it.
        updateEvent_->Reset();
        Log("refreshing the device list");
        if (auto refresh = Entry<std::int32_t(void*)>("LHMPtpiTransportRefreshEnum"))
            refresh(transport_);
        tracker_->Recheck();
    }
    // A stop from another process sets only the event, so the flag is set here to make EnumRoutine
    // drop late reports before the tracker shuts down.
    stopping_ = true;
    if (auto set = Entry<SetRoutine>("LHMPtpiTransportSetEnumRoutine"))
        set(transport_, 1, &EnumRoutine, this);
    tracker_->Shutdown();
    loopDone = true;
    signalThread.join();
    Log("enumerator " + serviceName_ + " stopped");
}

}  // namespace ptpenum
