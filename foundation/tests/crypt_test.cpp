#include "foundation/crypt.h"

#include <gtest/gtest.h>

#include <limits>

#include "foundation/foundation.h"
#include "test_util.h"

namespace {

using namespace foundation;
using lwtest::Bytes;
using lwtest::Hex;

constexpr const char* kKey = "2b7e151628aed2a6abf7158809cf4f3c";
constexpr const char* kIv = "000102030405060708090a0b0c0d0e0f";
constexpr const char* kPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

int ThrownCode(auto&& call) {
    try {
        call();
    } catch (const CCryptLibException& e) {
        return e.code();
    }
    return 0;
}

std::unique_ptr<CCryptAES> MakeAes(int mode, int padding, const Bytes& key = Hex(kKey),
                                   const Bytes& iv = Hex(kIv)) {
    auto aes = std::make_unique<CCryptAES>();
    aes->SetKey(key.data(), static_cast<std::int32_t>(key.size()));
    aes->SetIV(iv.data(), static_cast<std::int32_t>(iv.size()));
    aes->SetMode(mode);
    aes->SetPadding(padding);
    return aes;
}

struct ModeVector {
    const char* name;
    int mode;
    const char* plain;
    const char* cipher;  // SP 800-38A
};

class AesModes : public testing::TestWithParam<ModeVector> {};

// With PKCS #5 the vector's bytes come first and one padding block follows.
TEST_P(AesModes, EncryptionStartsWithTheVectorAndDecryptsBack) {
    const auto& v = GetParam();
    auto aes = MakeAes(v.mode, kPadPkcs5);
    Bytes data = Hex(v.plain);
    const auto plainLength = static_cast<std::int32_t>(data.size());
    data.resize(data.size() + 16);
    std::int32_t length = plainLength;
    aes->Encrypt(data.data(), &length, static_cast<std::int32_t>(data.size()));
    EXPECT_EQ(length, (plainLength / 16 + 1) * 16);
    EXPECT_EQ(aes->GetEncryptedSize(data.data(), plainLength), length);
    const Bytes cipher = Hex(v.cipher);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cipher.size())),
              cipher);
    EXPECT_EQ(aes->GetDecryptedSize(data.data(), length), plainLength);
    aes->Decrypt(data.data(), &length, static_cast<std::int32_t>(data.size()));
    ASSERT_EQ(length, plainLength);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + length), Hex(v.plain));
}

