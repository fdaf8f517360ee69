// The registry: hives per user and per machine, each one SQLite database.
//
// Keys and value names are case-insensitive and kept as given; values keep the
// type and the exact byte count the writer gave. Results are the Win32 error
// numbers the system's code compares against. The hives live in
// $XDG_CONFIG_HOME/zorvel/user.db (per user) and /var/lib/zorvel/machine.db
// (per machine, with users.db for the HKEY_USERS root); ZORVEL_HIVE_DIR moves
// all of them into one folder, and ZORVEL_MACHINE_DIR, when set, the machine's. Writers in several
// processes may work at once.
//
// The machine-wide hives (LocalMachine, Users) belong to root. A process of
// any other user sees them, by default, through that user's own overlay
// (machine-overlay.db and users-overlay.db beside user.db): reads see the overlay over the machine
// hive, writes go to the overlay, enumeration gives the union (overlay first),
// and what only the machine hive holds cannot be deleted (AccessDenied).
// RegSetMachineView(Direct) addresses the machine hives themselves.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

namespace platform {

// Win32 error numbers.
enum class RegStatus : std::int32_t {
    Success = 0,
    FileNotFound = 2,  // key or value missing
    AccessDenied = 5,  // hive not writable, handle lacks the right, key has subkeys
    InvalidHandle = 6,
    OutOfMemory = 14,
    InvalidParameter = 87,  // over-long name or data, null size pointer, unknown hive
    BadPathname = 161,      // a key path with a leading backslash or an empty component
    MoreData = 234,         // buffer too small; the size needed is reported
    NoMoreItems = 259,      // enumeration index past the end
    BadDb = 1009,           // hive file corrupt or not a hive; it is left untouched
    RegistryIoFailed = 1016,
    KeyDeleted = 1018,       // the key of this handle was deleted
    InvalidDatatype = 1804,  // typed helper found another value type
};

constexpr std::int32_t ToWin32(RegStatus s) {
    return static_cast<std::int32_t>(s);
}

// The registry's error category; its values are the Win32 numbers above.
const std::error_category& RegistryCategory();
inline std::error_code make_error_code(RegStatus s) {
    return {static_cast<int>(s), RegistryCategory()};
}

// The predefined root keys, with their Win32 handle numbers.
enum class RegHive : std::uint32_t {
    CurrentUser = 0x80000001,
    LocalMachine = 0x80000002,
    Users = 0x80000003,
};

// Value types; any other number is stored and returned as well.
enum class RegType : std::uint32_t {
    None = 0,
    Sz = 1,
    ExpandSz = 2,
    Binary = 3,
    Dword = 4,
    DwordBigEndian = 5,
    Link = 6,
    MultiSz = 7,
    Qword = 11,
};

// Access rights and view flags, as the Win32 numbers. Without a view flag a
// key is opened in the native (64-bit) view. The 32-bit view of the machine
// hive keeps SOFTWARE\... in SOFTWARE\WOW6432Node\...; the user hive has one view.
enum class RegAccess : std::uint32_t {
    None = 0,
    QueryValue = 0x0001,
    SetValue = 0x0002,
    CreateSubKey = 0x0004,
    EnumerateSubKeys = 0x0008,
    Notify = 0x0010,
    CreateLink = 0x0020,
    Wow64_64Key = 0x0100,
    Wow64_32Key = 0x0200,
    Delete = 0x00010000,
    ReadControl = 0x00020000,
    Read = 0x00020019,
    Write = 0x00020006,
    AllAccess = 0x000F003F,
};
constexpr RegAccess operator|(RegAccess a, RegAccess b) {
    return RegAccess(std::uint32_t(a) | std::uint32_t(b));
}
constexpr RegAccess operator&(RegAccess a, RegAccess b) {
    return RegAccess(std::uint32_t(a) & std::uint32_t(b));
}
constexpr bool HasAll(RegAccess have, RegAccess want) {
    return (have & want) == want;
}

// What a change notification reports (REG_NOTIFY_CHANGE_*).
enum class RegNotifyFilter : std::uint32_t {
    Name = 0x1,        // a subkey added or deleted
    Attributes = 0x2,  // never happens here
    LastSet = 0x4,     // a value set or deleted
    Security = 0x8,    // never happens here
    All = 0xF,
};
constexpr RegNotifyFilter operator|(RegNotifyFilter a, RegNotifyFilter b) {
    return RegNotifyFilter(std::uint32_t(a) | std::uint32_t(b));
}

enum class RegSubtree { KeyOnly, WithSubtree };
enum class RegTerminator { Include, Omit };  // whether SetString stores the closing zero

// Limits of the Win32 registry, in UTF-16 units; longer names are refused.
inline constexpr std::size_t kRegMaxKeyNameLength = 255;
inline constexpr std::size_t kRegMaxValueNameLength = 16383;
inline constexpr std::size_t kRegMaxKeyDepth = 512;
// Largest value data accepted (bytes).
inline constexpr std::size_t kRegMaxValueSize = 1u << 20;

struct RegValue {
    RegType type = RegType::None;
    std::vector<std::uint8_t> data;  // exactly as written; strings are UTF-16LE
};

struct RegKeyInfo {
    std::uint32_t subKeys = 0;
    std::uint32_t maxSubKeyLength = 0;  // UTF-16 units, without terminator
    std::uint32_t values = 0;
    std::uint32_t maxValueNameLength = 0;  // UTF-16 units, without terminator
    std::uint32_t maxValueSize = 0;        // bytes
    std::int64_t lastWriteUnixNs = 0;
};

namespace detail {
class Hive;
class Watch;
struct Overlay;
struct EnumCursor;
}  // namespace detail

// How keys of the machine-wide hives opened from now on are seen by this process.
enum class RegMachineView {
    PerUser,  // through the user's overlay unless the process runs as root (default)
    Direct,   // the machine hives themselves; writes need their file rights
};
void RegSetMachineView(RegMachineView view);
// Whether a key of `hive` opened now goes through the user's overlay.
bool RegUsesOverlay(RegHive hive);
// The file of the current user's overlay of a machine-wide hive, as resolved
// now (empty for CurrentUser).
std::string RegOverlayPath(RegHive hive);

struct RegKeyResult;
struct RegNotifyResult;
class RegChangeSubscription;

// An open key. Operations check the rights the key was opened with, as Win32 does.
class RegKey {
public:
    RegKey();
    ~RegKey();
    RegKey(RegKey&&) noexcept;
    RegKey& operator=(RegKey&&) noexcept;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // An empty path opens the hive's root. Narrow paths are in the system code page.
    static RegKeyResult Open(RegHive hive, std::u16string_view path, RegAccess access);
    static RegKeyResult Open(RegHive hive, std::string_view path, RegAccess access);
    // Creates every missing key on the way; `created` tells whether the last one was new.
    static RegKeyResult Create(RegHive hive, std::u16string_view path, RegAccess access);
    static RegKeyResult Create(RegHive hive, std::string_view path, RegAccess access);
    RegKeyResult OpenSubKey(std::u16string_view path, RegAccess access) const;
    RegKeyResult CreateSubKey(std::u16string_view path, RegAccess access) const;

