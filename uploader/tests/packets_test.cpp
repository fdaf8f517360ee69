// Item packets and the upload body, read back independently of the packer.
#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"
#include "foundation/foundation.h"
#include "item_packets.h"
#include "platform/testing/scratch.h"

namespace {

using lwtest::Bytes;
using lwtest::Value;

Bytes Le32(std::initializer_list<std::uint32_t> values) {
    Bytes out;
    for (const auto v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
}

class Packets : public testing::Test {
protected:
    void SetUp() override {
        int r = 0;
        foundation::ValueTableLoad(&r, kId);
        ASSERT_EQ(r, 0);
    }
    void Set(const Value& v) {
        int r = 0;
        foundation::ValueTableSet(&r, kId, v.group, v.name.c_str(), v.size, v.bytes.data(),
                                  static_cast<std::int32_t>(v.bytes.size() / v.size));
        ASSERT_EQ(r, 0);
    }
    std::vector<Bytes> Build(int* status, int failAt = -1) {
        std::vector<Bytes> sent;
        uploader::BuildItemPackets(status, kId, [&](const std::uint8_t* p, std::int32_t n) {
            sent.emplace_back(p, p + n);
            return static_cast<int>(sent.size()) - 1 == failAt ? 204 : 0;
        });
        return sent;
    }

    static constexpr std::uint16_t kId = 0x0102;
    platform::testing::ScratchDir scratch_;
};

TEST_F(Packets, CarriesEachElementSizeAsTheServerReadsIt) {
    const std::vector<Value> values = {
        {10, "text", 1, {'a', 'b', 0}},
        {11, "ints", 4, Le32({1, 2})},
        {12, "wide", 8, Le32({0x89abcdef, 0x01234567})},
        {13, "pairs", 2, {0x11, 0x22, 0x33, 0x44}},  // no defined order: zeros
        {0xfedcba98, "", 1, {7}},
    };
    for (const auto& v : values)
        Set(v);
    // A record of another log id stays out.
    int r = 0;
    foundation::ValueTableLoad(&r, 9);
    foundation::ValueTableSet(&r, 9, 1, "other", 1, "x", 1);
    std::uint8_t client[16] = {'C', 'L', 'I', 'E', 'N', 'T'};
    foundation::SetDataItem(&r, 1110, client, 16);

    int status = -1;
    const auto sent = Build(&status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(sent.size(), 1u);
    lwtest::Packet p;
    ASSERT_TRUE(lwtest::ParsePacket(sent[0], p));
    EXPECT_EQ(p.length, sent[0].size());
    EXPECT_EQ(p.logId, kId);
    EXPECT_EQ(p.client, Bytes(client, client + 16));
    ASSERT_EQ(p.entries.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i].name);
        EXPECT_EQ(p.entries[i].size, values[i].size);
        EXPECT_EQ(p.entries[i].count, static_cast<int>(values[i].bytes.size()) / values[i].size);
        EXPECT_EQ(p.entries[i].group, values[i].group);
        EXPECT_EQ(p.entries[i].name, values[i].name);
        EXPECT_EQ(p.entries[i].value, lwtest::Carried(values[i]));
    }
    EXPECT_EQ(p.entries[1].value, (Bytes{0, 0, 0, 1, 0, 0, 0, 2}));
    EXPECT_EQ(p.entries[2].value, (Bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}));
}

TEST_F(Packets, WithoutClientValueTheFieldStartsWithZeroDigit) {
    Set({1, "n", 1, {1}});
    int status = -1;
    const auto sent = Build(&status);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][6], '0');
    EXPECT_EQ(Bytes(sent[0].begin() + 7, sent[0].begin() + 22), Bytes(15, 0));
}

TEST_F(Packets, NoUsableValueSendsNothing) {
    int status = -1;
    EXPECT_TRUE(Build(&status).empty());
    EXPECT_EQ(status, 0);
}

TEST_F(Packets, SplitAtTheLimitWithTheSameHeaderAndOwnCounts) {
    // 8 + 2 + 20000 bytes each: two fit in a packet, the third starts a new one.
    for (const char* name : {"v1", "v2", "v3", "v4", "v5"})
        Set({1, name, 1, Bytes(20000, static_cast<std::uint8_t>(name[1]))});
    int status = -1;
    const auto sent = Build(&status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(sent.size(), 3u);
    std::vector<std::string> names;
    for (const auto& b : sent) {
        lwtest::Packet p;
        ASSERT_TRUE(lwtest::ParsePacket(b, p));
        EXPECT_LE(b.size() - 4, uploader::kPacketLimit);
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 22), Bytes(sent[0].begin(), sent[0].begin() + 22));
        for (const auto& e : p.entries) {
            names.push_back(e.name);
            EXPECT_EQ(e.value, Bytes(20000, static_cast<std::uint8_t>(e.name[1])));
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"v1", "v2", "v3", "v4", "v5"}));
}

