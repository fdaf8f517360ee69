// The error model: one category per facility, status enums as error codes,
// and the TRY helpers that pass a failure on.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/crypto.h"
#include "platform/http.h"
#include "platform/png.h"
#include "platform/protected_data.h"
#include "platform/registry.h"
#include "platform/result.h"
#include "platform/xml.h"

namespace {

using platform::RegStatus;
using platform::Result;

// Callers compare registry results with these Win32 numbers and pass them on
// through C entries; they must never move.
TEST(RegistryCategory, KeepsTheWin32Numbers) {
    // The Win32 numbers are typed out by hand instead of being taken from the enum, so renumbering
    // an enumerator breaks the comparison rather than moving both sides together.
    const struct {
        RegStatus status;
        int win32;
    } cases[] = {
        {RegStatus::Success, 0},
        {RegStatus::FileNotFound, 2},
        {RegStatus::AccessDenied, 5},
        {RegStatus::InvalidHandle, 6},
        {RegStatus::OutOfMemory, 14},
        {RegStatus::InvalidParameter, 87},
        {RegStatus::BadPathname, 161},
        {RegStatus::MoreData, 234},
        {RegStatus::NoMoreItems, 259},
        {RegStatus::BadDb, 1009},
        {RegStatus::RegistryIoFailed, 1016},
        {RegStatus::KeyDeleted, 1018},
        {RegStatus::InvalidDatatype, 1804},
    };
    // A set drops duplicates, so its final size tells whether two rows gave the same text.
    std::set<std::string> messages;
    for (const auto& c : cases) {
        // The enum converts implicitly, which needs its make_error_code overload; the checks below
        // depend on that conversion picking the registry category.
        const std::error_code ec = c.status;
        SCOPED_TRACE(c.win32);
        EXPECT_EQ(ec.value(), c.win32);
        EXPECT_EQ(platform::ToWin32(c.status), c.win32);
        // Addresses are compared because std::error_category equality is identity:
        // RegistryCategory() has to hand out one single object, or equal codes would compare
        // unequal.
        EXPECT_EQ(&ec.category(), &platform::RegistryCategory());
        EXPECT_EQ(ec, c.status);
        EXPECT_EQ(static_cast<RegStatus>(ec.value()), c.status);
        // An error_code is true when its value is not zero, so Success, with 0, is the one row
        // expected to be false.
        EXPECT_EQ(static_cast<bool>(ec), c.win32 != 0);
        EXPECT_FALSE(ec.message().empty());
        messages.insert(ec.message());
    }
    EXPECT_EQ(messages.size(), std::size(cases)) << "two numbers share a message";
}

// Each facility's enum, from its success value to its last one.
struct Facility {
    // Has to equal category.name(), and is also searched for in the message of an out-of-range
    // value.
    const char* name;
    const std::error_category& category;
    // A plain function pointer hides the enum type, so one loop can run over facilities whose
    // enums are unrelated types.
    std::error_code (*code)(int);
    // The loop tests every integer from 0 to this one, so the enum has to be contiguous and start
    // at 0.
    int last;
};

// Instantiated once per enum to fill Facility::code. It accepts integers that name no enumerator,
// which the test uses to ask for the value after the last.
template <typename E>
std::error_code CodeOf(int value) {
    // The cast gives the enum, and the return then converts it through that enum's own
    // make_error_code, which chooses the category.
    return static_cast<E>(value);
}

// Each row names the highest enumerator of its enum. When one is added behind it, the row has to
// change too, otherwise the new value is taken for a number outside the enum.
const Facility kFacilities[] = {
    {"crypto", platform::crypto::CryptoCategory(), CodeOf<platform::crypto::CryptoStatus>,
     static_cast<int>(platform::crypto::CryptoStatus::Failed)},
    {"protected data", platform::ProtectCategory(), CodeOf<platform::ProtectStatus>,
     static_cast<int>(platform::ProtectStatus::Failed)},
    {"http", platform::http::HttpCategory(), CodeOf<platform::http::HttpError>,
     static_cast<int>(platform::http::HttpError::Failed)},
    {"xml", platform::XmlCategory(), CodeOf<platform::XmlError>,
     static_cast<int>(platform::XmlError::kEmpty)},
    {"png", platform::png::PngCategory(), CodeOf<platform::png::PngStatus>,
     static_cast<int>(platform::png::PngStatus::Failed)},
};

TEST(ErrorCategory, EveryValueConvertsAndHasItsOwnMessage) {
    for (const Facility& f : kFacilities) {
        SCOPED_TRACE(f.name);
        EXPECT_STREQ(f.category.name(), f.name);
        EXPECT_FALSE(f.code(0)) << "the success value is no error";
        std::set<std::string> messages;
        for (int v = 0; v <= f.last; ++v) {
            const std::error_code ec = f.code(v);
            EXPECT_EQ(ec.value(), v);
            EXPECT_EQ(&ec.category(), &f.category);
            EXPECT_FALSE(ec.message().empty()) << v;
            messages.insert(ec.message());
        }
        // The range includes 0, hence the + 1: a last value of 4 means five different messages.
        EXPECT_EQ(messages.size(), static_cast<std::size_t>(f.last + 1))
            << "two values share a message";
        // A number outside the enum still says where it came from.
        EXPECT_NE(f.code(f.last + 1).message().find(f.name), std::string::npos);
    }
}

TEST(ErrorCategory, SameNumberOfAnotherFacilityIsAnotherError) {
    // Both entries carry the number 2, one from the registry and one from the generic category, so
    // only the category can tell them apart.
    std::vector<std::error_code> ones = {RegStatus::FileNotFound,
                                         std::error_code(2, std::generic_category())};
    // Adds the value 1 of each of the five facilities; with the generic 1 pushed afterwards the
    // list holds eight codes, no two of them equal.
    for (const Facility& f : kFacilities)
        ones.push_back(f.code(1));
    ones.push_back(std::error_code(1, std::generic_category()));
    // Every ordered pair is compared, so equality is checked in both directions and each code is
    // also checked against itself.
    for (std::size_t i = 0; i < ones.size(); ++i)
        for (std::size_t j = 0; j < ones.size(); ++j)
            EXPECT_EQ(ones[i] == ones[j], i == j)
                << ones[i].category().name() << " " << ones[i].value() << " vs "
                << ones[j].category().name() << " " << ones[j].value();
    // One side is wrapped by hand so that the comparison goes through std::error_code. The
    // enumerators share a name, yet their categories keep them different.
    EXPECT_NE(std::error_code(platform::crypto::CryptoStatus::AuthFailed),
              platform::ProtectStatus::AuthFailed);
}

TEST(Result, HoldsAFacilityStatusAsItsError) {
    const Result<int> bad = platform::XmlError::kParse;
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), platform::XmlError::kParse);

    const Result<void> failed = RegStatus::AccessDenied;
    // A Result is true on success, the reverse of std::error_code, which is true on failure.
    // Mixing up the two conventions inverts a check.
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error(), RegStatus::AccessDenied);
    EXPECT_EQ(failed.error().value(), 5);

    // The success values of the status enums are success here too.
    EXPECT_TRUE(Result<void>(RegStatus::Success).ok());
    // A code of value 0 makes a successful Result<void>, whichever category it comes from, so a
    // status can be returned without testing it first.
    EXPECT_TRUE(Result<void>(platform::http::HttpError::None).ok());
    EXPECT_TRUE(Result<void>().ok());
    EXPECT_TRUE(Result<void>(std::error_code()).ok());
}

