#include "foundation/hash.h"

#include "foundation/crypt.h"
#include "platform/crypto.h"

namespace foundation {
namespace {

void CheckArguments(const std::uint8_t* out, const std::uint8_t* data) {
    if (!out)
        throw CCryptLibException(crypt_error::kNullData);
    if (!data)
        throw CCryptLibException(crypt_error::kNullLength);
}

void Platform(platform::crypto::DigestKind kind, std::uint8_t* out, const std::uint8_t* data,
              std::int32_t length) {
    CheckArguments(out, data);
    if (length < 0)
        return;
    std::uint8_t digest[32];
    const std::size_t size = platform::crypto::DigestSize(kind);
    // A failure leaves out untouched, so a comparison sees a mismatch.
    if (platform::crypto::Digest(kind, {data, static_cast<std::size_t>(length)}, {digest, size}))
        std::copy(digest, digest + size, out);
}

}  // namespace

void CHashCRC32Base::Build() {
    if (built_)
        return;
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table_[n] = c;
    }
    built_ = true;
}

std::uint32_t CHashCRC32Base::Run(const std::uint8_t* data, std::int32_t length) const {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::int32_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ table_[(crc ^ data[i]) & 0xff];
    return ~crc;
}

void CHashCRC32::Compute(std::uint8_t* out, const std::uint8_t* data, std::int32_t length) {
    CheckArguments(out, data);
    const std::uint32_t crc = crc_.Run(data, length);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
}

void CHashMD5::Compute(std::uint8_t* out, const std::uint8_t* data, std::int32_t length) {
    Platform(platform::crypto::DigestKind::Md5, out, data, length);
}
void CHashSHA1::Compute(std::uint8_t* out, const std::uint8_t* data, std::int32_t length) {
    Platform(platform::crypto::DigestKind::Sha1, out, data, length);
}
void CHashSHA256::Compute(std::uint8_t* out, const std::uint8_t* data, std::int32_t length) {
    Platform(platform::crypto::DigestKind::Sha256, out, data, length);
}

}  // namespace foundation
