// The library's PTP-IP entries as the enumerator binds them: device reports
// from the PTP-IP library's discovery (inside a network namespace holding only
// loopback), its version and ping, and the device nodes.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>

#include "device/hightarn_api.h"
#include "platform/dynlib.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/testing/private_network.h"
#include "platform/testing/scratch.h"
#include "ptpip/ptpi.h"
#include "ptpipcam/announce.h"
#include "ptpipcam/camera.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kBound = 20s;

struct Seen {
    std::uint32_t kind;
    std::u16string url, name, deviceId;
};

class Reports {
public:
    static void Routine(void* context, const char16_t* url, const PTPI_DEVICE_REPORT* r) {
        auto* self = static_cast<Reports*>(context);
        std::lock_guard lock(self->lock_);
        self->seen_.push_back({r->kind, url, r->name ? r->name : u"", r->deviceId});
        self->changed_.notify_all();
    }
    // The reports once there are at least n, or what came within the bound.
    std::vector<Seen> WaitFor(std::size_t n) {
        std::unique_lock lock(lock_);
        changed_.wait_for(lock, kBound, [&] { return seen_.size() >= n; });
        return seen_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
};

class PtpiEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("LW_HIGHTARN_STATE_DIR", (scratch_.path() / "state").c_str(), 1);
        unsetenv("LW_HIGHTARN_PTPIP_ID");
        auto loaded = platform::DynamicLibrary::Load("ZvHightarn.dll");
        ASSERT_TRUE(loaded);
        library_ = std::move(*loaded);
        create = Bind<PFN_LHMPtpiModuleCreateTransport>("LHMPtpiModuleCreateTransport");
        release = Bind<PFN_LHMPtpiTransportRelease>("LHMPtpiTransportRelease");
        setRoutine = Bind<PFN_LHMPtpiTransportSetEnumRoutine>("LHMPtpiTransportSetEnumRoutine");
        refresh = Bind<PFN_LHMPtpiTransportRefreshEnum>("LHMPtpiTransportRefreshEnum");
        version = Bind<PFN_LHMPtpiTransportGetApiVersion>("LHMPtpiTransportGetApiVersion");
        ping = Bind<PFN_LHMPtpiTransportPingDev>("LHMPtpiTransportPingDev");
        addRemove = Bind<PFN_LHMAddRemoveDevice>("LHMAddRemoveDevice");
        // Searches go to loopback, where the simulated camera answers.
        auto params = platform::RegKey::Create(platform::RegHive::LocalMachine,
                                               u"Software\\Vintrel\\PtpITcp\\Parameters",
                                               platform::RegAccess::AllAccess);
        ASSERT_TRUE(params);
        ASSERT_EQ(params.key.SetString(u"BroadcastAddress", u"127.0.0.1"),
                  platform::RegStatus::Success);
    }
    template <typename Fn>
    Fn Bind(const char* name) {
        auto* f = reinterpret_cast<Fn>(library_.Symbol(name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    std::u16string CameraUrl(std::uint16_t port) {
        auto text = "ptp://127.0.0.1:" + std::to_string(port) + "/";
        return {text.begin(), text.end()};
    }

    platform::testing::ScratchDir scratch_;
    platform::DynamicLibrary library_;
    PFN_LHMPtpiModuleCreateTransport create = nullptr;
    PFN_LHMPtpiTransportRelease release = nullptr;
    PFN_LHMPtpiTransportSetEnumRoutine setRoutine = nullptr;
    PFN_LHMPtpiTransportRefreshEnum refresh = nullptr;
    PFN_LHMPtpiTransportGetApiVersion version = nullptr;
    PFN_LHMPtpiTransportPingDev ping = nullptr;
    PFN_LHMAddRemoveDevice addRemove = nullptr;
};

TEST_F(PtpiEntriesTest, WatchedCameraArrivesChangesAsGoneAndBackAndSaysGoodbye) {
    LW_REQUIRE_PRIVATE_NETWORK();
    auto camera = ptpipcam::Camera::Start({});
    ASSERT_TRUE(camera);
    ptpipcam::AnnounceOptions o;
    o.name = u"Announced";
    o.guid[0] = 0x42;
    o.tcpPort = camera->port();
    auto announcer = ptpipcam::UdpAnnouncer::Start(o);
    ASSERT_TRUE(announcer);

    void* t = nullptr;
    ASSERT_EQ(create(&t), LHM_S_OK);
    Reports reports;
    ASSERT_EQ(setRoutine(t, LHM_PTPI_ENUM_WATCH, &Reports::Routine, &reports), LHM_S_OK);
    auto seen = reports.WaitFor(1);
    ASSERT_EQ(seen.size(), 1u) << "the camera never arrived";
    EXPECT_EQ(seen[0].kind & 1, 1u);
    EXPECT_EQ(seen[0].name, u"Announced");
    EXPECT_EQ(seen[0].url, CameraUrl(camera->port()));
    const std::u16string id = seen[0].deviceId;
    EXPECT_FALSE(id.empty());
    // The enumerator pings a device before it starts a handler.
    EXPECT_EQ(ping(t, seen[0].url.c_str(), 0), LHM_S_OK);

    // Only the extra data changes: never a report whose kind reads as neither
    // present nor gone, but a departure and an arrival.
    announcer->SetExtra({7, 8});
    announcer->Announce("127.0.0.1");
    seen = reports.WaitFor(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].kind, 0u);
    EXPECT_EQ(seen[2].kind, 1u);
    EXPECT_EQ(seen[2].deviceId, id);

    announcer->Goodbye("127.0.0.1");
    seen = reports.WaitFor(4);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].kind, 0u);
    EXPECT_EQ(seen[3].deviceId, id);

    // The enumerator gives the routine once more after its loop: still fine.
    EXPECT_EQ(setRoutine(t, LHM_PTPI_ENUM_WATCH, &Reports::Routine, &reports), LHM_S_OK);
    EXPECT_EQ(refresh(t), LHM_S_OK);
    EXPECT_EQ(setRoutine(t, LHM_PTPI_ENUM_WATCH, nullptr, nullptr), LHM_S_OK);
    EXPECT_EQ(release(t), LHM_S_OK);
}

