// The transport table: creation, host identity in the registry, enum routing.
#include <gtest/gtest.h>

#include "guid_text.h"
#include "platform/registry.h"
#include "platform/testing/private_network.h"
#include "platform/testing/scratch.h"
#include "ptpip/ptpi.h"
#include "transport.h"

namespace ptpip {
namespace {

using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using platform::RegType;

constexpr std::u16string_view kKey = u"Software\\Vintrel\\PtpITcp\\Parameters";

// Owns the single reference that creation hands out. If creation fails, t stays null and the
// destructor has nothing to release. A copy would release the same reference again, so a Holder
// must not be copied.
struct Holder {
    PTPI_TRANSPORT* t = nullptr;
    Holder() { EXPECT_EQ(PtpiCreateTransport(&t), ptpi::kOk); }
    ~Holder() {
        if (t)
            t->vtbl->Release(t);
    }
    // The text is copied into a string before the transport goes away, so a caller may keep the
    // result after the Holder is destroyed, as the first-creation test does.
    std::u16string Guid() const {
        const char16_t* text = nullptr;
        EXPECT_EQ(t->vtbl->GetInitiatorGuid(t, &text), ptpi::kOk);
        return text ? text : u"";
    }
    std::u16string Name() const {
        const char16_t* text = nullptr;
        EXPECT_EQ(t->vtbl->GetInitiatorName(t, &text), ptpi::kOk);
        return text ? text : u"";
    }
};

// The view flag picks the 64-bit or the 32-bit side of the registry. A key that cannot be opened
// gives an empty vector, which the callers' size checks then report.
std::vector<std::uint8_t> StoredGuid(RegAccess view) {
    auto key = RegKey::Open(RegHive::LocalMachine, kKey, RegAccess::Read | view);
    std::vector<std::uint8_t> out;
    if (key)
        (void)key.key.GetBinary(u"DeviceGUID", out);
    return out;
}

// Enumeration here runs the real discovery modules, so it stays off the machine's networks.
class TransportTest : public ::testing::Test {
protected:
    void SetUp() override { LW_REQUIRE_PRIVATE_NETWORK(); }
    platform::testing::ScratchDir scratch;
};

TEST_F(TransportTest, CreationAndSimpleOperations) {
    EXPECT_EQ(PtpiCreateTransport(nullptr), ptpi::kInvalidArg);
    Holder h;
    ASSERT_NE(h.t, nullptr);
    std::uint32_t version = 0;
    EXPECT_EQ(h.t->vtbl->GetApiVersion(h.t, &version), ptpi::kOk);
    EXPECT_EQ(version, 0x20004u);
    EXPECT_EQ(h.t->vtbl->GetApiVersion(h.t, nullptr), ptpi::kInvalidArg);
    EXPECT_EQ(h.t->vtbl->GetInitiatorName(h.t, nullptr), ptpi::kInvalidArg);
    // The pointer starts out non-null so that the null check below proves the failed call cleared
    // it, rather than left it alone.
    const char16_t* text = u"x";
    EXPECT_EQ(h.t->vtbl->GetInitiatorGuid(nullptr, &text), ptpi::kInvalidArg);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(h.t->vtbl->RefreshEnum(h.t), ptpi::kOk);
    // Creation left the count at 1, so AddRef gives 2 and Release goes back to 1. That last
    // reference is the one the Holder's destructor drops.
    EXPECT_EQ(h.t->vtbl->AddRef(h.t), 2u);
    EXPECT_EQ(h.t->vtbl->Release(h.t), 1u);
    // A made-up non-null value that is never dereferenced: the rejected call has to overwrite it
    // with null.
    PTPI_DEV* d = reinterpret_cast<PTPI_DEV*>(1);
    EXPECT_EQ(h.t->vtbl->OpenDevice(h.t, nullptr, 0, &d), ptpi::kInvalidArg);
    EXPECT_EQ(d, nullptr);
}

TEST_F(TransportTest, FirstCreationStoresAGuidInBothViewsAndLaterOnesReadIt) {
    std::u16string first;
    {
        // This transport is released before the registry is read and before the later ones are
        // created, so the identity compared below has to outlive it.
        Holder h;
        first = h.Guid();
    }
    auto native = StoredGuid(RegAccess::Wow64_64Key);
    auto wow = StoredGuid(RegAccess::Wow64_32Key);
    // Asserted rather than expected, because the copy below writes native.size() bytes into g.
    ASSERT_EQ(native.size(), 16u);
    EXPECT_EQ(native, wow);
    Guid g{};
    std::copy(native.begin(), native.end(), g.begin());
    EXPECT_EQ(FormatGuidText(g), first);
    Holder again, second;
    EXPECT_EQ(again.Guid(), first);
    EXPECT_EQ(second.Guid(), first);  // two transports share one identity
    EXPECT_EQ(again.Name(), second.Name());
}

TEST_F(TransportTest, DeviceNameCountsOnlyAsAString) {
    auto key = RegKey::Create(RegHive::LocalMachine, kKey, RegAccess::AllAccess);
    ASSERT_TRUE(key);
    ASSERT_EQ(key.key.SetString(u"DeviceName", u"Studio PC"), platform::RegStatus::Success);
    {
        Holder h;
        EXPECT_EQ(h.Name(), u"Studio PC");
    }
    // The same value name now holds a four-byte number. A new Holder is made after each write, so
    // the test does not depend on when a transport reads the value.
    std::uint32_t dword = 5;
    ASSERT_EQ(key.key.SetValue(u"DeviceName", RegType::Dword, &dword, 4),
              platform::RegStatus::Success);
    Holder h;
    EXPECT_NE(h.Name(), u"Studio PC");
    EXPECT_FALSE(h.Name().empty());  // the computer name
}

TEST_F(TransportTest, GuidOfAnotherSizeIsReplaced) {
    auto key = RegKey::Create(RegHive::LocalMachine, kKey, RegAccess::AllAccess);
    ASSERT_TRUE(key);
    // One byte short of the 16 a GUID takes. Creating the Holder is the only step between this
    // write and the read, so creation alone has to do the replacing.
    std::vector<std::uint8_t> wrong(15, 1);
    ASSERT_EQ(key.key.SetBinary(u"DeviceGUID", wrong), platform::RegStatus::Success);
    Holder h;
    EXPECT_EQ(StoredGuid(RegAccess::Wow64_64Key).size(), 16u);
}

struct Reports {
    int calls = 0;
    std::u16string lastUrl;
    // Static so that it fits the plain function pointer; the object comes back through ctx. The
    // URL is copied, so lastUrl does not depend on how long the caller's buffer lives.
    static void Routine(void* ctx, const char16_t* url, const PTPI_DEVICE_REPORT*) {
        auto* self = static_cast<Reports*>(ctx);
        ++self->calls;
        self->lastUrl = url;
    }
};

// ReportDevice is called directly after each SetEnumRoutine, so the counter shows whether a
// routine is stored: 0 after flags 2, 1 after flags 3, and still 1 after flags 0 and after the
// null routine. A device found by an enumeration itself could reach the same counter, so the exact
// counts rely on the private network.
TEST_F(TransportTest, EnumRoutineFlagsAndRouting) {
    Holder h;
    Reports r;
    EXPECT_EQ(h.t->vtbl->SetEnumRoutine(h.t, 2, Reports::Routine, &r), ptpi::kInvalidArg);
    PTPI_DEVICE_REPORT report{};
    report.size = sizeof report;
    ReportDevice(Transport::From(h.t), u"ptp://10.0.0.1:15740/", &report);
    EXPECT_EQ(r.calls, 0);  // flags 2 stored nothing

    EXPECT_EQ(h.t->vtbl->SetEnumRoutine(h.t, 3, Reports::Routine, &r), ptpi::kOk);
    ReportDevice(Transport::From(h.t), u"ptp://10.0.0.1:15740/", &report);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.lastUrl, u"ptp://10.0.0.1:15740/");

    // A synchronous pass leaves no routine behind.
    EXPECT_EQ(h.t->vtbl->SetEnumRoutine(h.t, 0, Reports::Routine, &r), ptpi::kOk);
    ReportDevice(Transport::From(h.t), u"ptp://10.0.0.1:15740/", &report);
    EXPECT_EQ(r.calls, 1);

    // Registering and then passing a null routine must succeed and leave nothing to call.
    EXPECT_EQ(h.t->vtbl->SetEnumRoutine(h.t, 1, Reports::Routine, &r), ptpi::kOk);
    EXPECT_EQ(h.t->vtbl->SetEnumRoutine(h.t, 1, nullptr, nullptr), ptpi::kOk);
    ReportDevice(Transport::From(h.t), u"ptp://10.0.0.1:15740/", &report);
    EXPECT_EQ(r.calls, 1);
}

}  // namespace
}  // namespace ptpip
