// How a resolve result changes the DNS-SD module's records.
#include <gtest/gtest.h>

#include "dnssd_records.h"

namespace ptpip {
namespace {

// Builds the TXT data in its DNS form, each string behind one length byte: "vid=1" becomes 5 and
// then five characters. An entry must not exceed 255 characters, or the length byte would wrap.
platform::dnssd::Resolved Result(std::uint16_t port, std::vector<std::string> txt,
                                 std::string name = "Cam") {
    platform::dnssd::Resolved r;
    r.instance = std::move(name);
    // The number has the first octet on top: 0x0A is 10 and ends up in address[0], while the
    // lowest byte, 1, ends up in address[3].
    r.address = platform::Ipv4{0x0A4D0001};  // 10.77.0.1
    r.port = port;
    for (const auto& e : txt) {
        r.txt.push_back(static_cast<std::uint8_t>(e.size()));
        r.txt.insert(r.txt.end(), e.begin(), e.end());
    }
    return r;
}

TEST(DnsSdRecordsTest, ResolveResultBecomesARecord) {
    // The id needs no full GUID at this stage: "ab" just becomes {AB}. The 80-character name is
    // cut to 63, the longest DNS label.
    auto d =
        RecordFromResolve(Result(15740, {"guid=ab", "vid=4b0", "apps=PAIR"}, std::string(80, 'n')));
    EXPECT_EQ(d.address[0], 10);
    EXPECT_EQ(d.address[3], 1);
    EXPECT_EQ(d.deviceId, u"{AB}");
    EXPECT_EQ(d.vendorId, 0x4B0u);
    EXPECT_EQ(d.applications, std::vector<std::u16string>{u"PAIR"});
    EXPECT_EQ(d.instanceName.size(), 63u);
}

TEST(DnsSdRecordsTest, MergeRules) {
    // Each case merges next into a fresh list holding one record with port 15740, guid ab, vid 1
    // and apps A. idAfter is the id of that first record afterwards.
    struct Case {
        const char* what;
        platform::dnssd::Resolved next;
        DnsSdMerge::Kind kind;
        std::u16string idAfter;
    } cases[] = {
        {"identical values", Result(15740, {"guid=ab", "vid=1", "apps=A"}), DnsSdMerge::Nothing,
         u"{AB}"},
        {"only the id: stored, not reported", Result(15740, {"guid=cd", "vid=1", "apps=A"}),
         DnsSdMerge::Nothing, u"{CD}"},
        {"a new port", Result(15800, {"guid=ab", "vid=1", "apps=A"}), DnsSdMerge::Changed, u"{AB}"},
        {"a new vendor", Result(15740, {"guid=ab", "vid=2", "apps=A"}), DnsSdMerge::Changed,
         u"{AB}"},
        {"another application list", Result(15740, {"guid=ab", "vid=1", "apps=A,B"}),
         DnsSdMerge::Changed, u"{AB}"},
        {"another instance", Result(15740, {"guid=ab"}, "Other"), DnsSdMerge::Added, u"{AB}"},
    };
    for (const Case& c : cases) {
        std::vector<ListedDevice> records;
        ASSERT_EQ(
            MergeResolved(records, RecordFromResolve(Result(15740, {"guid=ab", "vid=1", "apps=A"})))
                .kind,
            DnsSdMerge::Added);
        // The instance name decides whether this is the same device: "Other" is added although its
        // guid is equal.
        DnsSdMerge m = MergeResolved(records, RecordFromResolve(c.next));
        EXPECT_EQ(m.kind, c.kind) << c.what;
        EXPECT_EQ(records[0].deviceId, c.idAfter) << c.what;
        if (m.kind == DnsSdMerge::Changed) {
            // Gone carries the old port with the new values; the record has both new.
            EXPECT_EQ(m.gone.port, 15740) << c.what;
            // With vid=2, for example, gone has vendor 2 although the device was reported with 1;
            // only its port is the old one.
            EXPECT_EQ(m.gone.vendorId, records[0].vendorId) << c.what;
            EXPECT_EQ(records[0].port, c.next.port) << c.what;
        }
    }
}

// Every name differs, so none of the calls can merge into an earlier record. Ten more than the
// limit must leave the size at the limit.
TEST(DnsSdRecordsTest, RecordsStayBounded) {
    std::vector<ListedDevice> records;
    for (std::size_t i = 0; i < kMaxDnsSdRecords + 10; ++i)
        (void)MergeResolved(records, RecordFromResolve(Result(1, {}, "cam" + std::to_string(i))));
    EXPECT_EQ(records.size(), kMaxDnsSdRecords);
}

}  // namespace
}  // namespace ptpip
