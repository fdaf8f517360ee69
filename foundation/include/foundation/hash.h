// The library's digests: CRC-32 (ours), MD5, SHA-1 and SHA-256 (platform crypto).
#pragma once

#include <array>
#include <cstdint>

namespace foundation {

class CHashBase {
public:
    explicit CHashBase(std::int32_t digestLength) : digestLength_(digestLength) {}
    virtual ~CHashBase() = default;
    // Writes the digest of length bytes into out (at least digestLength() bytes).
    // out null throws 401, data null 402 (also for length 0).
    virtual void Compute(std::uint8_t* out, const std::uint8_t* data, std::int32_t length) = 0;
    std::int32_t digestLength() const { return digestLength_; }

private:
    std::int32_t digestLength_;
};

class CHashCRC32Base {
public:
    virtual ~CHashCRC32Base() = default;
    void Build();
    std::uint32_t Run(const std::uint8_t* data, std::int32_t length) const;

private:
    bool built_ = false;
    std::array<std::uint32_t, 256> table_{};
};

class CHashCRC32 : public CHashBase {
public:
    CHashCRC32() : CHashBase(4) { crc_.Build(); }
    // The complemented CRC, most significant byte first.
    void Compute(std::uint8_t* out, const std::uint8_t* data, std::int32_t length) override;

private:
    CHashCRC32Base crc_;
};

class CHashMD5Base : public CHashBase {
protected:
    using CHashBase::CHashBase;
};
class CHashSHA1Base : public CHashBase {
protected:
    using CHashBase::CHashBase;
};
class CHashSHA256Base : public CHashBase {
protected:
    using CHashBase::CHashBase;
};

// A provider failure leaves out as it was and throws nothing.
class CHashMD5 : public CHashMD5Base {
public:
    CHashMD5() : CHashMD5Base(16) {}
    void Compute(std::uint8_t* out, const std::uint8_t* data, std::int32_t length) override;
};
class CHashSHA1 : public CHashSHA1Base {
public:
    CHashSHA1() : CHashSHA1Base(20) {}
    void Compute(std::uint8_t* out, const std::uint8_t* data, std::int32_t length) override;
};
class CHashSHA256 : public CHashSHA256Base {
public:
    CHashSHA256() : CHashSHA256Base(32) {}
    void Compute(std::uint8_t* out, const std::uint8_t* data, std::int32_t length) override;
};

}  // namespace foundation
