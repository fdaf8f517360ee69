/*
 * Checks the download module's parsers against tables of inputs and exact results, with
 * std::nullopt standing for a refusal. The tables pair accepted values with near misses, such as a
 * name of 251 characters and one of 252.
 */
#include "grabwell_parse.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace {

TEST(GrabwellParse, LocalNameIsTheLastSegmentOnly) {
    struct Case {
        std::string url;
        std::optional<std::string> name;
    };
    // The query and fragment must go before the last slash is sought: in the c.zip row the last
    // slash of the whole text would give "y". Percent escapes are not decoded, so %2F and %5C stay
    // harmless letters of the name, while a literal backslash is refused.
    const Case cases[] = {
        {"https://h/dir/setup.exe", "setup.exe"},
        {"http://h:8080/a/b/c.zip?token=1/2#x/y", "c.zip"},
        {"http://h/setup%20v2.exe", "setup%20v2.exe"},  // kept as written: no separator appears
        {"http://h/a/..%2F..%2Fetc%2Fpasswd", "..%2F..%2Fetc%2Fpasswd"},
        {"http://h/", std::nullopt},
        {"http://h", std::nullopt},
        {"http://h/dir/", std::nullopt},
        {"http://h/a/%2e%2e", "%2e%2e"},
        {"http://h/a\\b", std::nullopt},
        {"http://h/a%5Cb", "a%5Cb"},
        {"http://h/" + std::string(251, 'n'), std::string(251, 'n')},
        {"http://h/" + std::string(252, 'n'), std::nullopt},  // no room for the temporary prefix
        {"http://h/" + std::string(10000, 'n'), std::nullopt},
        {"not a url", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grabwell::FileNameOfUrl(c.url), c.name) << c.url.substr(0, 60);
}

TEST(GrabwellParse, LengthsAndRanges) {
    using grabwell::ParseContentLength;
    EXPECT_EQ(ParseContentLength("5000"), 5000);
    EXPECT_EQ(ParseContentLength(" 0 "), 0);
    EXPECT_EQ(ParseContentLength("6442450944"), 6442450944);  // past 4 GiB
    // The last value is 2^62 + 1. It fits a signed 64-bit integer and is still refused, so the
    // parser's upper limit lies below that type's maximum.
    for (const char* bad :
         {"", "-5", "+5", "5 000", "0x10", "99999999999999999999", "12abc", "4611686018427387905"})
        EXPECT_EQ(ParseContentLength(bad), std::nullopt) << bad;

    struct Case {
        const char* value;
        std::optional<std::array<std::int64_t, 3>> range;
    };
    // Positions are inclusive and count from 0, so 0-0 is one byte and 0-4999 needs a total of at
    // least 5000. A total given as * is reported as -1.
    const Case cases[] = {
        {"bytes 1000-4999/5000", std::array<std::int64_t, 3>{1000, 4999, 5000}},
        {"bytes 0-0/*", std::array<std::int64_t, 3>{0, 0, -1}},
        {"bytes 5000000000-6442450943/6442450944",
         std::array<std::int64_t, 3>{5000000000, 6442450943, 6442450944}},
        {"bytes 10-5/20", std::nullopt},
        {"bytes 0-4999/4999", std::nullopt},
        {"bytes */5000", std::nullopt},
        {"items 0-1/2", std::nullopt},
        {"bytes 0-1", std::nullopt},
        {"bytes -1-2/3", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto r = grabwell::ParseContentRange(c.value);
        // Has to be an ASSERT: the reads of *c.range below are valid only when both sides hold a
        // value.
        ASSERT_EQ(r.has_value(), c.range.has_value()) << c.value;
        if (r) {
            EXPECT_EQ(r->first, (*c.range)[0]) << c.value;
            EXPECT_EQ(r->last, (*c.range)[1]) << c.value;
            EXPECT_EQ(r->complete, (*c.range)[2]) << c.value;
        }
    }
}

// Escaping works on UTF-8 bytes, so é becomes the two escapes %C3%A9. CR and LF are escaped too,
// which keeps an agent text from starting a header line of its own.
TEST(GrabwellParse, AgentIsPercentEscapedUtf8) {
    EXPECT_EQ(grabwell::EscapeAgent(u"A b/c"), "A%20b%2Fc");
    EXPECT_EQ(grabwell::EscapeAgent(u"x\ny"), "x%0Ay");
    EXPECT_EQ(grabwell::EscapeAgent(u"Setup-1.0_beta~"), "Setup-1.0_beta~");
    EXPECT_EQ(grabwell::EscapeAgent(u"caf\u00e9"), "caf%C3%A9");
    EXPECT_EQ(grabwell::EscapeAgent(u"\r\nX-Evil: 1"), "%0D%0AX-Evil%3A%201");
}

}  // namespace
