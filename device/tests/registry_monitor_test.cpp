// The enumerator key as the network pairing pages watch and use it.
#include "device/registry_monitor.h"

#include <gtest/gtest.h>

#include "device/device_messages.h"
#include "platform/testing/scratch.h"

namespace {

using platform::RegAccess;
using platform::RegHive;

class RegistryMonitorTest : public ::testing::Test {
protected:
    RegistryMonitorTest()
        : window_([this](const platform::Message& m) {
              if (m.message == ToMsg(DeviceMessage::WMU_REGISTRY_CHANGED))
                  ++changes_;
          }) {}

    static platform::RegKey CreateKey(const std::string& sub = {}) {
        auto r = platform::RegKey::Create(RegHive::LocalMachine, std::string(kEnumListKey) + sub,
                                          RegAccess::AllAccess);
        EXPECT_TRUE(r);
        return std::move(r.key);
    }

    platform::testing::ScratchDir scratch_;
    platform::MessageTarget window_;
    int changes_ = 0;
};

TEST_F(RegistryMonitorTest, StateAndPairingRequestWithoutTheKey) {
    EXPECT_EQ(EnumList::ReadState(), 0u);
    EnumList::WriteState(3);  // no key: nothing written
    EXPECT_EQ(EnumList::ReadState(), 0u);
    EXPECT_FALSE(IsPairingRequested());
}

TEST_F(RegistryMonitorTest, StateRoundTripAndPairingRequestAnyCase) {
    CreateKey();
    EnumList::WriteState(7);
    EXPECT_EQ(EnumList::ReadState(), 7u);
    auto cam = CreateKey("\\cam1");
    ASSERT_EQ(cam.SetString(u"appProtocol", u"PTPIP"), platform::RegStatus::Success);
    EXPECT_FALSE(IsPairingRequested());
    auto other = CreateKey("\\cam2");
    ASSERT_EQ(other.SetString(u"appProtocol", u"Pair"), platform::RegStatus::Success);
    EXPECT_TRUE(IsPairingRequested());
}

TEST_F(RegistryMonitorTest, ChangesArePostedAndASecondStartFails) {
    auto key = CreateKey();
    CRegistryMonitor monitor;
    const auto filter = platform::RegNotifyFilter::Name | platform::RegNotifyFilter::LastSet;
    EXPECT_FALSE(monitor.StartMoniter(platform::TargetHandle::None, RegHive::LocalMachine,
                                      kEnumListKey, filter));
    ASSERT_TRUE(
        monitor.StartMoniter(window_.handle(), RegHive::LocalMachine, kEnumListKey, filter));
    EXPECT_FALSE(
        monitor.StartMoniter(window_.handle(), RegHive::LocalMachine, kEnumListKey, filter));
    EXPECT_EQ(monitor.LastError(), ERROR_NOTIFY_ALREADY_START);

    ASSERT_EQ(key.SetDword(u"STATE", 1), platform::RegStatus::Success);
    EXPECT_TRUE(platform::PumpMessages(std::chrono::seconds(5), [&] { return changes_ > 0; }));
    const int afterFirst = changes_;
    CreateKey("\\cam1");
    EXPECT_TRUE(platform::PumpMessages(std::chrono::seconds(5), [&] {
        return changes_ > afterFirst;
    })) << "re-armed after the first change";

    monitor.EndMoniter();
    const int ended = changes_;
    ASSERT_EQ(key.SetDword(u"STATE", 2), platform::RegStatus::Success);
    platform::PumpMessages(std::chrono::milliseconds(300));
    EXPECT_EQ(changes_, ended) << "nothing after the end";
}

// The monitor looks once per 50 ms, so a burst of changes gives one message,
// or two when a look falls inside the burst.
TEST_F(RegistryMonitorTest, ABurstOfChangesGivesOneMessagePerLook) {
    auto key = CreateKey();
    CRegistryMonitor monitor;
    const auto filter = platform::RegNotifyFilter::Name | platform::RegNotifyFilter::LastSet;
    ASSERT_TRUE(
        monitor.StartMoniter(window_.handle(), RegHive::LocalMachine, kEnumListKey, filter));
    platform::PumpMessages(std::chrono::milliseconds(200));
    ASSERT_EQ(changes_, 0);

    constexpr int kChanges = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kChanges; ++i)
        ASSERT_EQ(key.SetDword(u"STATE", static_cast<std::uint32_t>(i)),
                  platform::RegStatus::Success);
    const auto burst = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(platform::PumpMessages(std::chrono::seconds(10), [&] { return changes_ >= 1; }));
    // A look that comes after the burst may still be on its way.
    platform::PumpMessages(std::chrono::milliseconds(300));
    // Each look sleeps at least 50 ms, so the burst can meet no more looks than these.
    const int looks = 2 + static_cast<int>(burst / std::chrono::milliseconds(50));
    EXPECT_LE(changes_, looks)
        << kChanges << " changes in "
        << std::chrono::duration_cast<std::chrono::milliseconds>(burst).count() << " ms";
    if (looks < kChanges) {
        EXPECT_LT(changes_, kChanges);
    }
}

TEST_F(RegistryMonitorTest, EndingAMonitorNeverStartedDoesNothing) {
    CRegistryMonitor monitor;
    EXPECT_EQ(monitor.EndMoniter(), 0);
}

}  // namespace