INSTANTIATE_TEST_SUITE_P(
    Sp800_38a, AesModes,
    testing::Values(ModeVector{"Ecb", kModeEcb, kPlain,
                               "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
                               "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
                    ModeVector{"Cbc", kModeCbc, kPlain,
                               "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                               "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
                    ModeVector{"Cfb8", kModeCfb, "6bc1bee22e409f96e93d7e117393172aae2d",
                               "3b79424c9c0dd436bace9e0ed4586a4f32b9"},
                    ModeVector{"Ofb", kModeOfb, kPlain,
                               "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
                               "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CCryptAES, WithoutPaddingKeepsWholeBlocksAndRefusesOthers) {
    auto aes = MakeAes(kModeCbc, kPadNone);
    Bytes data = Hex(std::string(kPlain).substr(0, 64));
    std::int32_t length = 32;
    aes->Encrypt(data.data(), &length, 32);
    EXPECT_EQ(length, 32);
    EXPECT_EQ(data, Hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"));
    aes->Decrypt(data.data(), &length, 32);
    EXPECT_EQ(length, 32);
    EXPECT_EQ(data, Hex(std::string(kPlain).substr(0, 64)));
    Bytes odd(20, 1);
    length = 20;
    EXPECT_EQ(ThrownCode([&] { aes->Encrypt(odd.data(), &length, 32); }), 451);
}

// The size asked for ahead is what Encrypt gives, or the error Encrypt would give.
TEST(CCryptAES, EncryptedSizeFollowsPaddingAndRefusesWhatDoesNotFit) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const struct {
        int padding;
        std::int32_t length;
        std::int32_t size;  // 0: refused with `code`
        int code;
    } cases[] = {
        {kPadNone, 32, 32, 0},         {kPadNone, 20, 0, 451},
        {kPadZero, 20, 32, 0},         {kPadPkcs5, 32, 48, 0},
        {kPadPkcs5, 0, 16, 0},         {kPadPkcs5, kMax - 31, kMax - 15, 0},
        {kPadPkcs5, kMax, 0, 203},     {kPadPkcs5, kMax - 15, 0, 203},
        {kPadZero, kMax - 14, 0, 203},
    };
    const std::uint8_t byte = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.padding << " " << c.length);
        auto aes = MakeAes(kModeCbc, c.padding);
        std::int32_t size = 0;
        EXPECT_EQ(ThrownCode([&] { size = aes->GetEncryptedSize(&byte, c.length); }), c.code);
        EXPECT_EQ(size, c.size);
    }
}

TEST(CCryptAES, ShortCapacityFailsAndLeavesTheBuffer) {
    auto aes = MakeAes(kModeCbc, kPadPkcs5);
    Bytes data(16, 0x42);
    std::int32_t length = 16;
    EXPECT_EQ(ThrownCode([&] { aes->Encrypt(data.data(), &length, 16); }), 12);
    EXPECT_EQ(data, Bytes(16, 0x42));
    EXPECT_EQ(length, 16);
    EXPECT_EQ(ThrownCode([&] { aes->Encrypt(data.data(), &length, 8); }), 12);  // below the input
}

TEST(CCryptAES, RefusesModesPaddingsKeysIvsAndNullArguments) {
    struct Case {
        int mode, padding;
        std::size_t keyLength, ivLength;
        int code;
    };
    for (const Case& c :
         {Case{5, kPadPkcs5, 16, 16, 453}, Case{9, kPadPkcs5, 16, 16, 453},
          Case{kModeCbc, 3, 16, 16, 451}, Case{kModeEcb, kPadNone, 16, 16, 451},
          Case{kModeCbc, kPadPkcs5, 20, 16, 454}, Case{kModeCbc, kPadPkcs5, 16, 12, 452},
          Case{kModeCbc, kPadPkcs5, 24, 16, 0}, Case{kModeCbc, kPadPkcs5, 32, 16, 0}}) {
        auto aes = MakeAes(c.mode, c.padding, Bytes(c.keyLength, 1), Bytes(c.ivLength, 2));
        Bytes data(32, 0);
        std::int32_t length = 16;
        EXPECT_EQ(ThrownCode([&] { aes->Encrypt(data.data(), &length, 32); }), c.code)
            << c.mode << "/" << c.padding << "/" << c.keyLength << "/" << c.ivLength;
    }
    auto aes = MakeAes(kModeCbc, kPadPkcs5);
    std::int32_t length = 0;
    Bytes data(16);
    EXPECT_EQ(ThrownCode([&] { aes->Encrypt(nullptr, &length, 16); }), 401);
    EXPECT_EQ(ThrownCode([&] { aes->Decrypt(data.data(), nullptr, 16); }), 402);
    EXPECT_EQ(ThrownCode([&] { aes->GetDecryptedSize(nullptr, 16); }), 401);
    CCryptAES keyless;
    keyless.SetIV(Hex(kIv).data());
    EXPECT_EQ(ThrownCode([&] { keyless.Encrypt(data.data(), &length, 16); }), 454);
}

TEST(CCryptAES, DecryptionOfDamagedPaddingFails) {
    auto aes = MakeAes(kModeCbc, kPadPkcs5);
    Bytes data(32, 7);
    std::int32_t length = 16;
    aes->Encrypt(data.data(), &length, 32);
    data[31] ^= 0x5a;
    EXPECT_EQ(ThrownCode([&] { aes->Decrypt(data.data(), &length, 32); }), 202);
    length = 15;  // not whole blocks
    EXPECT_EQ(ThrownCode([&] { aes->Decrypt(data.data(), &length, 32); }), 202);
}

TEST(CCryptAES, ZeroPaddingAndCiphertextStealing) {
    auto zero = MakeAes(kModeCbc, kPadZero);
    Bytes data(32, 0);
    data[0] = 'x';
    std::int32_t length = 5;
    zero->Encrypt(data.data(), &length, 32);
    EXPECT_EQ(length, 16);
    zero->Decrypt(data.data(), &length, 32);
    EXPECT_EQ(length, 16);  // the zero bytes stay
    EXPECT_EQ(data[0], 'x');

    auto cts = MakeAes(kModeCts, kPadZero);
    Bytes plain = Hex(std::string(kPlain).substr(0, 40));  // 20 bytes
    Bytes work = plain;
    work.resize(48);
    length = 20;
    cts->Encrypt(work.data(), &length, 48);
    cts->Decrypt(work.data(), &length, 48);
    EXPECT_EQ(Bytes(work.begin(), work.begin() + 20), plain);
}

TEST(WakeOfb, RoundTripsAndStartsAtTheKeystreamBeginning) {
    Bytes key(32);
    for (int i = 0; i < 32; ++i)
        key[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 3);
    CCryptWAKEOFB wake;
    const Bytes plain = lwtest::Text("The quick brown fox jumps over the lazy dog!");
    Bytes data = plain;
    auto length = static_cast<std::int32_t>(data.size());
    wake.SetWakeKey(key.data());
    wake.Encrypt(data.data(), &length, length);
    EXPECT_NE(data, plain);
    wake.SetWakeKey(key.data());
    wake.Decrypt(data.data(), &length, length);
    EXPECT_EQ(data, plain);

    // Three zero bytes show the first keystream word's low three bytes.
    ulbexCryptLib::WAKE_OFB engine;
    engine.SetKey(key.data());
    const std::uint32_t first = engine.NextWord();
    Bytes three(3, 0);
    length = 3;
    wake.SetWakeKey(key.data());
    wake.Encrypt(three.data(), &length, 3);
    EXPECT_EQ(three, (Bytes{static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(first >> 8),
                            static_cast<std::uint8_t>(first >> 16)}));
}

// Worked out apart from this code from the key schedule and output rule.
TEST(WakeOfb, KeystreamOfAKnownKey) {
    Bytes key(32);
    for (int i = 0; i < 32; ++i)
        key[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(2 * i);
    CCryptWAKEOFB wake;
    wake.SetWakeKey(key.data());
    Bytes data(32, 0);
    std::int32_t length = 32;
    wake.Encrypt(data.data(), &length, 32);
    EXPECT_EQ(data, Hex("1e1c1a186ab5eb9aa5c9f5ddd0d92236dec46929e3021da5a02ecac581751f36"));
}

TEST(WakeOfb, WordAndBytePathsGiveTheSameKeystream) {
    const Bytes key(32, 0x5c);
    CCryptWAKEOFB wake;
    Bytes words(1024, 0), bytes(1023, 0);
    std::int32_t n = 1024;
    wake.SetWakeKey(key.data());
    wake.Encrypt(words.data(), &n, n);
    n = 1023;
    wake.SetWakeKey(key.data());
    wake.Encrypt(bytes.data(), &n, n);
    EXPECT_EQ(Bytes(words.begin(), words.end() - 1), bytes);
    std::int32_t length = 8;
    EXPECT_EQ(ThrownCode([&] { wake.Encrypt(words.data(), &length, 4); }), 12);
    EXPECT_EQ(ThrownCode([&] { wake.Encrypt(nullptr, &length, 8); }), 401);
    EXPECT_EQ(ThrownCode([&] { wake.Encrypt(words.data(), nullptr, 8); }), 402);
    EXPECT_EQ(wake.GetEncryptedSize(words.data(), 77), 77);
}

TEST(CipherOperations, RoundTripWithTheLibraryKeysAndReportErrors) {
    const Bytes plain = lwtest::Text("feedback record, 29 bytes!!!!");
    for (const int method : {kMethodCopy, kMethodAes, kMethodWake}) {
        int result = -1;
        std::int32_t size = 0;
        EncryptData(&result, method, plain.data(), static_cast<std::int32_t>(plain.size()), nullptr,
                    &size);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(size, method == kMethodAes ? 32 : 29);
        Bytes sealed(static_cast<std::size_t>(size));
        EncryptData(&result, method, plain.data(), static_cast<std::int32_t>(plain.size()),
                    sealed.data(), &size);
        ASSERT_EQ(result, 0);
        Bytes back(sealed.size());
        std::int32_t backSize = size;
        DecryptData(&result, method, sealed.data(), size, back.data(), &backSize);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(Bytes(back.begin(), back.begin() + 29), plain) << method;
    }
    struct Case {
        int method;
        bool data;
        std::int32_t length;
        bool outLength;
        std::int32_t capacity;
        bool decrypt;
        int expected;
    };
    Bytes out(64);
    for (const Case& c : {Case{kMethodAes, false, 16, true, 64, false, 376},
                          Case{kMethodAes, true, 0, true, 64, false, 375},
                          Case{kMethodAes, true, 16, false, 64, false, 375},
                          Case{kMethodAes, true, 16, false, 64, true, 377},
                          Case{kMethodAes, true, 20, true, 16, false, 105},
                          Case{9, true, 16, true, 64, false, 372}}) {
        int result = -1;
        std::int32_t outLength = c.capacity;
        (c.decrypt ? DecryptData : EncryptData)(&result, c.method, c.data ? plain.data() : nullptr,
                                                c.length, out.data(),
                                                c.outLength ? &outLength : nullptr);
        EXPECT_EQ(result, c.expected) << c.method << " " << c.length;
    }
    EncryptData(nullptr, kMethodAes, plain.data(), 16, out.data(), nullptr);  // nothing happens
}

}  // namespace
