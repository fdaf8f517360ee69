/*
 * Wraps OpenSSL's EVP interface for AES in several modes, AES-GCM with an appended tag, digests,
 * random bytes and the wiping of memory. The AES functions share one path: lengths are checked
 * first, FetchAes looks the cipher up by name, a context is set up for the direction, and
 * RunCipher then takes the whole input through one update and one final step. No state outlives a
 * call, so a message cannot be continued in a second one. OpenSSL objects are held in unique_ptrs,
 * which lets the functions return early at each failure.
 */
#include "platform/crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>
#include <string>

namespace platform::crypto {
namespace {

// A fetched or newly created EVP object is owned by the caller; these deleters release it on every
// return path.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct CipherFree {
    void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using Cipher = std::unique_ptr<EVP_CIPHER, CipherFree>;

// The text is the suffix of an OpenSSL algorithm name, so it must match OpenSSL's spelling. A
// value outside the enumerators falls through to CBC.
const char* ModeName(AesMode mode) {
    switch (mode) {
        case AesMode::Ecb:
            return "ECB";
        case AesMode::Cbc:
            return "CBC";
        case AesMode::Cfb8:
            return "CFB8";
        case AesMode::Ofb:
            return "OFB";
        case AesMode::CbcCts:
            return "CBC-CTS";
    }
    return "CBC";
}

// The key length in bytes becomes bits in the name: 32 with "CBC" gives "AES-256-CBC". The result
// is null when no loaded provider offers the cipher, so callers test it before use.
Cipher FetchAes(std::size_t keyLength, const char* mode) {
    std::string name = "AES-" + std::to_string(keyLength * 8) + "-" + mode;
    return Cipher(EVP_CIPHER_fetch(nullptr, name.c_str(), nullptr));
}

bool ValidAesKey(std::size_t n) {
    return n == 16 || n == 24 || n == 32;
}

// Runs one update/final pass; `out` gets the produced bytes.
bool RunCipher(EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> in,
               std::vector<std::uint8_t>& out) {
    // EVP counts in int. Leaving two blocks of headroom keeps the cast below and the sum of
    // produced and tail within range.
    if (in.size() > static_cast<std::size_t>(INT_MAX - 2 * kAesBlock))
        return false;
    // Output can be longer than the input: with padding, 16 bytes encrypt to 32 and an empty input
    // to 16.
    std::vector<std::uint8_t> buffer(in.size() + 2 * kAesBlock);
    int produced = 0;
    int tail = 0;
    // A single update call carries all the input, which CBC-CTS requires because it cannot be fed
    // in pieces. Empty input skips the update, but the final step still runs and yields the
    // padding block or checks the GCM tag.
    if (!in.empty() && EVP_CipherUpdate(ctx, buffer.data(), &produced, in.data(),
                                        static_cast<int>(in.size())) != 1)
        return false;
    if (EVP_CipherFinal_ex(ctx, buffer.data() + produced, &tail) != 1)
        return false;
    buffer.resize(static_cast<std::size_t>(produced + tail));
    // The swap comes last, so `in` may view the very vector passed as `out`, and a failed pass
    // leaves `out` as it was.
    out.swap(buffer);
    return true;
}

}  // namespace

// Length errors return before `out` is touched; a failed cipher pass empties it. The padding
// argument counts for ECB and CBC alone, since the other modes keep the input's length.
CryptoStatus AesTransform(AesMode mode, Direction direction, AesPadding padding,
                          std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                          std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
    if (!ValidAesKey(key.size()))
        return CryptoStatus::BadKeyLength;
    // ECB has no chaining value, so its iv argument is ignored and may be empty.
    if (mode != AesMode::Ecb && iv.size() != kAesBlock)
        return CryptoStatus::BadIvLength;
    const bool blockMode = mode == AesMode::Ecb || mode == AesMode::Cbc;
    const bool pad = blockMode && padding == AesPadding::Pkcs7;
    // Unpadded ECB and CBC work on whole blocks: 32 bytes pass, 20 are refused.
    if (blockMode && !pad && in.size() % kAesBlock != 0)
        return CryptoStatus::BadLength;
    // Padded ciphertext holds at least one block, because even an empty text is padded to 16
    // bytes.
    if (blockMode && pad && direction == Direction::Decrypt &&
        (in.empty() || in.size() % kAesBlock != 0))
        return CryptoStatus::BadLength;
    // Ciphertext stealing needs one full block to start from; beyond that any length works, and 20
    // bytes give 20.
    if (mode == AesMode::CbcCts && in.size() < kAesBlock)
        return CryptoStatus::BadLength;

    Cipher cipher = FetchAes(key.size(), ModeName(mode));
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx)
        return CryptoStatus::Failed;
    // Two end markers make an empty list. For CTS the first is overwritten and the second still
    // terminates the array.
    OSSL_PARAM params[2] = {OSSL_PARAM_END, OSSL_PARAM_END};
    // CS3 is the variant that swaps the last two blocks even when the input is a multiple of 16.
    // Both directions must use the same variant. The array is writable because the parameter
    // constructor takes a non-const pointer; size 0 makes it measure the string.
    char cs3[] = "CS3";
    if (mode == AesMode::CbcCts)
        params[0] = OSSL_PARAM_construct_utf8_string(OSSL_CIPHER_PARAM_CTS_MODE, cs3, 0);
    const int enc = direction == Direction::Encrypt ? 1 : 0;
    if (EVP_CipherInit_ex2(ctx.get(), cipher.get(), key.data(),
                           mode == AesMode::Ecb ? nullptr : iv.data(), enc, params) != 1)
        return CryptoStatus::Failed;
    // OpenSSL pads by default, so this must also switch padding off, and it has to follow the
    // initialisation.
    EVP_CIPHER_CTX_set_padding(ctx.get(), pad ? 1 : 0);
    if (!RunCipher(ctx.get(), in, out)) {
        out.clear();
        // With padding, a wrong key or damaged data usually shows up as a bad final block. Garbage
        // still ends in a valid pad about once in 256 times, so Ok does not prove that the key was
        // right.
        return pad && direction == Direction::Decrypt ? CryptoStatus::BadPadding
                                                      : CryptoStatus::Failed;
    }
    return CryptoStatus::Ok;
}

