// The device session's own calls into libZvHightarn.so with emulated USB
// devices attached: which backend answers, and a real device identified
// through the library's entries.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <fstream>
#include <thread>

#include "device/camera.h"
#include "device/hightarn_api.h"
#include "device/hightarn_library.h"
#include "hightarn/usb_transport.h"
#include "platform/testing/scratch.h"
#include "usb_testbed.h"

namespace {

using namespace std::chrono_literals;

// The call fills a fixed array and reports the number used in kept; entries past it are not part
// of the listing.
std::vector<std::u16string> Listed() {
    std::array<std::u16string, kMaxUsbPaths> paths;
    std::size_t kept = 0;
    ListUsbDevicePaths(paths, kept, nullptr);
    return {paths.begin(), paths.begin() + static_cast<long>(kept)};
}

// The library is loaded once and kept to the end of the process, and with it
// its libusb context: one testbed for the whole program, whose devices come
// and go as a user plugs them in and out.
usbtest::Testbed* g_bed = nullptr;
// googletest runs SetUp before the first test and TearDown after the last, so g_bed is valid in
// each test body and fixture.
class BusEnvironment : public ::testing::Environment {
public:
    void SetUp() override { g_bed = new usbtest::Testbed; }
    void TearDown() override {
        delete g_bed;
        g_bed = nullptr;
    }
};
// Registration happens during static initialisation, before the tests are run. googletest takes
// ownership of the environment, so nothing here deletes it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

class UsbEntries : public ::testing::Test {
protected:
    // The variables are set before the library is loaded, so it does not start with settings from
    // outside. none.conf is not created, which leaves the default of one simulated transmitter.
    UsbEntries() {
        setenv("LW_HIGHTARN_STATE_DIR", (scratch_ / "state").c_str(), 1);
        setenv("LW_HIGHTARN_CONFIG", (scratch_ / "none.conf").c_str(), 1);
        unsetenv("LW_HIGHTARN_DEVICES");
        unsetenv("LW_HIGHTARN_BACKEND");
        hightarn_binding::LoadDeviceManagerLibrary();
    }
    ~UsbEntries() override {
        // The testbed outlives the fixture, so a device left attached would show up in the next
        // test's listing.
        for (const auto& path : attached_)
            g_bed->Remove(path);
        unsetenv("LW_HIGHTARN_BACKEND");
    }

    // Plugs a device in; each gets a new address, as on a real bus.
    std::size_t Attach(usbtest::DeviceShape shape, usbtest::Chat chat = {}) {
        static int next = 10;
        shape.devnum = next;
        shape.port = "1-" + std::to_string(next++);
        // Add comes before Announce, because the sysfs entries must exist when the hot-plug event
        // is received.
        attached_.push_back(g_bed->Add(shape, std::move(chat)));
        g_bed->Announce(attached_.back());
        // The testbed keeps its record of removed devices, so this index stays valid for StepsLeft
        // after the device has gone.
        return g_bed->DeviceCount() - 1;
    }
    void DetachAll() {
        for (const auto& path : attached_)
            g_bed->Remove(path);
        // Without this the destructor would remove the same devices a second time.
        attached_.clear();
    }