    bool IsOpen() const { return hive_ != nullptr; }
    void Close();
    RegHive hive() const { return root_; }
    RegAccess access() const { return access_; }

    // Values. An empty name is the key's default value.
    // Win32-shaped query: `data` may be null to ask for the size; a buffer of
    // *size bytes that is too small gives MoreData with the size needed.
    RegStatus QueryValue(std::u16string_view name, RegType* type, void* data,
                         std::uint32_t* size) const;
    RegStatus QueryValue(std::u16string_view name, RegValue& out) const;
    RegStatus SetValue(std::u16string_view name, RegType type, std::span<const std::uint8_t> data);
    RegStatus SetValue(std::u16string_view name, RegType type, const void* data,
                       std::uint32_t size);
    RegStatus DeleteValue(std::u16string_view name);

    // Narrow forms: the name in the system code page; the data of Sz, ExpandSz
    // and MultiSz values converted between the system code page and UTF-16
    // (byte counts are those of the narrow form), other types passed unchanged.
    RegStatus QueryValueNarrow(std::string_view name, RegType* type, void* data,
                               std::uint32_t* size) const;
    RegStatus SetValueNarrow(std::string_view name, RegType type, const void* data,
                             std::uint32_t size);

    // Typed reads: InvalidDatatype when the value has another type (or a Dword not 4 bytes).
    // GetString takes Sz and ExpandSz, up to the first zero unit.
    RegStatus GetString(std::u16string_view name, std::u16string& out) const;
    RegStatus GetDword(std::u16string_view name, std::uint32_t& out) const;
    RegStatus GetMultiString(std::u16string_view name, std::vector<std::u16string>& out) const;
    RegStatus GetBinary(std::u16string_view name, std::vector<std::uint8_t>& out) const;
    RegStatus SetString(std::u16string_view name, std::u16string_view text,
                        RegType type = RegType::Sz, RegTerminator end = RegTerminator::Include);
    RegStatus SetDword(std::u16string_view name, std::uint32_t value);
    RegStatus SetMultiString(std::u16string_view name, const std::vector<std::u16string>& texts);
    RegStatus SetBinary(std::u16string_view name, std::span<const std::uint8_t> data);

