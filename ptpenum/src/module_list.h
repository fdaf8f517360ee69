// Which handler serves a device: the module list (a configuration file, else the
// registry), the score rules, the handler's command line and environment, and
// the lists this enumerator clears on unregister.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ptpenum {

struct ModuleMapping {
    std::string enumeratorId, cmdLine, appProtocol, productId, vendorId;
};

struct ModuleListConfig {
    std::string configVersion, lqxVersion, appCompatibilityVersion;  // read, not used further
    std::vector<ModuleMapping> mappings;
};

// The file's own fixed scan: no XML parser, no root element, no declaration.
// False rejects the whole file.
bool ReadModuleListConfig(std::string_view text, ModuleListConfig& out);

struct HandlerRecord {
    std::string enumeratorId;
    std::string cmdLine;
    bool builtIn = false;
};

// Score each mapping against the device and choose. File mappings' command
// lines are relative to `programFolder`; registry ones are taken as stored.
std::optional<HandlerRecord> FindModule(const std::vector<ModuleMapping>& mappings, bool fromFile,
                                        const std::filesystem::path& programFolder,
                                        const std::string& serviceName, const std::string& vendorId,
                                        const std::string& productId,
                                        const std::string& appProtocol);

// The image-transfer and print handlers of older set-ups are replaced by the
// message program with its message number.
std::string RewriteHandlerCommandLine(std::string cmdLine, const std::string& appProtocol);

// The hardware-id list of a device node: NUL-separated texts ending with an empty one.
std::u16string HardwareIdList(const std::u16string& vendorId, const std::u16string& productId);

// A device id from the network made safe to name a registry key or an object.
std::u16string MakeSafeDeviceId(std::u16string_view id);

// The module-list file to use: the user's data folder first, then the
// program's own. Only a regular file of the user (or root), not writable by
// others, counts.
std::optional<std::filesystem::path> LocateModuleListConfig(
    const std::filesystem::path& programFolder);
// Reads a located file (bounded in size); nothing when it is unusable.
std::optional<ModuleListConfig> LoadModuleListConfig(const std::filesystem::path& file);

// The registry module list under the enumerator key.
std::vector<ModuleMapping> ReadRegistryModuleList();

// The full choice for a device: file list when it is accepted, else the registry.
std::optional<HandlerRecord> ChooseHandler(const std::filesystem::path& programFolder,
                                           const std::string& serviceName,
                                           const std::string& vendorId,
                                           const std::string& productId,
                                           const std::string& appProtocol);

// Deletes the subkeys of "ModuleList" or "PairedList" that belong to this
// enumerator (enumeratorID empty or equal to the service name).
void ClearEnumeratorEntries(std::u16string_view listName, const std::string& serviceName);

// Records where the device-manager library keeps its shared memory.
void WriteSharedMemoryPath(const std::filesystem::path& programFolder);

// Whether a program or plug-in may be started from this path: a regular file
// owned by this user or root, in a folder owned by them, neither writable by
// group or others.
bool IsTrustedExecutableLocation(const std::filesystem::path& file);

// The variables a handler program gets, as NAME=value pairs.
struct DeviceTexts {
    std::u16string devicePath, friendlyName, deviceId, vendorId, productId, appProtocol;
};
std::vector<std::pair<std::string, std::string>> HandlerEnvironment(
    const DeviceTexts& device, const std::filesystem::path& transportPath);

}  // namespace ptpenum