TEST_F(Packets, ExactlyAtTheLimitStaysInOnePacket) {
    // 26 + two entries of 24230 bytes = 48486: the end marker still fits.
    Set({1, "a", 1, Bytes(24230 - 9, 1)});
    Set({1, "b", 1, Bytes(24230 - 9, 2)});
    int status = -1;
    auto sent = Build(&status);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), uploader::kPacketLimit + 4);
    Set({1, "c", 1, {3}});
    sent = Build(&status);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(Packets, ARecordLongerThanAnEmptyPacketIsRefusedAndTheRestSent) {
    Set({1, "small", 1, {1}});
    Set({1, "huge", 1, Bytes(60000, 9)});  // 8 + 4 + 60000 > 48460
    Set({1, "after", 1, {2}});
    int status = -1;
    const auto sent = Build(&status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(sent.size(), 1u);
    lwtest::Packet p;
    ASSERT_TRUE(lwtest::ParsePacket(sent[0], p));
    ASSERT_EQ(p.entries.size(), 2u);
    EXPECT_EQ(p.entries[0].name, "small");
    EXPECT_EQ(p.entries[1].name, "after");
}

TEST_F(Packets, FieldsThatWouldBeCutAreRefused) {
    foundation::ValueRecord r{kId, 1, std::string(256, 'n'), 1, 1, {1}, 0};
    EXPECT_TRUE(uploader::EncodePacketEntry(r).empty()) << "name of 256 bytes";
    r = {kId, 1, "n", 1, 0x10000, Bytes(0x10000, 1), 0};
    EXPECT_TRUE(uploader::EncodePacketEntry(r).empty()) << "count of 65536";
    r = {kId, 1, "n", 4, 2, Bytes(4, 1), 0};
    EXPECT_TRUE(uploader::EncodePacketEntry(r).empty()) << "fewer value bytes than the count says";
    r = {kId, 1, std::string(255, 'n'), 1, 1, {1}, 0};
    EXPECT_EQ(uploader::EncodePacketEntry(r).size(), 8u + 255 + 1);
}

TEST_F(Packets, TheFirstFailingSendStopsTheRest) {
    for (const char* name : {"v1", "v2", "v3", "v4", "v5"})
        Set({1, name, 1, Bytes(20000, 1)});
    int status = -1;
    const auto sent = Build(&status, 0);
    EXPECT_EQ(status, 204);
    EXPECT_EQ(sent.size(), 1u);
}

TEST(UploadBody, Base64InLinesOf44WithoutFill) {
    struct Case {
        std::size_t length;
        std::string expected;  // empty: only the decoded bytes are compared
    };
    const std::vector<Case> cases = {
        {0, ""},
        {1, "<![CDATA[\nAQAA\n]]>"},
        {2, "<![CDATA[\nAQIA\n]]>"},
        {3, "<![CDATA[\nAQID\n]]>"},
        {32, ""},
        {33, ""},
        {34, ""},
        {1000, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        Bytes data(c.length);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i + 1);
        const std::string body =
            uploader::WrapBase64Cdata(data.data(), static_cast<std::int32_t>(data.size()));
        if (c.length == 0) {
            EXPECT_EQ(body, "");
            continue;
        }
        if (!c.expected.empty()) {
            EXPECT_EQ(body, c.expected);
        }
        ASSERT_EQ(body.rfind("<![CDATA[\n", 0), 0u);
        ASSERT_EQ(body.substr(body.size() - 4), "\n]]>");
        const std::string text = body.substr(10, body.size() - 14);
        EXPECT_EQ(text.find('='), std::string::npos);
        const std::size_t groups = (c.length + 2) / 3;
        // A line feed after every 11th group, then the closing line feed.
        std::size_t at = 0;
        for (std::size_t g = 1; g <= groups; ++g) {
            at += 4;
            if (g % 11 == 0) {
                ASSERT_EQ(text[at], '\n') << "after group " << g;
                ++at;
            }
        }
        EXPECT_EQ(at, text.size());
        Bytes back;
        ASSERT_TRUE(lwtest::DecodeBase64(text, back));
        ASSERT_EQ(back.size(), groups * 3);
        EXPECT_EQ(Bytes(back.begin(), back.begin() + static_cast<long>(c.length)), data);
        EXPECT_EQ(Bytes(back.begin() + static_cast<long>(c.length), back.end()),
                  Bytes(groups * 3 - c.length, 0));
    }
    // 33 bytes: 44 characters, a line feed, then the closing "\n]]>".
    const Bytes b33(33, 0xff);
    EXPECT_EQ(uploader::WrapBase64Cdata(b33.data(), 33),
              "<![CDATA[\n" + std::string(44, '/') + "\n\n]]>");
}

}  // namespace
