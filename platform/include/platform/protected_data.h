// Protected data: seals a byte blob so that only the current user (or only
// this machine) can open it again; what is stored is never clear text.
//
// AES-256-GCM under a random key kept in a 0600 key file, made on first use:
// per user $XDG_CONFIG_HOME/zorvel/user.key (beside the user hive, so
// ZORVEL_HIVE_DIR moves it), per machine <machine data folder>/machine.key.
//
// Blob layout, version 1 (all of it authenticated):
//   0  4  magic "ZVPD"
//   4  1  version (1)
//   5  1  scope (0 current user, 1 machine)
//   6  12 nonce
//   18 n  ciphertext
//   18+n 16 tag
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <type_traits>
#include <vector>

namespace platform {

enum class ProtectScope : std::uint8_t { CurrentUser = 0, LocalMachine = 1 };

enum class ProtectStatus {
    Ok,
    KeyUnavailable,  // key file cannot be made or read, or is open to others
    BadFormat,       // not a protected blob of a version we know (also truncated ones)
    AuthFailed,      // tampered with, or sealed under another key or other extra entropy
    TooLarge,        // above kMaxProtectedSize
    Failed,          // the cipher or the random source failed
};

const std::error_category& ProtectCategory();
inline std::error_code make_error_code(ProtectStatus s) {
    return {static_cast<int>(s), ProtectCategory()};
}

inline constexpr std::size_t kProtectedOverhead = 34;
inline constexpr std::size_t kMaxProtectedSize = 16u << 20;

// `entropy` is optional extra secret that must be given again to unprotect.
ProtectStatus ProtectData(ProtectScope scope, std::span<const std::uint8_t> plain,
                          std::vector<std::uint8_t>& blob,
                          std::span<const std::uint8_t> entropy = {});
// The scope comes from the blob. `plain` is written only on success.
ProtectStatus UnprotectData(std::span<const std::uint8_t> blob, std::vector<std::uint8_t>& plain,
                            std::span<const std::uint8_t> entropy = {});

// The key file of a scope, as resolved now.
std::filesystem::path ProtectKeyPath(ProtectScope scope);

}  // namespace platform

template <>
struct std::is_error_code_enum<platform::ProtectStatus> : std::true_type {};