TEST_F(PtpiEntriesTest, VersionPingAndRefusedArguments) {
    LW_REQUIRE_PRIVATE_NETWORK();
    auto camera = ptpipcam::Camera::Start({});
    ASSERT_TRUE(camera);
    void* t = nullptr;
    ASSERT_EQ(create(&t), LHM_S_OK);
    std::uint32_t v = 0;
    EXPECT_EQ(version(t, &v), LHM_S_OK);
    EXPECT_EQ(v, LHM_PTPI_API_VERSION_WITH_PING);
    EXPECT_EQ(ping(t, CameraUrl(camera->port()).c_str(), 0), LHM_S_OK);
    std::uint16_t closed = camera->port();
    camera.reset();
    LHMRESULT gone = ping(t, CameraUrl(closed).c_str(), 0);
    EXPECT_LT(gone, 0) << "a camera that is off answered the ping";
    EXPECT_NE(gone, LHM_E_BUSY);

    Reports reports;
    int stale = 0;
    struct Case {
        const char* what;
        LHMRESULT got;
    } cases[] = {
        {"version without an out pointer", version(t, nullptr)},
        {"ping without a path", ping(t, nullptr, 0)},
        {"mode 2", setRoutine(t, 2, &Reports::Routine, &reports)},
        {"mode 3", setRoutine(t, 3, &Reports::Routine, &reports)},
        {"version of a foreign pointer", version(&stale, &v)},
        {"ping of a foreign pointer", ping(&stale, u"ptp://127.0.0.1:1/", 0)},
        {"routine of a foreign pointer", setRoutine(&stale, 1, &Reports::Routine, &reports)},
        {"refresh of a foreign pointer", refresh(&stale)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, LHM_E_INVALIDARG) << c.what;
    EXPECT_EQ(release(t), LHM_S_OK);
    EXPECT_EQ(refresh(t), LHM_E_INVALIDARG) << "a released transport";

    // A transport with a given identity has no enumeration behind it.
    setenv("LW_HIGHTARN_PTPIP_ID", "{00000000-0000-0000-0000-000000000001}", 1);
    ASSERT_EQ(create(&t), LHM_S_OK);
    unsetenv("LW_HIGHTARN_PTPIP_ID");
    EXPECT_EQ(setRoutine(t, 1, &Reports::Routine, &reports), LHM_E_NOT_AVAILABLE);
    EXPECT_EQ(refresh(t), LHM_E_NOT_AVAILABLE);
    EXPECT_EQ(version(t, &v), LHM_E_NOT_AVAILABLE);
    EXPECT_EQ(release(t), LHM_S_OK);
}

std::vector<std::string> NodeLines(const std::filesystem::path& state) {
    std::ifstream in(state / "nodes.list");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(PtpiEntriesTest, DeviceNodesAreAddedReplacedAndRemoved) {
    const unsigned char imageClass[16] = {};
    const char16_t ids[] = u"PTPIP\\VID_04B0&PID_0436\0\0";
    auto block = [&](std::uint32_t add, const char16_t* id, const char16_t* name) {
        return LHMAddRemoveDeviceBlock{add,
                                       0,
                                       imageClass,
                                       id,
                                       ids,
                                       u"VBUS\\PTPIP",
                                       name,
                                       u"ptp://127.0.0.1:15740/",
                                       u"ptp://127.0.0.1:15740/",
                                       u"04B0",
                                       u"0436"};
    };
    const auto state = scratch_.path() / "state";
    auto a = block(1, u"{A}", u"Camera A");
    auto b = block(1, u"{B}", u"Camera\tB\n");
    ASSERT_EQ(addRemove(&a), LHM_S_OK);
    ASSERT_EQ(addRemove(&b), LHM_S_OK);
    a.friendlyName = u"Camera A again";
    ASSERT_EQ(addRemove(&a), LHM_S_OK);
    EXPECT_EQ(NodeLines(state), (std::vector<std::string>{
                                    "{B}\tCamera?B?\tptp://127.0.0.1:15740/\t04B0\t0436",
                                    "{A}\tCamera A again\tptp://127.0.0.1:15740/\t04B0\t0436",
                                }));
    auto removeA = block(0, u"{A}", nullptr);
    ASSERT_EQ(addRemove(&removeA), LHM_S_OK);
    ASSERT_EQ(addRemove(&removeA), LHM_S_OK) << "removing a node that is gone";
    EXPECT_EQ(NodeLines(state).size(), 1u);

    auto noId = block(1, nullptr, u"x");
    auto emptyId = block(1, u"", u"x");
    auto noName = block(1, u"{C}", nullptr);
    auto badFlag = block(2, u"{C}", u"x");
    for (const LHMAddRemoveDeviceBlock* bad : {&noId, &emptyId, &noName, &badFlag})
        EXPECT_EQ(addRemove(bad), LHM_E_INVALIDARG);
    EXPECT_EQ(addRemove(nullptr), LHM_E_INVALIDARG);
    EXPECT_EQ(NodeLines(state).size(), 1u);
}

}  // namespace
