// The library's entries as a caller binds them by name from the program folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/hightarn_api.h"
#include "platform/dynlib.h"
#include "platform/folders.h"
#include "platform/testing/scratch.h"

namespace {

class EntriesTest : public ::testing::Test {
protected:
    EntriesTest() {
        setenv("LW_HIGHTARN_STATE_DIR", (scratch_ / "state").c_str(), 1);
        auto loaded = platform::DynamicLibrary::Load("ZvHightarn.dll");
        if (loaded)
            library_ = std::move(*loaded);
    }
    template <typename Fn>
    Fn Bind(const char* name) {
        auto* f = reinterpret_cast<Fn>(library_.Symbol(name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    platform::testing::ScratchDir scratch_;
    platform::DynamicLibrary library_;
};

TEST_F(EntriesTest, EveryEntryTheSystemBindsIsExported) {
    ASSERT_TRUE(library_.IsLoaded()) << platform::DynamicLibrary::LastLoadError();
    for (const char* name : {"CreatePortDevMngrInstance",
                             "DevMgrRelease",
                             "GetDevices",
                             "LHMFreeMemory",
                             "CreatePortDevInstance",
                             "CreatePortDevValInstance",
                             "CreatePortDevPropVarColInstance",
                             "DevRelease",
                             "LHMOpen",
                             "LHMClose",
                             "Clear",
                             "SetGuidValue",
                             "SetUnsignedIntegerValue",
                             "SetStringValue",
                             "SetBufferValue",
                             "SetIPortableDevicePropVariantCollectionValue",
                             "GetUnsignedIntegerValue",
                             "GetStringValue",
                             "GetBufferValue",
                             "GetErrorValue",
                             "GetIPortableDevicePropVariantCollectionValue",
                             "DevPropVarColAdd",
                             "GetCount",
                             "GetAt",
                             "LHMPropVariantClear",
                             "SendCommand",
                             "LHMPtpiModuleCreateTransport",
                             "LHMPtpiTransportGetDeviceID",
                             "LHMPtpiTransportRelease",
                             "LHMPeSvcCreate",
                             "LHMAddPairedDevice",
                             "LHMPtpiTransportSetEnumRoutine",
                             "LHMPtpiTransportRefreshEnum",
                             "LHMPtpiTransportGetApiVersion",
                             "LHMPtpiTransportPingDev",
                             "LHMAddRemoveDevice"}) {
        EXPECT_NE(library_.Symbol(name), nullptr) << name;
    }
}

TEST_F(EntriesTest, ForeignAndStalePointersAreRefused) {
    ASSERT_TRUE(library_.IsLoaded());
    auto createValues = Bind<PFN_CreatePortDevValInstance>("CreatePortDevValInstance");
    auto release = Bind<PFN_DevRelease>("DevRelease");
    auto setUint = Bind<PFN_SetUnsignedIntegerValue>("SetUnsignedIntegerValue");
    LHMValues* values = nullptr;
    ASSERT_EQ(createValues(&values), LHM_S_OK);
    EXPECT_EQ(setUint(LHM_KEY_COMMAND_ID, 12, values), LHM_S_OK);
    EXPECT_EQ(release(values), LHM_S_OK);
    EXPECT_EQ(release(values), LHM_E_INVALIDARG) << "a second release is refused";
    EXPECT_EQ(setUint(LHM_KEY_COMMAND_ID, 12, values), LHM_E_INVALIDARG);
    int notOurs = 0;
    EXPECT_EQ(release(&notOurs), LHM_E_INVALIDARG);
}

TEST_F(EntriesTest, ChosenUsbBackendNeverListsSimulatedDevices) {
    ASSERT_TRUE(library_.IsLoaded());
    setenv("LW_HIGHTARN_BACKEND", "usb", 1);
    LHMManager* manager = reinterpret_cast<LHMManager*>(1);
    LHMRESULT hr = Bind<PFN_CreatePortDevMngrInstance>("CreatePortDevMngrInstance")(&manager);
    if (hr == LHM_E_NOT_AVAILABLE) {
        EXPECT_EQ(manager, nullptr) << "libusb cannot start here: no manager";
    } else {
        ASSERT_EQ(hr, LHM_S_OK);
        std::vector<char16_t*> paths(16, nullptr);
        std::uint32_t count = 16;
        ASSERT_EQ(Bind<PFN_GetDevices>("GetDevices")(paths.data(), &count, manager), LHM_S_OK);
        for (std::uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(std::u16string(paths[i]).find(u"SIM0001"), std::u16string::npos);
            Bind<PFN_LHMFreeMemory>("LHMFreeMemory")(paths[i]);
        }
        Bind<PFN_DevMgrRelease>("DevMgrRelease")(manager, 0);
    }
    unsetenv("LW_HIGHTARN_BACKEND");
}

TEST_F(EntriesTest, PairedDevicesAreRecorded) {
    ASSERT_TRUE(library_.IsLoaded());
    EXPECT_EQ(Bind<PFN_LHMPeSvcCreate>("LHMPeSvcCreate")(), LHM_S_OK);
    auto add = Bind<PFN_LHMAddPairedDevice>("LHMAddPairedDevice");
    LHMPairedDeviceRecord record{
        1, 48, u"LQ-K", u"{04030201-0605-0807-090A-0B0C0D0E0F10}", u"0000000A", u""};
    EXPECT_EQ(add(&record), LHM_S_OK);
    record.size = 40;
    EXPECT_EQ(add(&record), LHM_E_INVALIDARG);
    EXPECT_EQ(add(nullptr), LHM_E_INVALIDARG);
    std::ifstream list(scratch_ / "state" / "paired.list");
    std::string line;
    ASSERT_TRUE(std::getline(list, line));
    EXPECT_EQ(line, "{04030201-0605-0807-090A-0B0C0D0E0F10}\tLQ-K");
}

TEST_F(EntriesTest, ComputerIdentityComesFromThePtpipLibrary) {
    ASSERT_TRUE(library_.IsLoaded());
    std::error_code ec;
    if (!std::filesystem::exists(platform::ProgramFolder() / "libZvPtpip.so", ec))
        GTEST_SKIP() << "libZvPtpip.so is not built";
    auto create = Bind<PFN_LHMPtpiModuleCreateTransport>("LHMPtpiModuleCreateTransport");
    auto getId = Bind<PFN_LHMPtpiTransportGetDeviceID>("LHMPtpiTransportGetDeviceID");
    auto release = Bind<PFN_LHMPtpiTransportRelease>("LHMPtpiTransportRelease");
    auto freeMemory = Bind<PFN_LHMFreeMemory>("LHMFreeMemory");
    std::u16string ids[2];
    for (auto& id : ids) {
        void* transport = nullptr;
        ASSERT_EQ(create(&transport), LHM_S_OK);
        char16_t* text = nullptr;
        ASSERT_EQ(getId(transport, &text), LHM_S_OK);
        id = text;
        freeMemory(text);
        EXPECT_EQ(release(transport), LHM_S_OK);
        EXPECT_EQ(release(transport), LHM_E_INVALIDARG);
    }
    EXPECT_EQ(ids[0].size(), 38u) << "a braced GUID text";
    EXPECT_EQ(ids[0], ids[1]) << "the same computer, the same identity";
}

}  // namespace