// A chain of steps, each of which may fail; `ran` records how far it got.
struct Chain {
    std::vector<int> ran;

    // The value is a move-only unique_ptr, so LW_TRY_ASSIGN has to move it out of the Result; a
    // copy would not compile.
    Result<std::unique_ptr<int>> Make(int n, std::error_code fail = {}) {
        // Recorded before the failure check, so a failing step still shows up in `ran`.
        ran.push_back(n);
        if (fail)
            return fail;
        return std::make_unique<int>(n);
    }
    RegStatus Step(int n, RegStatus status) {
        ran.push_back(n);
        return status;
    }

    // Covers both targets of LW_TRY_ASSIGN: a variable declared in the macro and one that already
    // exists. With no failure the result is 1 + 2 = 3.
    Result<int> Sum(std::error_code failFirst, std::error_code failSecond) {
        LW_TRY_ASSIGN(auto a, Make(1, failFirst));
        std::unique_ptr<int> b;
        LW_TRY_ASSIGN(b, Make(2, failSecond));
        return *a + *b;
    }
    // The steps return a bare RegStatus while this function returns Result<void>, so LW_TRY has to
    // convert the status on its way out.
    Result<void> Steps(RegStatus first, RegStatus second) {
        LW_TRY(Step(1, first));
        LW_TRY(Step(2, second));
        return {};
    }
    // A function that returns the status enum itself passes it on unchanged.
    RegStatus StepsAsStatus(RegStatus first, RegStatus second) {
        LW_TRY(Step(1, first));
        LW_TRY(Step(2, second));
        return RegStatus::Success;
    }
    // Shows LW_TRY taking a Result whose value is dropped and a plain error_code. The latter
    // records no step, so a full run leaves {1, 3}.
    std::error_code ThroughErrorCode(std::error_code first) {
        LW_TRY(Make(1, first));
        // An empty error_code has to let execution go on; an early return here would leave 3 out
        // of `ran`.
        LW_TRY(std::error_code());
        ran.push_back(3);
        return {};
    }
};

