// Uploads against a real nginx on loopback over HTTPS: what the server
// receives, read back without the uploader's code, and what each answer
// leaves in the store.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "fixture.h"
#include "foundation/foundation.h"
#include "nginx_server.h"
#include "platform/testing/scratch.h"
#include "send_feedback.h"
#include "settings.h"

namespace {

using lwtest::Bytes;
using lwtest::PendingEntry;
using lwtest::Value;

// Placed between double quotes in the nginx configuration below, so it must not contain a double
// quote, nor a dollar sign, which nginx would read as the start of a variable.
constexpr char kOkAnswer[] =
    "<answer><status>ok</status><date>20261231101112</date><client>CLIENT0123456789</client>"
    "<error></error><result>0000</result><detail>fine</detail><count>17</count></answer>";

// The answer's client field as the record keeps it: 15 characters and a zero.
const Bytes kClientKept = {'C', 'L', 'I', 'E', 'N', 'T', '0', '1',
                           '2', '3', '4', '5', '6', '7', '8', 0};

// Writes each number low byte first whatever the host's byte order: 0x89abcdef becomes ef, cd, ab,
// 89.
Bytes Le32(std::initializer_list<std::uint32_t> values) {
    Bytes out;
    for (const auto v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
}

struct Request {
    std::string text;
    // An attribute of the <entry> element.
    std::string Attribute(const std::string& name) const {
        // The search starts at the entry element; if that is missing, the start position is npos
        // and the outer search finds nothing either. The leading space keeps a name from matching
        // the tail of a longer one.
        const auto at = text.find(" " + name + "=\"", text.find("<entry "));
        if (at == std::string::npos)
            return "<none>";
        // Skips the space, the name, the equals sign and the opening quote: for "id" that is 2 + 3
        // = 5 characters.
        const auto start = at + name.size() + 3;
        return text.substr(start, text.find('"', start) - start);
    }
    // Finds the first element of that name whose opening tag has no attributes. The 2 added below
    // covers the tag's angle brackets.
    std::string Element(const std::string& name) const {
        const auto at = text.find("<" + name + ">");
        if (at == std::string::npos)
            return "<none>";
        const auto start = at + name.size() + 2;
        return text.substr(start, text.find("</" + name + ">", start) - start);
    }
};

class UploadAgainstNginx : public testing::Test {
protected:
    void SetUp() override {
        // By the usual convention of HTTP clients, this keeps a proxy configured in the
        // environment from taking the loopback requests.
        setenv("no_proxy", "localhost,127.0.0.1", 1);
        const std::string log = (scratch_ / "nginx" / "logs" / "body.log").string();
        // A location that just returns a text does not make nginx read the request body, so there
        // would be nothing to log. These locations therefore pass the request on to the same
        // server's /answer/ path. The 4m buffer keeps the body in memory, where the log can reach
        // it, and the 8m limit replaces nginx's default of 1m.
        auto relay = [&](const char* name) {
            return std::string("    location = /feedback/") + name + " { access_log " + log +
                   " body; client_body_buffer_size 4m; client_max_body_size 8m; proxy_pass "
                   "https://127.0.0.1:$server_port/answer/" +
                   name + "; }\n";
        };
        // Just ok and refused go through the relay and leave their bodies in the log; the others
        // answer at once. For huge, nginx would refuse a POST to a static file with 405, so that
        // code is returned on purpose and error_page turns it into a 200 carrying huge.xml. For
        // slow, nginx waits 60 seconds on a listener that stays silent, far longer than the
        // client's time-out.
        const std::string locations =
            relay("ok") + "    location = /answer/ok { return 200 \"" + kOkAnswer + "\"; }\n" +
            relay("refused") +
            "    location = /answer/refused { return 200 \"<answer><date>20261231101112</date>"
            "<error>refused</error></answer>\"; }\n"
            "    location = /feedback/garbage { return 200 \"Service moved\"; }\n"
            "    location = /feedback/html { return 200 \"<html><body>hello</body></html>\"; }\n"
            "    location = /feedback/cut { return 200 \"<answer><status>ok</status><date>2026\"; "
            "}\n"
            "    location = /feedback/huge { error_page 405 =200 /huge.xml; return 405; }\n"
            "    location = /feedback/busy { return 503; }\n"
            "    location = /feedback/gateway { return 504; }\n"
            "    location = /feedback/missing { return 404; }\n"
            "    location = /feedback/moved { return 302 http://127.0.0.1:9/feedback/ok; }\n"
            "    location = /feedback/slow { proxy_read_timeout 60s; proxy_pass http://127.0.0.1:" +
            std::to_string(silent_.port()) + "; }\n";
        std::string why;
        server_ = lwtest::NginxServer::Start(scratch_ / "nginx", locations, why);
        if (!server_) {
            if (std::getenv("CI"))
                FAIL() << why;
            GTEST_SKIP() << why;
        }
        // Set in the environment so that it reaches both code running in this process and a
        // program started from it.
        setenv("ZORVEL_HTTP_CA_FILE", server_->trustFile().c_str(), 1);
        // An answer beyond what the client keeps (16 MiB).
        std::ofstream huge(server_->htmlDir() / "huge.xml");
        // 17 << 20 is 17825792 bytes, above the limit of 16777216. The answer is well-formed, so
        // its size alone is the reason to refuse it.
        huge << "<answer><detail>" << std::string(17u << 20, 'x') << "</detail></answer>";
    }

    // Port 0 stands for the server's main port. The host is written as a name because the
    // certificate is checked against it.
    std::string Url(const std::string& path, int port = 0) const {
        return "https://localhost:" + std::to_string(port ? port : server_->port()) + path;
    }
    void UseAddress(const std::string& url, int timeoutMs = 10000) {
        lwtest::WriteSettingsFile("# test server\nUploadAddress = " + url +
                                  "\nTimeoutMs=" + std::to_string(timeoutMs) + "\n");
    }

    // The requests nginx logged for /feedback/<name>, in order.
    std::vector<Request> Logged(const char* name, std::size_t atLeast) {
        // The space after the name keeps "ok" from matching a longer path that begins the same
        // way.
        const std::string mark = std::string("POST /feedback/") + name + " ";
        std::vector<Request> out;
        // The log line can appear after the client already has its answer, so the log is read
        // again every 25 ms, up to 400 times or about 10 seconds. Fewer requests than asked for
        // may come back, so callers check the count. With atLeast 0 the first look is final.
        for (int i = 0; i < 400; ++i) {
            out.clear();
            const std::string log = server_->LoggedBodies();
            for (auto at = log.find(mark); at != std::string::npos;) {
                const auto next = log.find(mark, at + 1);
                // A request reaches from the end of its own mark to the start of the next one, or
                // to the end of the log for the last.
                out.push_back(
                    {log.substr(at + mark.size(), (next == std::string::npos ? log.size() : next) -
                                                      at - mark.size())});
                at = next;
            }
            if (out.size() >= atLeast)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return out;
    }

    // Members are destroyed in reverse order, so the server and the silent listener go before the
    // folder that holds the server's files.
    platform::testing::ScratchDir scratch_;
    lwtest::SilentListener silent_;
    std::unique_ptr<lwtest::NginxServer> server_;
};

TEST_F(UploadAgainstNginx, DueEntriesReachTheServerAndAreDeletedAfterwards) {
    // Covers units of 1, 2, 4 and 8 bytes. The 8-byte value is given as two halves, low half
    // first, and stands for 0x0123456789abcdef. The two blocks of 30000 bytes do not fit into one
    // packet together, which makes this entry take two posts.
    const std::vector<Value> first = {
        {10, "text", 1, {'h', 'i', 0}},
        {11, "ints", 4, Le32({1, 2, 0xfffffffe})},
        {12, "wide", 8, Le32({0x89abcdef, 0x01234567})},
        {13, "pairs", 2, {0x11, 0x22, 0x33, 0x44}},
        {14, "big1", 1, Bytes(30000, 0xa1)},
        {14, "big2", 1, Bytes(30000, 0xb2)},
    };
    lwtest::StoreSetting(1);
    // Four entries, one for each outcome: 3 and 4 are sent as kinds 01 and 92, 5 is too recent,
    // and 6 has no name.
    lwtest::AddPending({.id = 3, .name = "usage", .flag = 0, .values = first});
    lwtest::AddPending(
        {.id = 4, .name = "pairing", .flag = 10, .values = {{20, "n", 4, Le32({7})}}});
    lwtest::AddPending({.id = 5, .name = "recent", .ageDays = 2, .values = {{1, "x", 1, {1}}}});
    lwtest::AddPending({.id = 6, .name = "", .values = {{1, "x", 1, {1}}}});
    UseAddress(Url("/feedback/ok"));

    ASSERT_EQ(lwtest::RunProgram({"/g"}), 0);

    const auto requests = Logged("ok", 3);
    ASSERT_EQ(requests.size(), 3u) << "two packets for the first entry, one for the second";
    // Records are gathered by entry id over all packets, so the checks do not depend on where an
    // entry was split.
    std::map<std::uint16_t, std::vector<lwtest::PacketEntry>> carried;
    for (const auto& r : requests) {
        SCOPED_TRACE(r.text.substr(0, 200));
        lwtest::Packet packet;
        ASSERT_TRUE(lwtest::PacketOfBody(r.Element("data"), packet));
        // The id in the request's XML must agree with the one inside the packet, as the two are
        // written separately.
        EXPECT_EQ(r.Attribute("id"), std::to_string(packet.logId));
        EXPECT_EQ(r.Element("kind"), packet.logId == 3 ? "01" : "92");
        EXPECT_EQ(r.Attribute("name"), packet.logId == 3 ? "usage" : "pairing");
        EXPECT_EQ(r.Attribute("application"), "Linkwright");
        EXPECT_EQ(r.Attribute("path"), "/opt/linkwright/bin");
        EXPECT_EQ(r.Attribute("vendor"), "Zorvel");
        EXPECT_EQ(r.Attribute("model"), "LQ-3");
        EXPECT_EQ(r.Attribute("language"), "en");
        // Attribute does not undo the escaping, so the serial is expected in its escaped form.
        EXPECT_EQ(r.Attribute("serial"), "SN&lt;4711&gt;&amp;co");
        EXPECT_EQ(r.Attribute("version"), "01.12.05");
        EXPECT_EQ(r.Attribute("stamp"), "00000000000000");
        EXPECT_EQ(r.Element("library"), "01.02.02.3000");
        EXPECT_EQ(r.Element("format"), "3");
        // Every packet of an entry has its header; the second entry's carries
        // the value the first one's answer gave.
        if (packet.logId == 3) {
            EXPECT_EQ(packet.client[0], '0') << "no client value yet";
        } else {
            EXPECT_EQ(packet.client, kClientKept);
        }
        for (auto& e : packet.entries)
            carried[packet.logId].push_back(e);
    }
    // Each entry's records as the server sees them: the stored date first, then the values.
    for (const auto& [id, values] :
         std::map<std::uint16_t, std::vector<Value>>{{3, first}, {4, {{20, "n", 4, Le32({7})}}}}) {
        SCOPED_TRACE(id);
        const auto& got = carried[id];
        // One more than the values added, for the stored date in front; that is why the loop
        // compares got[i + 1] with values[i].
        ASSERT_EQ(got.size(), values.size() + 1);
        EXPECT_EQ(got[0].name, "VLD_1_12_305");
        EXPECT_EQ(got[0].group, 1u);
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(got[i + 1].name, values[i].name);
            EXPECT_EQ(got[i + 1].group, values[i].group);
            EXPECT_EQ(got[i + 1].size, values[i].size);
            EXPECT_EQ(got[i + 1].value, lwtest::Carried(values[i]));
        }
    }

    EXPECT_EQ(lwtest::PendingIds(), (std::vector<std::uint16_t>{5, 6}));
    EXPECT_TRUE(lwtest::StoredValues(3).empty());
    EXPECT_EQ(lwtest::StoredValues(5).size(), 2u);
    // Results are numbered by the entries' order: 1 to 4 stand for ids 3 to 6. An entry that is
    // not due gets result 2, yet the program still ends with 0.
    EXPECT_EQ(lwtest::StoredNumber("Result1"), 0);
    EXPECT_EQ(lwtest::StoredNumber("Result2"), 0);
    EXPECT_EQ(lwtest::StoredNumber("Result3"), 2) << "not due";
    EXPECT_EQ(lwtest::StoredNumber("Result4"), -99) << "an entry without name is not handled";
    EXPECT_EQ(lwtest::StoredText("SendDate").size(), 14u);
}

TEST_F(UploadAgainstNginx, AnswersThatAreNoSuccessKeepTheEntry) {
    struct Case {
        const char* what;
        std::string url;
        int timeoutMs;
    };
    const std::vector<Case> cases = {
        {"refused by the server", Url("/feedback/refused"), 10000},
        {"server error", Url("/feedback/busy"), 10000},
        {"gateway time-out", Url("/feedback/gateway"), 10000},
        {"not found", Url("/feedback/missing"), 10000},
        {"redirect to http", Url("/feedback/moved"), 10000},
        {"not XML", Url("/feedback/garbage"), 10000},
        {"XML of another kind", Url("/feedback/html"), 10000},
        {"cut short", Url("/feedback/cut"), 10000},
        {"huge", Url("/feedback/huge"), 10000},
        {"slow past the time-out", Url("/feedback/slow"), 1500},
        {"certificate for another name", Url("/feedback/ok", server_->otherNamePort()), 10000},
        {"nobody listening",
         "https://127.0.0.1:" + std::to_string(lwtest::FreeLoopbackPort()) + "/", 10000},
    };
    lwtest::StoreSetting(1);
    // Added once, before the loop: every case works on the same entry, so a case that lost it
    // would also fail the ones after it.
    lwtest::AddPending({.id = 3, .values = {{10, "text", 1, {'h', 'i', 0}}}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseAddress(c.url, c.timeoutMs);
        EXPECT_EQ(lwtest::RunProgram({"/g"}), 2);
        EXPECT_EQ(lwtest::PendingIds(), (std::vector<std::uint16_t>{3}));
        // Two values are the stored date and the one added above.
        EXPECT_EQ(lwtest::StoredValues(3).size(), 2u) << "values kept for the next run";
        EXPECT_EQ(lwtest::StoredNumber("Result1"), 2);
    }
    // The kept entry goes with the next good run.
    UseAddress(Url("/feedback/ok"));
    EXPECT_EQ(lwtest::RunProgram({"/g"}), 0);
    EXPECT_TRUE(lwtest::PendingIds().empty());
    EXPECT_EQ(Logged("ok", 1).size(), 1u);
}

TEST_F(UploadAgainstNginx, DamagedStoredDataKeepsItsEntryAndIsNotOverwritten) {
    // Operation 3 reads a stored item and operation 4, used further down, writes one. n goes in as
    // the buffer's size, here 1 MiB, and comes back as the item's length. A failed read gives an
    // empty result, which the size checks catch.
    auto raw = [](std::int32_t kind, std::uint16_t id) {
        Bytes b(1 << 20);
        std::int32_t n = static_cast<std::int32_t>(b.size());
        if (foundation::NamedItemOperation(3, kind, id, &n, b.data(), nullptr) != 0)
            return Bytes{};
        b.resize(static_cast<std::size_t>(n));
        return b;
    };
    struct Case {
        const char* what;
        std::int32_t kind;  // the stored item of entry 3 that is damaged
        bool cut;           // cut to half its length, else bytes flipped
    };
    const std::vector<Case> cases = {
        {"value table cut short", 10, true},
        {"value table altered", 10, false},
        {"entry items cut short", 11, true},
        {"entry items altered", 11, false},
    };
    UseAddress(Url("/feedback/ok"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a store of its own, so the setting, both entries and the address are
        // written again.
        platform::testing::ScratchDir scratch;
        lwtest::StoreSetting(1);
        lwtest::AddPending({.id = 3, .values = {{10, "a", 1, {1}}}});
        lwtest::AddPending({.id = 4, .values = {{10, "b", 1, {2}}}});
        UseAddress(Url("/feedback/ok"));
        Bytes damaged = raw(c.kind, 3);
        // Makes sure there is enough to damage: even at 41 bytes, half is 20 and the altered byte
        // is number 36.
        ASSERT_GT(damaged.size(), 40u);
        // Either half of the item is dropped or one byte near its end is changed. Exclusive or
        // with a non-zero value always gives a different byte.
        if (c.cut)
            damaged.resize(damaged.size() / 2);
        else
            damaged[damaged.size() - 5] ^= 0x5a;
        std::int32_t n = static_cast<std::int32_t>(damaged.size());
        ASSERT_EQ(foundation::NamedItemOperation(4, c.kind, 3, &n, damaged.data(), nullptr), 0);

        EXPECT_EQ(lwtest::RunProgram({"/g"}), 0) << "the sound entry still goes";
        EXPECT_EQ(lwtest::PendingIds(), (std::vector<std::uint16_t>{3}));
        EXPECT_EQ(raw(c.kind, 3), damaged) << "left as it was for a later look";
    }

    // A damaged list of pending entries: nothing is sent and nothing rewritten.
    platform::testing::ScratchDir scratch;
    lwtest::StoreSetting(1);
    lwtest::AddPending({.id = 3, .values = {{10, "a", 1, {1}}}});
    UseAddress(Url("/feedback/ok"));
    // Kind 13 under id 0 is the list of pending entries itself, so with its end cut off not even
    // the sound entry can be sent and the run ends with 2.
    Bytes list = raw(13, 0);
    ASSERT_FALSE(list.empty());
    list.resize(list.size() - 16);
    std::int32_t n = static_cast<std::int32_t>(list.size());
    ASSERT_EQ(foundation::NamedItemOperation(4, 13, 0, &n, list.data(), nullptr), 0);
    EXPECT_EQ(lwtest::RunProgram({"/g"}), 2);
    // The other command succeeds, but it too must leave the damaged list byte for byte as it was.
    EXPECT_EQ(lwtest::RunProgram({"/s", "0"}), 0);
    EXPECT_EQ(raw(13, 0), list);
}

TEST_F(UploadAgainstNginx, AnEntryLockedElsewhereIsLeftForLater) {
    lwtest::StoreSetting(1);
    lwtest::AddPending({.id = 3, .values = {{10, "a", 1, {1}}}});
    lwtest::AddPending({.id = 4, .values = {{10, "b", 1, {2}}}});
    UseAddress(Url("/feedback/ok"));
    int r = 0;
    // Held here while the program runs. Entry 3 is then passed over with result 1 and the program
    // ends with 1, not with the 2 of a failed upload; entry 4 is sent as usual.
    foundation::NamedLock(&r, 3, 12);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(lwtest::RunProgram({"/g"}), 1);
    EXPECT_EQ(lwtest::PendingIds(), (std::vector<std::uint16_t>{3}));
    EXPECT_EQ(lwtest::StoredNumber("Result1"), 1);
    EXPECT_EQ(lwtest::StoredNumber("Result2"), 0);
    foundation::NamedUnlock(&r, 3, 12);
}

TEST_F(UploadAgainstNginx, NothingIsSentUnlessTheSettingAllowsIt) {
    lwtest::AddPending({.id = 3, .values = {{10, "a", 1, {1}}}});
    UseAddress(Url("/feedback/ok"));
    // Any setting but 1 has to block sending; 0 and 2 are the neighbours on either side.
    for (const std::int32_t setting : {0, 2}) {
        lwtest::StoreSetting(setting);
        EXPECT_EQ(lwtest::RunProgram({"/g"}), 2);
    }
    lwtest::StoreSetting(1);
    ASSERT_EQ(lwtest::RunProgram({"/g"}), 0);
    // The log keeps growing over the runs, so a post made under setting 0 or 2 would be counted
    // here as well.
    EXPECT_EQ(Logged("ok", 1).size(), 1u) << "only the allowed run posted";
}

// The send operation in this process, for the codes and items it leaves.
class SendFeedbackAgainstNginx : public UploadAgainstNginx {
protected:
    void SetUp() override {
        UploadAgainstNginx::SetUp();
        // A skip or failure in the base SetUp returns from that function alone. Without this check
        // the code would go on to Url(), which uses server_ while it is still null.
        if (IsSkipped() || HasFatalFailure())
            return;
        int r = 0;
        uploader::RegisterProgramTexts(&r);
        ASSERT_EQ(r, 0);
        entry_ = lwtest::EntryRecord(3);
        Urls(Url("/feedback/ok"), "");
    }
    // Items 1140 and 1150 hold the first and second address, each stored with its closing zero.
    // Items 1160 and 1170 both get the same time-out as 4 bytes.
    void Urls(const std::string& first, const std::string& second, std::int32_t timeout = 10000) {
        int r = 0;
        foundation::SetDataItem(&r, 1140, first.c_str(),
                                static_cast<std::int32_t>(first.size() + 1));
        foundation::SetDataItem(&r, 1150, second.c_str(),
                                static_cast<std::int32_t>(second.size() + 1));
        foundation::SetDataItem(&r, 1160, &timeout, 4);
        foundation::SetDataItem(&r, 1170, &timeout, 4);
    }
    int Send(int kind) {
        // -7 is none of the codes the tests expect, so a status that was left unset shows up.
        int status = -7;
        std::uint8_t response[uploader::kResponseRecordSize] = {};
        uploader::SendFeedback(&status, kind, entry_.data(), response, "<![CDATA[\nAQAA\n]]>");
        return status;
    }
    // Asks for the size first, then reads. An item that does not exist gives an empty result.
    Bytes Item(std::int32_t id) {
        int r = 0;
        std::int32_t n = 0;
        foundation::GetDataItem(&r, id, nullptr, &n);
        if (r != 0)
            return {};
        Bytes b(static_cast<std::size_t>(n));
        foundation::GetDataItem(&r, id, b.data(), &n);
        return b;
    }
    std::int32_t Number(std::int32_t id) {
        const Bytes b = Item(id);
        // Returned when the item is missing or is not exactly 4 bytes long.
        std::int32_t v = -99;
        if (b.size() == 4)
            std::memcpy(&v, b.data(), 4);
        return v;
    }
    Bytes entry_;
};

TEST_F(SendFeedbackAgainstNginx, ResultCodesOfTheExchange) {
    struct Case {
        const char* path;
        int code;
        std::int32_t timeout = 10000;
    };
    // The codes group the failures: 202 for a time-out, whether the gateway reports it or the
    // client's own 1500 ms run out; 203 for a refusal, a 404 or a redirect, which is not followed;
    // 204 for a busy server; 211 for an answer that cannot be read as expected; and 327 for one
    // that is too large.
    const std::vector<Case> cases = {
        {"/feedback/ok", 0},        {"/feedback/refused", 203},    {"/feedback/busy", 204},
        {"/feedback/gateway", 202}, {"/feedback/missing", 203},    {"/feedback/moved", 203},
        {"/feedback/garbage", 211}, {"/feedback/html", 211},       {"/feedback/cut", 211},
        {"/feedback/huge", 327},    {"/feedback/slow", 202, 1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Urls(Url(c.path), "", c.timeout);
        EXPECT_EQ(Send(1), c.code);
    }
    Urls(Url("/feedback/ok", server_->otherNamePort()), "");
    EXPECT_EQ(Send(1), 205);
    Urls(Url("/feedback/busy"), Url("/feedback/ok"));
    EXPECT_EQ(Send(1), 0) << "the second address after the first failed";
    // The first address alone would give 204; the 203 of the second replaces it.
    Urls(Url("/feedback/busy"), Url("/feedback/missing"));
    EXPECT_EQ(Send(1), 203) << "the second post's result";
    int r = 0;
    foundation::WorkingItems()->Remove(1140);
    foundation::SetDataItem(&r, 1150, "", 1);
    EXPECT_EQ(Send(1), -1) << "no address at all";
}

TEST_F(SendFeedbackAgainstNginx, AnAcceptedAnswerIsStoredAndSetsTheKindsFlag) {
    // Flags as the kind map pairs them with kinds: 91 is flag 9, 92 flag 10.
    for (const auto& [kind, flag] :
         std::vector<std::pair<int, int>>{{1, 0}, {9, 8}, {91, 9}, {92, 10}}) {
        SCOPED_TRACE(kind);
        int r = 0;
        // All 32 flags are cleared before each kind, so the comparison also shows that no other
        // flag was set.
        foundation::SetDataItem(&r, 5250, Bytes(32, 0).data(), 32);
        ASSERT_EQ(Send(kind), 0);
        Bytes expected(32, 0);
        expected[static_cast<std::size_t>(flag)] = 1;
        EXPECT_EQ(Item(5250), expected);
    }
    EXPECT_EQ(Number(5260), 2);
    EXPECT_EQ(Number(5200), 17);
    EXPECT_EQ(Item(1110), kClientKept);
    // The answer's date 20261231101112 as seven bytes: 2026 as 0x07, 0xea, then 12, 31, 10, 11 and
    // 12.
    EXPECT_EQ(Item(5150), (Bytes{0x07, 0xea, 12, 31, 10, 11, 12}));
    EXPECT_EQ(Item(2010), entry_);
    const Bytes record = Item(2020);
    ASSERT_EQ(record.size(), 144u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&record[112]), "fine");

    // Refused: result 2, the flags stay as they were, and it is no success.
    int r = 0;
    foundation::SetDataItem(&r, 5250, Bytes(32, 0).data(), 32);
    // The item already holds 2 from the accepted answers. Putting 77 there first proves that the
    // refused answer writes its own 2.
    foundation::SetDataItem(&r, 5260, Le32({77}).data(), 4);
    Urls(Url("/feedback/refused"), "");
    EXPECT_EQ(Send(92), 203);
    EXPECT_EQ(Number(5260), 2);
    EXPECT_EQ(Item(5250), Bytes(32, 0));
}

TEST_F(SendFeedbackAgainstNginx, UnknownKindsPostNothing) {
    // These lie just outside the accepted kinds tested above: 0 and 10 around 1 and 9, 90 and 93
    // around 91 and 92. The check comes before any post.
    for (const int kind : {0, 10, 90, 93}) {
        EXPECT_EQ(Send(kind), 372) << kind;
    }
    EXPECT_TRUE(Logged("ok", 0).empty());
}

// The callbacks receive a text and nothing else, so what they collect has to live outside the test
// object.
std::vector<std::string> g_hooked;
void Hook(const char* text) {
    g_hooked.emplace_back(text);
}

TEST_F(SendFeedbackAgainstNginx, DiagnosticHooksComeOnlyFromTheProgram) {
    // Items 1190 and 1200 from a store or an answer are plain bytes, never code.
    int r = 0;
    // Eight bytes are the size of a pointer on a 64-bit platform. Calling this pattern as an
    // address would crash, so a result of 0 shows that the items are not used that way.
    const std::uint8_t bogus[8] = {0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41};
    foundation::SetDataItem(&r, 1190, bogus, 8);
    foundation::SetDataItem(&r, 1200, bogus, 8);
    ASSERT_EQ(Send(1), 0);

    uploader::SetDiagnosticCallbacks(Hook, Hook);
    ASSERT_EQ(Send(1), 0);
    // The callbacks stay set until replaced, so they are taken out before the checks, which may
    // end the test early.
    uploader::SetDiagnosticCallbacks(nullptr, nullptr);
    // One accepted post reports three texts in this order: the request, the answer and the address
    // used. The first Send ran before the hooks were set and adds none.
    ASSERT_EQ(g_hooked.size(), 3u);
    EXPECT_NE(g_hooked[0].find("<data><![CDATA[\nAQAA\n]]></data>"), std::string::npos);
    EXPECT_EQ(g_hooked[1], kOkAnswer);
    EXPECT_EQ(g_hooked[2], "URL(1):" + Url("/feedback/ok"));
}

}  // namespace