// The result is the ciphertext, as long as `plain`, followed by the tag; `sealed` changes only on
// success. The caller must never use a nonce twice with the same key, as GCM then loses both
// secrecy and authenticity.
CryptoStatus AesGcmSeal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                        std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plain,
                        std::vector<std::uint8_t>& sealed) {
    if (!ValidAesKey(key.size()))
        return CryptoStatus::BadKeyLength;
    if (nonce.size() != kGcmNonce)
        return CryptoStatus::BadIvLength;
    Cipher cipher = FetchAes(key.size(), "GCM");
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx)
        return CryptoStatus::Failed;
    if (EVP_EncryptInit_ex2(ctx.get(), cipher.get(), key.data(), nonce.data(), nullptr) != 1)
        return CryptoStatus::Failed;
    int n = 0;
    // A null output pointer marks the bytes as additional data: authenticated, not encrypted. They
    // must go in before the text.
    if (!aad.empty() &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &n, aad.data(), static_cast<int>(aad.size())) != 1)
        return CryptoStatus::Failed;
    std::vector<std::uint8_t> body;
    if (!RunCipher(ctx.get(), plain, body))
        return CryptoStatus::Failed;
    // The tag exists only once RunCipher has done the final step.
    std::uint8_t tag[kGcmTag];
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTag, tag) != 1)
        return CryptoStatus::Failed;
    body.insert(body.end(), tag, tag + kGcmTag);
    sealed.swap(body);
    return CryptoStatus::Ok;
}

CryptoStatus AesGcmOpen(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                        std::span<const std::uint8_t> aad, std::span<const std::uint8_t> sealed,
                        std::vector<std::uint8_t>& plain) {
    if (!ValidAesKey(key.size()))
        return CryptoStatus::BadKeyLength;
    if (nonce.size() != kGcmNonce)
        return CryptoStatus::BadIvLength;
    // Exactly kGcmTag bytes is valid: the sealed form of an empty text.
    if (sealed.size() < kGcmTag)
        return CryptoStatus::BadLength;
    Cipher cipher = FetchAes(key.size(), "GCM");
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx)
        return CryptoStatus::Failed;
    if (EVP_DecryptInit_ex2(ctx.get(), cipher.get(), key.data(), nonce.data(), nullptr) != 1)
        return CryptoStatus::Failed;
    int n = 0;
    if (!aad.empty() &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &n, aad.data(), static_cast<int>(aad.size())) != 1)
        return CryptoStatus::Failed;
    const auto body = sealed.first(sealed.size() - kGcmTag);
    std::uint8_t tag[kGcmTag];
    std::copy(sealed.end() - kGcmTag, sealed.end(), tag);
    // The expected tag must be set before RunCipher, whose final step compares it and fails on a
    // mismatch. `plain` is replaced only after that comparison has succeeded.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTag, tag) != 1)
        return CryptoStatus::Failed;
    std::vector<std::uint8_t> out;
    if (!RunCipher(ctx.get(), body, out)) {
        SecureZero(out);
        return CryptoStatus::AuthFailed;
    }
    plain.swap(out);
    return CryptoStatus::Ok;
}

Result<void> Digest(DigestKind kind, std::span<const std::uint8_t> data,
                    std::span<std::uint8_t> out) {
    // A larger buffer is accepted; the digest fills its first bytes.
    if (out.size() < DigestSize(kind))
        return CryptoStatus::BadLength;
    const char* name = kind == DigestKind::Md5    ? "MD5"
                       : kind == DigestKind::Sha1 ? "SHA1"
                                                  : "SHA256";
    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, name, nullptr),
                                                       &EVP_MD_free);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!md || !ctx)
        return CryptoStatus::Failed;
    unsigned int length = 0;
    // The length comparison also catches a kind for which the name chosen above and DigestSize
    // disagree.
    if (EVP_DigestInit_ex2(ctx.get(), md.get(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), out.data(), &length) != 1 || length != DigestSize(kind))
        return CryptoStatus::Failed;
    return {};
}

// An empty vector means failure, since even empty data has a digest.
std::vector<std::uint8_t> Digest(DigestKind kind, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out(DigestSize(kind));
    if (!Digest(kind, data, out))
        out.clear();
    return out;
}

Result<void> RandomBytes(std::span<std::uint8_t> out) {
    if (out.empty())
        return {};
    // OpenSSL takes the count as an int, so a larger request fails as a whole. RAND_priv_bytes
    // draws from the generator kept for values that must stay secret.
    if (out.size() > static_cast<std::size_t>(INT_MAX) ||
        RAND_priv_bytes(out.data(), static_cast<int>(out.size())) != 1)
        return CryptoStatus::Failed;
    return {};
}

// OPENSSL_cleanse is used because a plain memset before the memory is released may be optimised
// away. Only the bytes in the span are wiped, not a vector's spare capacity.
void SecureZero(std::span<std::uint8_t> bytes) {
    if (!bytes.empty())
        OPENSSL_cleanse(bytes.data(), bytes.size());
}

}  // namespace platform::crypto
