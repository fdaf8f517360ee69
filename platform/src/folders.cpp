/*
 * Works out where the user's, the program's and the machine's folders are, and creates them where
 * asked. FolderPath is the main entry: it finds a path from an environment variable, a
 * configuration file or a fixed default, in that order where they apply, and passes it to Ensure
 * or EnsurePrivateFolder. Ensure leaves the permissions of an existing folder alone, while
 * EnsurePrivateFolder insists on a folder that belongs to us and closes it to others. An empty
 * path is the helpers' sign for "not found", which sends the caller on to the next source. Nothing
 * is cached, so a changed environment shows in the next call.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace platform {
namespace fs = std::filesystem;
namespace {

std::string EnvOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// XDG says relative paths in these variables are invalid and must be ignored.
fs::path AbsoluteEnv(const char* name) {
    // An unset variable gives an empty path, which isn't absolute either, so callers need to test
    // only for empty.
    fs::path p = EnvOrEmpty(name);
    return p.is_absolute() ? p : fs::path();
}

// HOME wins over the user database, so a caller can redirect the folders derived from it. The root
// folder is the last resort, which keeps the result absolute.
fs::path HomeFolder() {
    if (fs::path home = AbsoluteEnv("HOME"); !home.empty())
        return home;
    // getpwuid_r puts its strings in this buffer and pw.pw_dir points into it, so the path must be
    // copied out before the function returns.
    std::array<char, 4096> buf{};
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && pw.pw_dir)
        return pw.pw_dir;
    return "/";
}

fs::path BaseFolder(const char* var, const char* fallbackUnderHome) {
    if (fs::path p = AbsoluteEnv(var); !p.empty())
        return p;
    return HomeFolder() / fallbackUnderHome;
}

// key is the middle of the XDG variable name, and fallback is a folder under home. The two can
// differ: Downloads is looked up as XDG_DOWNLOAD_DIR.
struct UserDir {
    Folder folder;
    const char* key;
    const char* fallback;
};
constexpr UserDir kUserDirs[] = {
    {Folder::Desktop, "DESKTOP", "Desktop"},
    {Folder::Documents, "DOCUMENTS", "Documents"},
    {Folder::Downloads, "DOWNLOAD", "Downloads"},
    {Folder::Pictures, "PICTURES", "Pictures"},
    {Folder::Music, "MUSIC", "Music"},
    {Folder::Videos, "VIDEOS", "Videos"},
};

// The environment comes first, then the same name in user-dirs.dirs, then the English default. A
// missing file or a useless entry just leads to the default.
fs::path UserFolder(const UserDir& d) {
    const fs::path home = HomeFolder();
    const std::string var = std::string("XDG_") + d.key + "_DIR";
    if (fs::path p = AbsoluteEnv(var.c_str()); !p.empty())
        return p;
    std::ifstream in(BaseFolder("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
    if (in) {
        std::stringstream text;
        text << in.rdbuf();
        if (fs::path p = ParseUserDirsEntry(text.str(), d.key, home); !p.empty())
            return p;
    }
    return home / d.fallback;
}

// Tries the session's folder, then /run/user/<uid>, then a folder of ours under the temporary one.
// Whichever is chosen goes through EnsurePrivateFolder, so a set but unsuitable XDG_RUNTIME_DIR is
// an error and not a reason to try the next.
Result<fs::path> RuntimeFolder() {
    if (fs::path p = AbsoluteEnv("XDG_RUNTIME_DIR"); !p.empty())
        return EnsurePrivateFolder(p);
    // Without a session (root in CI, cron) the login manager's folder may still exist.
    const fs::path run = fs::path("/run/user") / std::to_string(getuid());
    struct stat st {};
    // The folder has to be there already, as a real directory that we own and can write to.
    // Otherwise the temporary folder is used, and no attempt is made to create one in /run/user.
    if (lstat(run.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
        access(run.c_str(), W_OK) == 0)
        return EnsurePrivateFolder(run);
    fs::path tmp = AbsoluteEnv("TMPDIR");
    if (tmp.empty())
        tmp = "/tmp";
    return EnsurePrivateFolder(tmp / ("zorvel-runtime-" + std::to_string(getuid())));
}

Result<fs::path> Ensure(const fs::path& p, CreateFolder create,
                        fs::perms mode = fs::perms::owner_all) {
    // Without creation the path is returned unchecked and may not exist.
    if (create == CreateFolder::No)
        return p;
    std::error_code ec;
    // Asked before creating, because the mode is meant for a folder made here; one that existed
    // keeps the permissions its owner chose.
    const bool existed = fs::exists(p, ec);
    fs::create_directories(p, ec);
    if (ec)
        return ec;
    if (!existed)
        fs::permissions(p, mode, fs::perm_options::replace, ec);
    return p;
}

}  // namespace

// Follows the kernel's link to the running executable. If it cannot be read the result is empty,
// and so is ProgramFolder().
fs::path ProgramPath() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

fs::path ProgramFolder() {
    return ProgramPath().parent_path();
}

fs::path MachineDataFolder() {
    if (fs::path p = AbsoluteEnv("ZORVEL_MACHINE_DIR"); !p.empty())
        return p;
    // The machine folder becomes a sibling of the hive folder: /srv/x/hive gives /srv/x/machine.
    if (fs::path hive = AbsoluteEnv("ZORVEL_HIVE_DIR"); !hive.empty())
        return hive.lexically_normal().parent_path() / "machine";
    return "/var/lib/zorvel";
}

// Used for folders whose contents other users must not see or change. An existing folder is
// checked like a new one, and the path is returned only if it passes.
Result<fs::path> EnsurePrivateFolder(const fs::path& dir) {
    std::error_code ec;
    if (!fs::exists(dir, ec)) {
        // An error here isn't examined, since the mkdir that follows fails in turn and reports it.
        if (!dir.parent_path().empty())
            fs::create_directories(dir.parent_path(), ec);
        // The folder is closed to others from the moment it exists. EEXIST means another process
        // made it in between, and the checks below decide whether it will do.
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            return LastSystemError();
    }
    // lstat shows a planted link as a link, so it is refused. Mode 0775 has a bit of 022 set and
    // is refused as well; 0755 has only bits of 077 and is tightened to 0700.
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0)
        return LastSystemError();
    // Writable by others, someone could have planted files in it already: refuse.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022) != 0)
        return MakeError(std::errc::permission_denied);
    // Only readable by others (as a build tool makes folders): ours, so tighten it.
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0)
        return LastSystemError();
    return dir;
}

// The user id in the name gives users who share /tmp a folder each.
Result<fs::path> PrivateTempFolder() {
    fs::path tmp = AbsoluteEnv("TMPDIR");
    if (tmp.empty())
        tmp = "/tmp";
    return EnsurePrivateFolder(tmp / ("zorvel-" + std::to_string(getuid())));
}

// Returns the first usable entry for the key, or an empty path. With home /home/u,
// XDG_MUSIC_DIR="$HOME/Music" gives /home/u/Music. Comment lines fail the name test, and a
// malformed or relative value is skipped so that a later line can still match.
fs::path ParseUserDirsEntry(std::string_view text, std::string_view key, const fs::path& home) {
    const std::string name = "XDG_" + std::string(key) + "_DIR";
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // Moved on before the checks, so that each continue below goes to the next line. On a last
        // line without a newline this passes the end and stops the loop.
        pos = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.substr(0, name.size()) != name)
            continue;
        line.remove_prefix(name.size());
        // The equals sign must follow directly, which also rules out longer names that merely
        // begin with this one.
        if (line.empty() || line.front() != '=')
            continue;
        line.remove_prefix(1);
        // The value is a double-quoted path, absolute or starting with $HOME/.
        if (line.size() < 2 || line.front() != '"')
            continue;
        std::string value;
        bool closed = false;
        for (std::size_t i = 1; i < line.size(); ++i) {
            if (line[i] == '"') {
                closed = true;
                break;
            }
            // A backslash makes the next character literal, so \" does not end the value.
            if (line[i] == '\\' && i + 1 < line.size())
                ++i;
            value += line[i];
        }
        if (!closed)
            continue;
        if (value == "$HOME")
            return home;
        // Six is the length of "$HOME/", so the rest is joined as a relative path.
        if (value.rfind("$HOME/", 0) == 0)
            return home / value.substr(6);
        if (!value.empty() && value.front() == '/')
            return value;
    }
    return {};
}

// create counts only for the folders that go through Ensure. Home is returned as it is, while the
// runtime and temporary folders are created regardless, because they must be checked before use.
Result<fs::path> FolderPath(Folder folder, CreateFolder create) {
    switch (folder) {
        case Folder::Home:
            return HomeFolder();
        case Folder::Config:
            return Ensure(BaseFolder("XDG_CONFIG_HOME", ".config"), create);
        case Folder::Data:
            return Ensure(BaseFolder("XDG_DATA_HOME", ".local/share"), create);
        case Folder::Cache:
            return Ensure(BaseFolder("XDG_CACHE_HOME", ".cache"), create);
        case Folder::Runtime:
            return RuntimeFolder();
        case Folder::MachineData:
            // Shared with the daemon and other users' programs: readable by all.
            return Ensure(MachineDataFolder(), create,
                          fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
        case Folder::Temp:
            return PrivateTempFolder();
        // The user folders are found in the table, and a value that isn't there ends as
        // invalid_argument.
        default:
            for (const auto& d : kUserDirs)
                if (d.folder == folder)
                    return Ensure(UserFolder(d), create);
    }
    return MakeError(std::errc::invalid_argument);
}

}  // namespace platform
