// The library's ciphers: AES in the modes and paddings of the library's codes,
// and the WAKE stream cipher in output-feedback mode. Failures are thrown as
// CCryptLibException and never leave the library's flat operations.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>

namespace foundation {

class CCryptLibException : public std::exception {
public:
    explicit CCryptLibException(std::int32_t code) : code_(code) {}
    const char* what() const noexcept override { return "Unknown exception"; }
    std::int32_t code() const { return code_; }

private:
    std::int32_t code_;
};

// Codes carried by CCryptLibException.
namespace crypt_error {
inline constexpr int kCapacity = 12;
inline constexpr int kEncryptFailed = 201;
inline constexpr int kDecryptFailed = 202;
inline constexpr int kEncryptSizing = 203;
inline constexpr int kDecryptSizing = 204;
inline constexpr int kNotBlockMultiple = 301;
inline constexpr int kTailBlock = 305;
inline constexpr int kNoKey = 306;
inline constexpr int kNullData = 401;
inline constexpr int kNullLength = 402;
inline constexpr int kBadPadding = 451;
inline constexpr int kBadIvLength = 452;
inline constexpr int kBadMode = 453;
inline constexpr int kBadKeyLength = 454;
}  // namespace crypt_error

class CCryptBase {
public:
    virtual ~CCryptBase();
    // Transforms *length bytes of data in place; capacity is the buffer's size.
    virtual void Encrypt(std::uint8_t* data, std::int32_t* length, std::int32_t capacity) = 0;
    virtual void Decrypt(std::uint8_t* data, std::int32_t* length, std::int32_t capacity) = 0;
    virtual std::int32_t GetEncryptedSize(const std::uint8_t* data, std::int32_t length) = 0;
    virtual std::int32_t GetDecryptedSize(const std::uint8_t* data, std::int32_t length) = 0;

protected:
    void SetKeyBytes(const std::uint8_t* bytes, std::int32_t length);
    std::unique_ptr<std::uint8_t[]> key_;
    std::int32_t keyLength_ = 0;
};

// Library mode codes.
enum : std::int32_t { kModeEcb = 1, kModeCbc = 2, kModeOfb = 3, kModeCfb = 4, kModeCts = 6 };
// Library padding codes.
enum : std::int32_t { kPadNone = 0, kPadZero = 1, kPadRandom = 2, kPadPkcs5 = 4 };

class CCryptAESBase : public CCryptBase {
public:
    ~CCryptAESBase() override;
    void SetMode(std::int32_t mode) { mode_ = mode; }
    void SetPadding(std::int32_t padding) { padding_ = padding; }
    std::int32_t mode() const { return mode_; }
    std::int32_t padding() const { return padding_; }

protected:
    std::int32_t mode_ = kModeCbc;
    std::int32_t padding_ = kPadPkcs5;
    std::unique_ptr<std::uint8_t[]> iv_;
    std::int32_t ivLength_ = 16;
};

class CCryptAES : public CCryptAESBase {
public:
    void Encrypt(std::uint8_t* data, std::int32_t* length, std::int32_t capacity) override;
    void Decrypt(std::uint8_t* data, std::int32_t* length, std::int32_t capacity) override;
    std::int32_t GetEncryptedSize(const std::uint8_t* data, std::int32_t length) override;
    std::int32_t GetDecryptedSize(const std::uint8_t* data, std::int32_t length) override;

    // Exactly 32 key bytes / 16 IV bytes, as the library loads them.
    void SetKey(const std::uint8_t* bytes) { SetKey(bytes, 32); }
    void SetIV(const std::uint8_t* bytes) { SetIV(bytes, 16); }
    // Any length; the operations refuse what AES cannot take (454, 452).
    void SetKey(const std::uint8_t* bytes, std::int32_t length);
    void SetIV(const std::uint8_t* bytes, std::int32_t length);

private:
    std::int32_t Transform(bool encrypt, std::uint8_t* data, std::int32_t length,
                           std::int32_t capacity, bool writeBack);
};

namespace ulbexCryptLib {

// WAKE (Word Auto Key Encryption) producing an output-feedback keystream.
class WAKE_OFB {
public:
    virtual ~WAKE_OFB();
    // 32 key bytes: registers r3..r6 from bytes 0-15, table key from 16-31 (big-endian words).
    void SetKey(const std::uint8_t* key);
    // XORs the keystream into data, starting at the keystream's current position.
    void Apply(std::uint8_t* data, std::int32_t length);
    std::uint32_t NextWord();

private:
    std::uint32_t M(std::uint32_t a, std::uint32_t b) const;
    void FillBlock();

    std::uint32_t r3_ = 0, r4_ = 0, r5_ = 0, r6_ = 0;
    std::array<std::uint32_t, 257> t_{};
    std::unique_ptr<std::uint8_t[]> block_;  // 256 keystream bytes, made when first needed
    std::int32_t left_ = 0;                  // unread bytes at the end of block_
};

}  // namespace ulbexCryptLib

class CCryptWAKEOFB : public CCryptBase {
public:
    ~CCryptWAKEOFB() override;
    void Encrypt(std::uint8_t* data, std::int32_t* length, std::int32_t capacity) override;
    void Decrypt(std::uint8_t* data, std::int32_t* length, std::int32_t capacity) override {
        Encrypt(data, length, capacity);
    }
    std::int32_t GetEncryptedSize(const std::uint8_t* data, std::int32_t length) override;
    std::int32_t GetDecryptedSize(const std::uint8_t* data, std::int32_t length) override {
        return GetEncryptedSize(data, length);
    }
    // Keys the engine; every use after it starts at the keystream's beginning.
    void SetWakeKey(const std::uint8_t* bytes);

private:
    ulbexCryptLib::WAKE_OFB engine_;
};

}  // namespace foundation
