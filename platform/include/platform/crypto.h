// Block ciphers, digests and the secure random source (OpenSSL 3 EVP).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>
#include <type_traits>
#include <vector>

#include "platform/result.h"

namespace platform::crypto {

enum class CryptoStatus {
    Ok,
    BadKeyLength,  // AES keys are 16, 24 or 32 bytes
    BadIvLength,   // AES IVs are 16 bytes (GCM: 12)
    BadLength,     // input not a whole number of blocks where the mode needs it
    BadPadding,    // decryption found no valid PKCS #7 padding
    AuthFailed,    // GCM tag does not match
    Failed,        // the library refused for another reason
};

const std::error_category& CryptoCategory();
inline std::error_code make_error_code(CryptoStatus s) {
    return {static_cast<int>(s), CryptoCategory()};
}

enum class AesMode {
    Ecb,
    Cbc,
    Cfb8,    // CFB with 8-bit feedback
    Ofb,     // 128-bit output feedback
    CbcCts,  // CBC with ciphertext stealing (CS3); input of at least 16 bytes
};

enum class AesPadding { None, Pkcs7 };
enum class Direction { Encrypt, Decrypt };

inline constexpr std::size_t kAesBlock = 16;

// One complete AES transformation of `in` into `out` (replaced). ECB and CBC
// without padding need whole blocks; CFB8, OFB and CTS ignore the padding.
CryptoStatus AesTransform(AesMode mode, Direction direction, AesPadding padding,
                          std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                          std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out);

// AES-GCM with a 16-byte tag appended to the ciphertext; key 16, 24 or 32 bytes, nonce 12.
CryptoStatus AesGcmSeal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                        std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plain,
                        std::vector<std::uint8_t>& sealed);
CryptoStatus AesGcmOpen(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                        std::span<const std::uint8_t> aad, std::span<const std::uint8_t> sealed,
                        std::vector<std::uint8_t>& plain);
inline constexpr std::size_t kGcmNonce = 12;
inline constexpr std::size_t kGcmTag = 16;

enum class DigestKind { Md5, Sha1, Sha256 };

constexpr std::size_t DigestSize(DigestKind kind) {
    return kind == DigestKind::Md5 ? 16 : kind == DigestKind::Sha1 ? 20 : 32;
}

// Writes DigestSize(kind) bytes into `out` (which must hold that many, else BadLength).
Result<void> Digest(DigestKind kind, std::span<const std::uint8_t> data,
                    std::span<std::uint8_t> out);
std::vector<std::uint8_t> Digest(DigestKind kind, std::span<const std::uint8_t> data);

// Fills `out` from the system's secure random source; Failed when it cannot.
Result<void> RandomBytes(std::span<std::uint8_t> out);

// Overwrites memory the optimiser may not skip (key material, passwords).
void SecureZero(std::span<std::uint8_t> bytes);

}  // namespace platform::crypto

template <>
struct std::is_error_code_enum<platform::crypto::CryptoStatus> : std::true_type {};