TEST(Try, StopsAtTheFirstFailureAndPassesItOnUnchanged) {
    // The two failures come from different categories, generic and XML, so a macro that replaced
    // the category would be noticed.
    const std::error_code denied = std::make_error_code(std::errc::permission_denied);
    const std::error_code bad = platform::XmlError::kIo;
    {
        Chain c;
        auto r = c.Sum({}, {});
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, 3);
        EXPECT_EQ(c.ran, (std::vector<int>{1, 2}));
    }
    {
        Chain c;
        auto r = c.Sum(denied, {});
        EXPECT_EQ(r.error(), denied);
        // Only step 1 is recorded: Make(2, ...) must not be called once the first has failed.
        EXPECT_EQ(c.ran, (std::vector<int>{1}));
    }
    {
        Chain c;
        auto r = c.Sum({}, bad);
        EXPECT_EQ(r.error(), bad);
        EXPECT_EQ(c.ran, (std::vector<int>{1, 2}));
    }
    {
        Chain c;
        EXPECT_TRUE(c.Steps(RegStatus::Success, RegStatus::Success).ok());
        EXPECT_EQ(c.ran, (std::vector<int>{1, 2}));
    }
    {
        Chain c;
        // Whatever is not Success stops the chain, including MoreData, and the status keeps its
        // value inside the Result.
        EXPECT_EQ(c.Steps(RegStatus::MoreData, RegStatus::Success).error(), RegStatus::MoreData);
        EXPECT_EQ(c.ran, (std::vector<int>{1}));
    }
    {
        Chain c;
        EXPECT_EQ(c.StepsAsStatus(RegStatus::Success, RegStatus::NoMoreItems),
                  RegStatus::NoMoreItems);
        EXPECT_EQ(c.ran, (std::vector<int>{1, 2}));
    }
    {
        Chain c;
        EXPECT_EQ(c.ThroughErrorCode(denied), denied);
        EXPECT_EQ(c.ran, (std::vector<int>{1}));
        Chain d;
        EXPECT_FALSE(d.ThroughErrorCode({}));
        EXPECT_EQ(d.ran, (std::vector<int>{1, 3}));
    }
}

TEST(FacilityResults, FailuresComeInTheFacilityCategory) {
    // A SHA-256 digest takes 32 bytes, so a buffer of 8 has to be refused.
    std::vector<std::uint8_t> small(8);
    const auto digest = platform::crypto::Digest(platform::crypto::DigestKind::Sha256,
                                                 std::span<const std::uint8_t>(), small);
    EXPECT_EQ(digest.error(), platform::crypto::CryptoStatus::BadLength);

    // Two pixels in one row at three bytes each need 6 bytes; 5 is one short.
    const std::vector<std::uint8_t> pixels(5);
    const platform::png::RgbImage image{2, 1, platform::png::PixelOrder::Rgb, pixels};
    EXPECT_EQ(platform::png::EncodeRgb(image).error(), platform::png::PngStatus::BadSize);
    const std::vector<std::uint8_t> row(6, 0x7f);
    const platform::png::RgbImage good{2, 1, platform::png::PixelOrder::Rgb, row};
    const auto png = platform::png::EncodeRgb(good);
    ASSERT_TRUE(png.ok());
    // The PNG signature is 8 bytes long and has the letters PNG from index 1. Asserting the size
    // first keeps the index below within bounds.
    ASSERT_GE(png->size(), 8u);
    EXPECT_EQ((*png)[1], 'P');
}

}  // namespace
