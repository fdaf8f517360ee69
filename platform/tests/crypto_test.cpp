/*
 * Checks the platform's AES, AES-GCM, digest and random functions. Published vectors pin the exact
 * output of most AES modes and the digests, while round trips cover padding, ciphertext stealing
 * and GCM. Other cases feed wrong lengths or altered data and expect one particular status for
 * each. Hex and Text turn readable literals into the byte vectors that the calls take.
 */
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform::crypto;
using Bytes = std::vector<std::uint8_t>;

// Reads two digits at a time, so "2b7e" gives 0x2b, 0x7e. A lone last digit would be dropped
// without notice, and stoul throws when a pair does not start with a hex digit, so literals need
// an even count of valid digits.
Bytes Hex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(
            static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

Bytes Text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// NIST SP 800-38A, appendix F.
constexpr const char* kKey128 = "2b7e151628aed2a6abf7158809cf4f3c";
// 64 digits make 32 bytes. AesMode names no key size, so the length of the key alone selects
// AES-256 over AES-128.
constexpr const char* kKey256 = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
// 16 bytes, one AES block.
constexpr const char* kIv = "000102030405060708090a0b0c0d0e0f";
// 64 bytes, four whole blocks, as ECB and CBC need when no padding is added.
constexpr const char* kPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

// The key, plain text and cipher text are hex strings; the IV is not stored because all vectors
// share kIv.
struct AesVector {
    const char* name;
    AesMode mode;
    const char* key;
    const char* plain;
    const char* cipher;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AesVector. Without it a failure would print the parameter as raw bytes.
void PrintTo(const AesVector& v, std::ostream* os) {
    *os << v.name;
}

class AesKnownAnswer : public testing::TestWithParam<AesVector> {};

// Encrypts and decrypts separately against the vector, so a matching pair of mistakes in both
// directions cannot pass as it could in a plain round trip.
TEST_P(AesKnownAnswer, EncryptsAndDecryptsTheVector) {
    const auto& v = GetParam();
    // The IV is passed for ECB as well, which does not use one; the call is still expected to
    // return Ok.
    const Bytes key = Hex(v.key), iv = Hex(kIv), plain = Hex(v.plain), cipher = Hex(v.cipher);
    Bytes out;
    ASSERT_EQ(AesTransform(v.mode, Direction::Encrypt, AesPadding::None, key, iv, plain, out),
              CryptoStatus::Ok);
    EXPECT_EQ(out, cipher);
    // out still holds the cipher text here, so this also checks that the call replaces the old
    // contents and does not append to them.
    ASSERT_EQ(AesTransform(v.mode, Direction::Decrypt, AesPadding::None, key, iv, cipher, out),
              CryptoStatus::Ok);
    EXPECT_EQ(out, plain);
}

// The last argument builds each test's name from the vector's name, so names must be unique and
// use only letters, digits and underscores. The CFB8 vector is 18 bytes long, one block and two
// bytes, because that mode works byte by byte and needs no whole blocks.
INSTANTIATE_TEST_SUITE_P(
    Sp800_38a, AesKnownAnswer,
    testing::Values(AesVector{"ECB_AES128", AesMode::Ecb, kKey128, kPlain,
                              "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
                              "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
                    AesVector{"CBC_AES128", AesMode::Cbc, kKey128, kPlain,
                              "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                              "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
                    AesVector{"CFB8_AES128", AesMode::Cfb8, kKey128,
                              "6bc1bee22e409f96e93d7e117393172aae2d",
                              "3b79424c9c0dd436bace9e0ed4586a4f32b9"},
                    AesVector{"OFB_AES128", AesMode::Ofb, kKey128, kPlain,
                              "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
                              "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"},
                    AesVector{"ECB_AES256", AesMode::Ecb, kKey256, kPlain,
                              "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
                              "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
                    AesVector{"CBC_AES256", AesMode::Cbc, kKey256, kPlain,
                              "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                              "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
                    AesVector{"OFB_AES256", AesMode::Ofb, kKey256, kPlain,
                              "dc7e84bfda79164b7ecd8486985d38604febdc6740d20b3ac88f6ad82a4fb08d"
                              "71ab47a086e86eedf39d1c5bba97c4080126141d67f37be8538f5a8be740e484"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each call spoils one thing and keeps the rest valid, so the status can only come from that
// argument.
TEST(AesTransform, RefusesBadKeysIvsAndLengths) {
    const Bytes key = Hex(kKey128), iv = Hex(kIv), block(16, 1), odd(20, 1);
    Bytes out;
    // AES keys are 16, 24 or 32 bytes; 20 is none of these.
    EXPECT_EQ(
        AesTransform(AesMode::Cbc, Direction::Encrypt, AesPadding::None, Bytes(20), iv, block, out),
        CryptoStatus::BadKeyLength);
    EXPECT_EQ(AesTransform(AesMode::Cbc, Direction::Encrypt, AesPadding::None, key, Bytes(12),
                           block, out),
              CryptoStatus::BadIvLength);
    // 20 bytes is not a multiple of 16, and without padding CBC cannot fill the second block.
    EXPECT_EQ(AesTransform(AesMode::Cbc, Direction::Encrypt, AesPadding::None, key, iv, odd, out),
              CryptoStatus::BadLength);
    // Ciphertext stealing borrows from a full block, so input shorter than 16 bytes is refused.
    EXPECT_EQ(AesTransform(AesMode::CbcCts, Direction::Encrypt, AesPadding::None, key, iv,
                           Bytes(15), out),
              CryptoStatus::BadLength);
}

// Padding is added even when the input already fills its block, since the decrypting side must
// always find some to remove: 16 bytes grow to 32, the last 16 being padding.
TEST(AesTransform, PkcsPaddingAddsABlockAndWrongPaddingIsRefused) {
    const Bytes key = Hex(kKey128), iv = Hex(kIv), block(16, 7);
    Bytes sealed, back;
    ASSERT_EQ(
        AesTransform(AesMode::Cbc, Direction::Encrypt, AesPadding::Pkcs7, key, iv, block, sealed),
        CryptoStatus::Ok);
    EXPECT_EQ(sealed.size(), 32u);
    ASSERT_EQ(
        AesTransform(AesMode::Cbc, Direction::Decrypt, AesPadding::Pkcs7, key, iv, sealed, back),
        CryptoStatus::Ok);
    EXPECT_EQ(back, block);
    // Changing one cipher byte scrambles the whole block when it is decrypted. Key, IV and text
    // are fixed, so the result is the same on every run.
    sealed.back() ^= 0x55;  // the last block's padding no longer decodes
    EXPECT_EQ(
        AesTransform(AesMode::Cbc, Direction::Decrypt, AesPadding::Pkcs7, key, iv, sealed, back),
        CryptoStatus::BadPadding);
}

TEST(AesTransform, CiphertextStealingKeepsTheLength) {
    // 46 digits are 23 bytes, one full block and 7 bytes more, a length that plain CBC without
    // padding could not take. The cut must stay at an even digit count for Hex.
    const Bytes key = Hex(kKey128), iv = Hex(kIv), plain = Hex(std::string(kPlain).substr(0, 46));
    Bytes sealed, back;
    ASSERT_EQ(
        AesTransform(AesMode::CbcCts, Direction::Encrypt, AesPadding::None, key, iv, plain, sealed),
        CryptoStatus::Ok);
    EXPECT_EQ(sealed.size(), plain.size());
    ASSERT_EQ(
        AesTransform(AesMode::CbcCts, Direction::Decrypt, AesPadding::None, key, iv, sealed, back),
        CryptoStatus::Ok);
    EXPECT_EQ(back, plain);
}

// The additional data is authenticated but not stored in the output, so the opener has to supply
// the same bytes again.
TEST(AesGcm, OpensWhatItSealedAndRefusesTampering) {
    const Bytes key(32, 9), nonce(kGcmNonce, 3), aad = Text("hive"), plain = Text("secret value");
    Bytes sealed, back;
    ASSERT_EQ(AesGcmSeal(key, nonce, aad, plain, sealed), CryptoStatus::Ok);
    // GCM does not pad: the 12 bytes of text stay 12, and only the tag is added.
    EXPECT_EQ(sealed.size(), plain.size() + kGcmTag);
    ASSERT_EQ(AesGcmOpen(key, nonce, aad, sealed, back), CryptoStatus::Ok);
    EXPECT_EQ(back, plain);
    sealed[0] ^= 1;
    EXPECT_EQ(AesGcmOpen(key, nonce, aad, sealed, back), CryptoStatus::AuthFailed);
    // The second flip restores the byte, so the next refusal can only come from the changed
    // additional data.
    sealed[0] ^= 1;
    EXPECT_EQ(AesGcmOpen(key, nonce, Text("other"), sealed, back), CryptoStatus::AuthFailed);
}

// The input is an owning string because some inputs are built at run time, such as the one of a
// million characters.
struct DigestVector {
    DigestKind kind;
    std::string input;
    const char* digest;
};

class DigestKnownAnswer : public testing::TestWithParam<DigestVector> {};

TEST_P(DigestKnownAnswer, MatchesThePublishedDigest) {
    const auto& v = GetParam();
    EXPECT_EQ(Digest(v.kind, Text(v.input)), Hex(v.digest));
}

// 56 bytes: the padding and length field that SHA-1 and SHA-256 append no longer fit in the first
// 64-byte block, so a second one is processed.
const std::string kTwoBlock = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

// RFC 1321 appendix A.5 and FIPS 180 examples.
INSTANTIATE_TEST_SUITE_P(
    Published, DigestKnownAnswer,
    testing::Values(
        DigestVector{DigestKind::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        DigestVector{DigestKind::Md5, "a", "0cc175b9c0f1b6a831c399e269772661"},
        DigestVector{DigestKind::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        DigestVector{DigestKind::Md5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        DigestVector{DigestKind::Md5, "abcdefghijklmnopqrstuvwxyz",
                     "c3fcd3d76192e4007dfb496cca67e13b"},
        DigestVector{DigestKind::Md5,
                     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                     "d174ab98d277d9f5a5611c2c9f419d9f"},
        DigestVector{DigestKind::Md5,
                     "1234567890123456789012345678901234567890123456789012345678901234567890"
                     "1234567890",
                     "57edf4a22be3c955ac49da2e2107b67a"},
        DigestVector{DigestKind::Sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        DigestVector{DigestKind::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        DigestVector{DigestKind::Sha1, kTwoBlock, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        DigestVector{DigestKind::Sha1, std::string(1000000, 'a'),
                     "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        DigestVector{DigestKind::Sha256, "",
                     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestVector{DigestKind::Sha256, "abc",
                     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestVector{DigestKind::Sha256, kTwoBlock,
                     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestVector{DigestKind::Sha256, std::string(1000000, 'a'),
                     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}));

// Both buffers start as zeros, so a call that reported success without writing would leave them
// equal. Two real 32-byte draws practically never match. An empty span is valid and must succeed.
TEST(RandomBytes, FillsTheBuffer) {
    Bytes a(32), b(32);
    ASSERT_TRUE(RandomBytes(a));
    ASSERT_TRUE(RandomBytes(b));
    EXPECT_NE(a, b);
    EXPECT_TRUE(RandomBytes(std::span<std::uint8_t>()));
}

}  // namespace
