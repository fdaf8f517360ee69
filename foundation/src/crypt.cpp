#include "foundation/crypt.h"

#include <cstring>
#include <limits>
#include <vector>

#include "platform/crypto.h"

namespace foundation {
namespace {

namespace pc = platform::crypto;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kBlock = 16;

struct AesSetup {
    pc::AesMode mode;
    std::int32_t padding;
};

AesSetup Resolve(std::int32_t keyLength, std::int32_t mode, std::int32_t padding,
                 std::int32_t ivLength) {
    if (keyLength != 16 && keyLength != 24 && keyLength != 32)
        throw CCryptLibException(crypt_error::kBadKeyLength);
    pc::AesMode m;
    switch (mode) {
        case kModeEcb:
            m = pc::AesMode::Ecb;
            break;
        case kModeCbc:
            m = pc::AesMode::Cbc;
            break;
        case kModeOfb:
            m = pc::AesMode::Ofb;
            break;
        case kModeCfb:
            m = pc::AesMode::Cfb8;
            break;
        case kModeCts:
            m = pc::AesMode::CbcCts;
            break;
        default:
            throw CCryptLibException(crypt_error::kBadMode);
    }
    const bool known =
        padding == kPadNone || padding == kPadZero || padding == kPadRandom || padding == kPadPkcs5;
    if (!known || (padding == kPadNone && mode != kModeCbc))
        throw CCryptLibException(crypt_error::kBadPadding);
    if (ivLength != kBlock)
        throw CCryptLibException(crypt_error::kBadIvLength);
    return {m, padding};
}

// Wider than the lengths themselves: a padded length near INT32_MAX does not fit one.
std::int64_t PaddedLength(std::int32_t length, std::int32_t padding) {
    const std::int64_t n = length;
    if (padding == kPadPkcs5)
        return (n / kBlock + 1) * kBlock;
    if (padding == kPadZero || padding == kPadRandom)
        return (n + kBlock - 1) / kBlock * kBlock;
    return n;
}

Bytes Pad(const std::uint8_t* data, std::int32_t length, std::int32_t padding) {
    Bytes out(data, data + length);
    const auto fill = static_cast<std::size_t>(PaddedLength(length, padding) - length);
    if (padding == kPadPkcs5) {
        out.insert(out.end(), fill, static_cast<std::uint8_t>(fill));
    } else if (padding == kPadZero) {
        out.insert(out.end(), fill, 0);
    } else if (padding == kPadRandom && fill) {
        Bytes random(fill);
        if (!pc::RandomBytes(random))
            throw CCryptLibException(crypt_error::kEncryptFailed);
        out.insert(out.end(), random.begin(), random.end());
    }
    return out;
}

// The arguments of an in-place Encrypt or Decrypt.
void CheckInPlace(const std::uint8_t* data, const std::int32_t* length, std::int32_t capacity) {
    if (!data)
        throw CCryptLibException(crypt_error::kNullData);
    if (!length)
        throw CCryptLibException(crypt_error::kNullLength);
    if (capacity < *length)
        throw CCryptLibException(crypt_error::kCapacity);
}

}  // namespace

CCryptBase::~CCryptBase() = default;

void CCryptBase::SetKeyBytes(const std::uint8_t* bytes, std::int32_t length) {
    if (key_)
        pc::SecureZero({key_.get(), static_cast<std::size_t>(keyLength_)});
    key_.reset();
    keyLength_ = 0;
    if (!bytes || length <= 0)
        return;
    key_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(length));
    std::memcpy(key_.get(), bytes, static_cast<std::size_t>(length));
    keyLength_ = length;
}

CCryptAESBase::~CCryptAESBase() {
    iv_.reset();
    SetKeyBytes(nullptr, 0);
}

void CCryptAES::SetKey(const std::uint8_t* bytes, std::int32_t length) {
    SetKeyBytes(bytes, length);
    keyLength_ = bytes ? length : 0;
}

void CCryptAES::SetIV(const std::uint8_t* bytes, std::int32_t length) {
    iv_.reset();
    ivLength_ = length;
    if (!bytes || length <= 0)
        return;
    iv_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(length));
    std::memcpy(iv_.get(), bytes, static_cast<std::size_t>(length));
}

