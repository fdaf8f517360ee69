#include "foundation/hash.h"

#include <gtest/gtest.h>

#include "foundation/crypt.h"
#include "foundation/foundation.h"
#include "test_util.h"

namespace {

using namespace foundation;
using lwtest::Bytes;
using lwtest::Hex;
using lwtest::Text;

Bytes Digest(CHashBase& hash, const Bytes& data) {
    Bytes out(static_cast<std::size_t>(hash.digestLength()), 0xAA);
    static const std::uint8_t empty = 0;
    hash.Compute(out.data(), data.empty() ? &empty : data.data(),
                 static_cast<std::int32_t>(data.size()));
    return out;
}

TEST(CHashCRC32, GivesTheCheckValueMostSignificantByteFirst) {
    CHashCRC32 crc;
    EXPECT_EQ(Digest(crc, Text("123456789")), (Bytes{0xCB, 0xF4, 0x39, 0x26}));
    EXPECT_EQ(Digest(crc, {}), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(Digest(crc, Text("The quick brown fox jumps over the lazy dog")), Hex("414fa339"));
}

TEST(CHash, PlatformDigestsMatchPublishedValues) {
    CHashMD5 md5;
    CHashSHA1 sha1;
    CHashSHA256 sha256;
    EXPECT_EQ(Digest(md5, Text("abc")), Hex("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(Digest(sha1, Text("abc")), Hex("a9993e364706816aba3e25717850c26c9cd0d89d"));
    EXPECT_EQ(Digest(sha256, {}),
              Hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(md5.digestLength(), 16);
    EXPECT_EQ(sha1.digestLength(), 20);
    EXPECT_EQ(sha256.digestLength(), 32);
}

TEST(CHash, NullOutputAndNullDataAreRefused) {
    CHashSHA256 sha256;
    CHashCRC32 crc;
    std::uint8_t out[32];
    const std::uint8_t data[1] = {0};
    for (CHashBase* hash : {static_cast<CHashBase*>(&sha256), static_cast<CHashBase*>(&crc)}) {
        try {
            hash->Compute(nullptr, data, 1);
            ADD_FAILURE() << "no exception";
        } catch (const CCryptLibException& e) {
            EXPECT_EQ(e.code(), 401);
        }
        try {
            hash->Compute(out, nullptr, 0);
            ADD_FAILURE() << "no exception";
        } catch (const CCryptLibException& e) {
            EXPECT_EQ(e.code(), 402);
        }
    }
}

TEST(ComputeDigest, DispatchesByMethodAndSizesFirst) {
    const Bytes data = Text("123456789");
    struct Case {
        int method;
        std::int32_t size;
        const char* digest;
    };
    for (const Case& c :
         {Case{kMethodCopy, 9, "313233343536373839"}, Case{kMethodCrc32, 4, "cbf43926"},
          Case{kMethodMd5, 16, "25f9e794323b453885f5181f1b624d0b"},
          Case{kMethodSha1, 20, "f7c3bc1d808e04732adf679965ccc34ca7ae3441"},
          Case{kMethodSha256, 32,
               "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"}}) {
        int result = -1;
        std::int32_t size = 0;
        ComputeDigest(&result, c.method, data.data(), 9, nullptr, &size);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(size, c.size);
        Bytes out(static_cast<std::size_t>(size));
        ComputeDigest(&result, c.method, data.data(), 9, out.data(), &size);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(out, Hex(c.digest)) << c.method;
    }
    int result = -1;
    std::int32_t size = 3;
    std::uint8_t out[40];
    ComputeDigest(&result, kMethodSha256, data.data(), 9, out, &size);
    EXPECT_EQ(result, 105);
    EXPECT_EQ(size, 32);
    size = 40;
    const Bytes long40(40, 1);
    ComputeDigest(&result, kMethodCopy, long40.data(), 40, out, &size);
    EXPECT_EQ(result, 105);  // a copy longer than any digest
    ComputeDigest(&result, kMethodMd5, nullptr, 9, out, &size);
    EXPECT_EQ(result, 376);
    ComputeDigest(&result, 8, data.data(), 9, out, &size);
    EXPECT_EQ(result, 372);
}

}  // namespace
