// The enumerator program: start-up, its commands, the user service it
// installs, and the enumeration loop over the device-manager library.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "command_line.h"
#include "device_tracker.h"
#include "platform/dynlib.h"
#include "platform/sync.h"

namespace ptpenum {

// The one error of the program: a text and, when a system call failed, its code.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& text, std::int64_t code = 0);
    std::int64_t code() const { return code_; }

private:
    std::int64_t code_;
};
// "text\r\nSystem error 0x<CODE>: <message>" (the text alone when code is 0).
std::string FormatSystemError(const std::string& text, std::int64_t code);

class PtpEnumApp {
public:
    // program: the running program's path (its base name and .cfg file follow from it).
    explicit PtpEnumApp(std::filesystem::path program);
    ~PtpEnumApp();

    // Runs the command line (the arguments after the program name); the exit code.
    int Run(const std::vector<std::string>& arguments);

    const std::string& ServiceName() const { return serviceName_; }
    // Asks a running loop to end (the service's stop, or SIGTERM).
    void Stop();
    // Asks the loop for a refresh of the device list.
    void Update();

private:
    void Dispatch(const CommandLine& line);
    void Register();
    void Unregister();
    void Disable();
    void ForUpdater();
    void RunForeground();
    void RunAsService();
    void RemoveService();
    void InstallService();
    void StopRunningInstance();
    void RunDnsSdInstaller();
    void LoadTransportModule();
    void EnumLoop();
    bool IsPairedWithThisEnumerator(const std::u16string& deviceId) const;
    bool Probe(const DeviceTexts& device);
    void LaunchDeviceHandler(const DeviceTexts& device, const HandlerRecord& record, bool arrival);
    template <typename Fn>
    Fn* Entry(const char* name) const {
        return module_.IsLoaded() ? module_.Bind<Fn>(name) : nullptr;
    }
    static void EnumRoutine(void* context, const char16_t* path, const LhmDeviceReport* report);

    std::filesystem::path program_;
    std::string baseName_, serviceName_, dllName_;
    std::filesystem::path resolvedDll_;
    Command command_ = Command::Run;
    std::optional<platform::NamedEvent> stopEvent_, updateEvent_;
    std::optional<platform::NamedMutex> instanceMutex_;
    bool instanceExists_ = false;
    platform::DynamicLibrary module_;
    void* transport_ = nullptr;
    std::unique_ptr<DeviceTracker> tracker_;
    std::atomic<bool> stopping_{false};
};

}  // namespace ptpenum