// Returns the result length; writes it over data only when writeBack is set.
std::int32_t CCryptAES::Transform(bool encrypt, std::uint8_t* data, std::int32_t length,
                                  std::int32_t capacity, bool writeBack) {
    if (length < 0)
        throw CCryptLibException(crypt_error::kCapacity);
    const AesSetup setup = Resolve(keyLength_, mode_, padding_, ivLength_);
    if (padding_ == kPadNone && length % kBlock != 0)
        throw CCryptLibException(crypt_error::kBadPadding);
    if (!key_)
        throw CCryptLibException(crypt_error::kNoKey);
    if (!iv_)
        throw CCryptLibException(crypt_error::kTailBlock);
    const std::span<const std::uint8_t> key(key_.get(), static_cast<std::size_t>(keyLength_));
    const std::span<const std::uint8_t> iv(iv_.get(), kBlock);

    Bytes out;
    if (encrypt) {
        const Bytes plain = Pad(data, length, setup.padding);
        if (pc::AesTransform(setup.mode, pc::Direction::Encrypt, pc::AesPadding::None, key, iv,
                             plain, out) != pc::CryptoStatus::Ok)
            throw CCryptLibException(writeBack ? crypt_error::kEncryptFailed
                                               : crypt_error::kEncryptSizing);
        if (setup.padding == kPadNone && out.size() % kBlock != 0)
            throw CCryptLibException(crypt_error::kNotBlockMultiple);
    } else {
        const int failure = writeBack ? crypt_error::kDecryptFailed : crypt_error::kDecryptSizing;
        if (pc::AesTransform(setup.mode, pc::Direction::Decrypt, pc::AesPadding::None, key, iv,
                             {data, static_cast<std::size_t>(length)}, out) != pc::CryptoStatus::Ok)
            throw CCryptLibException(failure);
        if (setup.padding == kPadPkcs5) {
            const std::size_t fill = out.empty() ? 0 : out.back();
            if (fill == 0 || fill > kBlock || fill > out.size())
                throw CCryptLibException(failure);
            for (std::size_t i = out.size() - fill; i < out.size(); ++i)
                if (out[i] != fill)
                    throw CCryptLibException(failure);
            out.resize(out.size() - fill);
        }
    }
    const auto produced = static_cast<std::int32_t>(out.size());
    if (writeBack) {
        if (produced > capacity)
            throw CCryptLibException(crypt_error::kCapacity);
        if (produced)
            std::memcpy(data, out.data(), out.size());
    }
    pc::SecureZero(out);
    return produced;
}

void CCryptAES::Encrypt(std::uint8_t* data, std::int32_t* length, std::int32_t capacity) {
    CheckInPlace(data, length, capacity);
    *length = Transform(true, data, *length, capacity, true);
}

void CCryptAES::Decrypt(std::uint8_t* data, std::int32_t* length, std::int32_t capacity) {
    CheckInPlace(data, length, capacity);
    *length = Transform(false, data, *length, capacity, true);
}

std::int32_t CCryptAES::GetEncryptedSize(const std::uint8_t* data, std::int32_t length) {
    if (!data)
        throw CCryptLibException(crypt_error::kNullData);
    Resolve(keyLength_, mode_, padding_, ivLength_);
    if (length < 0)
        throw CCryptLibException(crypt_error::kEncryptSizing);
    if (padding_ == kPadNone && length % kBlock != 0)
        throw CCryptLibException(crypt_error::kBadPadding);
    const std::int64_t size = PaddedLength(length, padding_);
    if (size > std::numeric_limits<std::int32_t>::max())
        throw CCryptLibException(crypt_error::kEncryptSizing);
    return static_cast<std::int32_t>(size);
}

std::int32_t CCryptAES::GetDecryptedSize(const std::uint8_t* data, std::int32_t length) {
    if (!data)
        throw CCryptLibException(crypt_error::kNullData);
    // Decrypts a work copy; the caller's bytes stay as they are.
    return Transform(false, const_cast<std::uint8_t*>(data), length, length, false);
}