    // Enumeration by index from 0 until NoMoreItems. Subkeys come in case-blind
    // name order, values in the order they were first set. `maxLength` is the
    // caller's buffer in UTF-16 units with the terminator (MoreData when short).
    RegStatus EnumKey(std::uint32_t index, std::u16string& name,
                      std::size_t maxLength = SIZE_MAX) const;
    RegStatus EnumValue(std::uint32_t index, std::u16string& name, RegValue* value = nullptr,
                        std::size_t maxLength = SIZE_MAX) const;
    RegStatus QueryInfo(RegKeyInfo& info) const;
    std::vector<std::u16string> SubKeyNames() const;
    std::vector<std::u16string> ValueNames() const;

    // Deletes a subkey that has no subkeys (AccessDenied otherwise), with its
    // values; an empty path deletes this key itself. `view` may carry a view flag.
    RegStatus DeleteKey(std::u16string_view path, RegAccess view = RegAccess::None);
    // Deletes a subkey and all below it; an empty path empties this key
    // (every subkey and value) and keeps it.
    RegStatus DeleteTree(std::u16string_view path = {});

    // Arms a change notification on this key (needs the Notify right).
    RegNotifyResult NotifyChange(RegSubtree subtree, RegNotifyFilter filter) const;
    // Calls `onChange` on a thread of its own once per batch of matching
    // changes until the subscription ends; use it to signal a platform event.
    RegChangeSubscription Subscribe(RegSubtree subtree, RegNotifyFilter filter,
                                    std::function<void()> onChange, RegStatus* status) const;

private:
    friend struct RegKeyResult;
    friend class detail::Hive;
    friend struct detail::Overlay;
    RegKeyResult OpenImpl(std::u16string_view path, RegAccess access, bool create) const;
    static RegKeyResult OpenRoot(RegHive hive, std::u16string_view path, RegAccess access,
                                 bool create);

    // Through an overlay, hive_ is the user's overlay and base_ the machine hive,
    // and the key is found by its path in each, so id_ is unused.
    std::shared_ptr<detail::Hive> hive_;
    std::shared_ptr<detail::Hive> base_;
    RegHive root_ = RegHive::CurrentUser;
    std::int64_t id_ = 0;
    std::u16string fold_;  // folded absolute path, for notifications
    RegAccess access_ = RegAccess::None;
    // Where the last enumeration stopped, so that the next index goes on from there.
    mutable std::unique_ptr<detail::EnumCursor> cursor_;
    detail::EnumCursor& Cursor() const;
};

struct [[nodiscard]] RegKeyResult {
    RegStatus status = RegStatus::InvalidHandle;
    RegKey key;
    bool created = false;
    explicit operator bool() const { return status == RegStatus::Success; }
};

// A notification armed on a key: it fires for every matching change committed
// after arming, by this process or any other; changes are never lost between
// two waits (a change after a successful wait fires the next one).
class RegChangeNotification {
public:
    RegChangeNotification();
    ~RegChangeNotification();
    RegChangeNotification(RegChangeNotification&&) noexcept;
    RegChangeNotification& operator=(RegChangeNotification&&) noexcept;

    // True when a matching change arrived since arming or the last true result.
    bool Wait(std::chrono::milliseconds timeout);
    bool IsSignalled() { return Wait(std::chrono::milliseconds(0)); }
    // A descriptor that becomes readable when the hive may have changed (for poll loops).
    int PollFd() const;
    bool IsArmed() const { return watch_ != nullptr; }

private:
    friend class RegKey;
    std::unique_ptr<detail::Watch> watch_;
};

struct [[nodiscard]] RegNotifyResult {
    RegStatus status = RegStatus::InvalidHandle;
    RegChangeNotification notification;
    explicit operator bool() const { return status == RegStatus::Success; }
};

// Ends its thread on destruction (waits for a running callback, unless the
// callback itself destroys it).
class RegChangeSubscription {
public:
    RegChangeSubscription();
    ~RegChangeSubscription();
    RegChangeSubscription(RegChangeSubscription&&) noexcept;
    RegChangeSubscription& operator=(RegChangeSubscription&&) noexcept;
    bool IsActive() const { return state_ != nullptr; }
    void Stop();

    struct State;

private:
    friend class RegKey;
    std::shared_ptr<State> state_;
};

// Full consistency check of a hive (SQLite integrity check and the key tree):
// Success, BadDb, or FileNotFound when the hive does not exist yet. Through an
// overlay both the overlay and the machine hive are checked.
RegStatus RegVerifyHive(RegHive hive);
// The file that holds a hive, as resolved now.
std::string RegHivePath(RegHive hive);

}  // namespace platform

template <>
struct std::is_error_code_enum<platform::RegStatus> : std::true_type {};
