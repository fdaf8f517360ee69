// The start-up loaders of the three configuration files: each reads its file
// whole from the configuration folder and hands the text to its ConfigXml
// reader. A missing, empty or unreadable category or camera file, or text its
// reader refuses, sets the session's configMissing flag (the link file's
// failure does not); nothing here ever clears it.
#pragma once

#include <filesystem>

class DeviceSession;

enum class ConfigFile { kCategories, kCameras, kLinks };

inline constexpr const char* kCategoryConfigFileName = "CameraCatagory.config";
inline constexpr const char* kCameraConfigFileName = "ZorvelPIDs.config";
inline constexpr const char* kLinkConfigFileName = "ServerLinkVer.xml";

// A configuration file is small; anything larger is not one of ours.
inline constexpr std::size_t kMaxConfigFileBytes = 4u * 1024u * 1024u;

const char* ConfigFileName(ConfigFile file);

// True when the file was read and its reader understood it.
bool LoadConfigFile(const std::filesystem::path& folder, ConfigFile file, DeviceSession& session);
bool LoadConfigFile(const std::filesystem::path& folder, ConfigFile file);

// All three, in the order start-up reads them (cameras, categories, links);
// true when every one loaded.
bool LoadConfigFiles(const std::filesystem::path& folder, DeviceSession& session);
bool LoadConfigFiles(const std::filesystem::path& folder);