namespace ulbexCryptLib {
namespace {
constexpr std::uint32_t kTT[8] = {0x726a8f3b, 0xe69a3b5c, 0xd3c71fe5, 0xab3c73d2,
                                  0x4d3a8eb3, 0x0396d6e8, 0x3d4c2f7a, 0x9ee27cf3};

std::uint32_t BigEndianWord(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
}  // namespace

WAKE_OFB::~WAKE_OFB() = default;

void WAKE_OFB::SetKey(const std::uint8_t* key) {
    r3_ = BigEndianWord(key);
    r4_ = BigEndianWord(key + 4);
    r5_ = BigEndianWord(key + 8);
    r6_ = BigEndianWord(key + 12);
    auto& t = t_;
    for (int p = 0; p < 4; ++p)
        t[p] = BigEndianWord(key + 16 + 4 * p);
    for (int p = 4; p < 256; ++p) {
        const std::uint32_t x = t[p - 4] + t[p - 1];
        t[p] = static_cast<std::uint32_t>(static_cast<std::int32_t>(x) >> 3) ^ kTT[x & 7];
    }
    for (int p = 0; p < 23; ++p)
        t[p] += t[p + 89];
    std::uint32_t x = t[33];
    const std::uint32_t z = (t[59] | 0x01000001u) & 0xff7fffffu;
    for (int p = 0; p < 256; ++p) {
        x = (x & 0xff7fffffu) + z;
        t[p] = (t[p] & 0x00ffffffu) ^ x;
    }
    t[256] = t[0];
    std::uint32_t y = x & 0xff;
    for (int p = 0; p < 256; ++p) {
        y = (t[static_cast<std::uint32_t>(p) ^ y] ^ y) & 0xff;
        t[p] = t[y];
        t[y] = t[p + 1];
    }
    left_ = 0;  // a new keying starts the keystream afresh
}

std::uint32_t WAKE_OFB::M(std::uint32_t a, std::uint32_t b) const {
    const std::uint32_t s = a + b;
    return (s >> 8) ^ t_[s & 0xff];
}

std::uint32_t WAKE_OFB::NextWord() {
    const std::uint32_t word = r6_;
    r3_ = M(r3_, r6_);
    r4_ = M(r4_, r3_);
    r5_ = M(r5_, r4_);
    r6_ = M(r6_, r5_);
    return word;
}

void WAKE_OFB::FillBlock() {
    if (!block_)
        block_ = std::make_unique<std::uint8_t[]>(256);
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t w = NextWord();
        for (int b = 0; b < 4; ++b)
            block_[4 * i + b] = static_cast<std::uint8_t>(w >> (8 * b));
    }
    left_ = 256;
}

void WAKE_OFB::Apply(std::uint8_t* data, std::int32_t length) {
    if (length <= 0)
        return;
    if (length % 4 == 0 && left_ == 0) {
        for (std::int32_t i = 0; i < length; i += 4) {
            const std::uint32_t w = NextWord();
            for (int b = 0; b < 4; ++b)
                data[i + b] ^= static_cast<std::uint8_t>(w >> (8 * b));
        }
        return;
    }
    for (std::int32_t i = 0; i < length; ++i) {
        if (left_ == 0)
            FillBlock();
        data[i] ^= block_[256 - left_];
        --left_;
    }
}

}  // namespace ulbexCryptLib

CCryptWAKEOFB::~CCryptWAKEOFB() = default;

void CCryptWAKEOFB::Encrypt(std::uint8_t* data, std::int32_t* length, std::int32_t capacity) {
    CheckInPlace(data, length, capacity);
    engine_.Apply(data, *length);
}

std::int32_t CCryptWAKEOFB::GetEncryptedSize(const std::uint8_t* data, std::int32_t length) {
    if (!data)
        throw CCryptLibException(crypt_error::kNullData);
    return length;
}

void CCryptWAKEOFB::SetWakeKey(const std::uint8_t* bytes) {
    if (!bytes)
        throw CCryptLibException(crypt_error::kNullData);
    engine_.SetKey(bytes);
}

}  // namespace foundation