    // The listing once the hot-plug monitor has caught up (up to 10 s).
    static bool ListingBecomes(const std::vector<std::u16string>& expected) {
        for (int i = 0; i < 200; ++i) {
            // The whole list must be equal, order included, so an extra device keeps the wait
            // going just as a missing one does.
            if (Listed() == expected)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    platform::testing::ScratchDir scratch_;
    std::vector<std::string> attached_;
};

TEST_F(UsbEntries, RealDevicesWhenAttachedElseSimulatedUnlessTheSettingChooses) {
    struct Case {
        const char* what;
        bool attached;
        const char* backend;  // nullptr: unset
        std::vector<std::u16string> paths;
        std::uint32_t shown;  // what the wizard is told it talks to
    };
    // The path of the default simulated transmitter. The attached devices use other serials, so a
    // path shows which backend answered.
    const std::u16string simulated = u"usb#vid_0c2d&pid_0436#SIM0001";
    // When the real backend is chosen and nothing is attached the listing stays empty; it must not
    // fall back to the simulated device.
    const std::vector<Case> cases = {
        {"device attached", true, nullptr, {u"usb#vid_0c2d&pid_0436#REAL1"}, LHM_BACKEND_USB},
        {"nothing attached", false, nullptr, {simulated}, LHM_BACKEND_SIMULATED},
        {"simulated chosen", true, "sim", {simulated}, LHM_BACKEND_SIMULATED},
        {"real chosen, nothing attached", false, "usb", {}, LHM_BACKEND_USB},
        {"real chosen", true, "usb", {u"usb#vid_0c2d&pid_0436#REAL1"}, LHM_BACKEND_USB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.backend)
            setenv("LW_HIGHTARN_BACKEND", c.backend, 1);
        else
            unsetenv("LW_HIGHTARN_BACKEND");
        if (c.attached)
            Attach({.serial = "REAL1"});
        EXPECT_TRUE(ListingBecomes(c.paths));
        EXPECT_EQ(DeviceBackend(), std::optional<std::uint32_t>(c.shown));
        DetachAll();
        unsetenv("LW_HIGHTARN_BACKEND");
        // With the setting cleared, the simulated path returns once the real device has left the
        // listing. The test stops if it does not, because the leftover would falsify the next row.
        ASSERT_TRUE(ListingBecomes({simulated})) << "the device did not go";
    }
}

TEST_F(UsbEntries, TheWizardIdentifiesARealTransmitter) {
    // The default shape has serial SIM0042, not the simulator's SIM0001, so the path below can
    // come just from the emulated bus.
    const std::size_t index = Attach({}, usbtest::ChatFile("wizard_identify.usbchat"));
    const std::u16string path = u"usb#vid_0c2d&pid_0436#SIM0042";
    ASSERT_TRUE(ListingBecomes({path}));
    LHMManager* manager = nullptr;
    ASSERT_GE(CreateDeviceManager(&manager), 0);
    auto camera = OpenCamera(manager, path);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(camera->ReadDeviceInfo());
    ASSERT_NE(camera->GetDeviceInfoRecord(), nullptr);
    EXPECT_EQ(camera->GetProductId(), 0x0436u);
    // The camera is closed and destroyed before the manager it was opened through is released.
    camera->Close();
    camera.reset();
    ReleaseDeviceManager(manager);
    // No steps left means that the host got through the entire conversation; the mismatches below
    // show whether it said something else on the way.
    EXPECT_EQ(g_bed->StepsLeft(index), 0u);
    for (const auto& m : g_bed->Mismatches())
        ADD_FAILURE() << m;
}

TEST_F(UsbEntries, ADeviceAnotherProgramHoldsIsBusy) {
    // claimed makes the emulated kernel answer EBUSY when libusb claims the interface; the device
    // is still listed as usual.
    Attach({.serial = "HELD1", .claimed = true});
    const std::u16string path = u"usb#vid_0c2d&pid_0436#HELD1";
    ASSERT_TRUE(ListingBecomes({path}));
    const auto& entries = hightarn_binding::Bound();
    auto create = entries.CreatePortDevInstance;
    auto open = entries.LHMOpen;
    auto release = entries.DevRelease;
    ASSERT_TRUE(create && open && release);
    LHMDevice* handle = nullptr;
    ASSERT_EQ(create(&handle), LHM_S_OK);
    auto holderOf = entries.LHMGetDeviceHolder;
    ASSERT_TRUE(holderOf);
    char16_t* holder = nullptr;
    EXPECT_EQ(holderOf(handle, &holder), LHM_E_NOT_FOUND) << "nothing refused yet";
    EXPECT_EQ(open(path.c_str(), nullptr, handle), LHM_E_BUSY);
    ASSERT_EQ(holderOf(handle, &holder), LHM_S_OK) << "a busy open keeps its holder";
    // The holder string belongs to the library's allocator and has to go back through its own free
    // entry.
    entries.LHMFreeMemory(holder);
    // This open fails for another reason, and the holder kept from the busy open must not be
    // reported for it.
    EXPECT_EQ(open(u"usb#vid_0c2d&pid_0436#OTHER", nullptr, handle), LHM_E_NOT_FOUND);
    EXPECT_EQ(holderOf(handle, &holder), LHM_E_NOT_FOUND) << "a later open forgets it";
    release(handle);

    // The device session hears of it as a held device, not as a missing one.
    LHMManager* manager = nullptr;
    ASSERT_GE(CreateDeviceManager(&manager), 0);
    std::optional<DeviceHeld> held;
    // Both results matter: no camera comes back, and held is set, which separates a busy device
    // from an absent one.
    EXPECT_EQ(OpenCamera(manager, path, &held), nullptr);
    EXPECT_TRUE(held.has_value());
    ReleaseDeviceManager(manager);
}

TEST(UsbHolder, NamesTheProcessThatHasTheNodeOpen) {
    platform::testing::ScratchDir scratch;
    const auto node = scratch / "001-007";
    std::ofstream(node) << "";
    // The pipe orders the two processes: the child writes its byte after opening the file, so the
    // parent's read returns once the node is held.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        std::ifstream held(node);
        (void)!write(ready[1], "x", 1);
        // Keeps the file open until the parent kills the child. _exit would leave without running
        // the test program's own teardown in the child.
        pause();
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    const std::string holder = hightarn::NodeHolder(node);
    // The child is ended and reaped before the expectations, so that a failed one leaves no
    // process behind.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_NE(holder.find("(process " + std::to_string(child) + ")"), std::string::npos) << holder;
    EXPECT_TRUE(hightarn::NodeHolder(scratch / "nobody-has-this").empty());
}

}  // namespace
