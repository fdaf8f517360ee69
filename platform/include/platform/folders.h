// Where things live: the running program's own folder, the XDG base and user
// folders, the machine-wide data folder and a private temporary folder.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace platform {

enum class Folder {
    Home,     // $HOME, else the password database
    Config,   // $XDG_CONFIG_HOME, else ~/.config
    Data,     // $XDG_DATA_HOME, else ~/.local/share
    Cache,    // $XDG_CACHE_HOME, else ~/.cache
    Runtime,  // $XDG_RUNTIME_DIR, else /run/user/<uid>, else a private folder under the temp root
    Desktop,  // user folders: $XDG_<NAME>_DIR, then user-dirs.dirs, then ~/<Name>
    Documents,
    Downloads,
    Pictures,
    Music,
    Videos,
    MachineData,  // machine-wide: /var/lib/zorvel (see MachineDataFolder)
    Temp,         // private per-user temporary folder, mode 0700 (see PrivateTempFolder)
};

enum class CreateFolder { No, IfMissing };

// The absolute path of the running program (/proc/self/exe) and its folder.
std::filesystem::path ProgramPath();
std::filesystem::path ProgramFolder();

// The folder's path. With CreateFolder::IfMissing the folder and its parents are
// made (0700 for the folder itself when it is new; 0755 for MachineData). Runtime and Temp are
// always made and checked: owned by us, not a symbolic link, no access for others.
Result<std::filesystem::path> FolderPath(Folder folder, CreateFolder create = CreateFolder::No);

// $ZORVEL_MACHINE_DIR when set; else, when $ZORVEL_HIVE_DIR is set (tests), the
// folder "machine" beside it; else /var/lib/zorvel.
std::filesystem::path MachineDataFolder();

// ${TMPDIR:-/tmp}/zorvel-<uid>, made 0700 on first use. Refused (permission
// denied) when it exists but is a link, belongs to someone else or is writable by
// others; one of ours that others may only read is tightened to 0700.
Result<std::filesystem::path> PrivateTempFolder();

// Makes dir (and parents) and checks it as for the private folders above.
Result<std::filesystem::path> EnsurePrivateFolder(const std::filesystem::path& dir);

// The user folder of a user-dirs.dirs key such as "PICTURES", read from the
// given file text; empty when the key is absent. "$HOME/" is expanded with home.
std::filesystem::path ParseUserDirsEntry(std::string_view fileText, std::string_view key,
                                         const std::filesystem::path& home);

}  // namespace platform
