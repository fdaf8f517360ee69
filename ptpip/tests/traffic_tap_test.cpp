// The traffic tap with a monitor of our own on the hook socket.
#include "traffic_tap.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "device.h"
#include "platform/testing/scratch.h"
#include "ptpip/ptpi.h"
#include "ptpipcam/camera.h"

namespace ptpip {
namespace {

using namespace std::chrono_literals;

// Plays the monitor's side of the traffic tap and checks what arrives there. Monitor binds the
// hook, a datagram socket on which the tap announces one stream per connection; Run connects to
// each announced stream and starts a Read thread, which cuts the bytes into Records. The streams
// are shared with the test under lock_. A test makes its Monitor before opening a device, and
// calls WaitFinished before Streams to get complete lists.
struct Record {
    std::uint32_t kind = 0;
    std::uint64_t time = 0;
    std::vector<std::uint8_t> data;
};

// One announced stream, with the port from its announcement and its records in the order they were
// read.
struct Tapped {
    std::uint16_t remotePort = 0;
    std::vector<Record> records;
};

// Binds the hook and, unless told not to, connects to every announced stream.
class Monitor {
public:
    explicit Monitor(bool connect = true, bool hangUpAfterStart = false)
        : connect_(connect), hangUp_(hangUpAfterStart) {
        path_ = TrafficTap::Folder() + "/" + kTapHookName;
        hook_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path_.c_str(), sizeof a.sun_path - 1);
        // Binding creates the socket file and happens before the thread starts, so the hook is in
        // place as soon as the constructor returns.
        EXPECT_EQ(bind(hook_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        thread_ = std::thread([this] { Run(); });
    }
    ~Monitor() {
        // The order matters: no new announcer should find the hook, then Run is woken and joined,
        // and only then is readers_ walked, since Run appends to it. Each reader ends when its
        // stream does, so the device must be released before the monitor goes.
        stop_ = true;
        RemoveHook();
        shutdown(hook_, SHUT_RDWR);
        thread_.join();
        for (auto& t : readers_)
            t.join();
        close(hook_);
    }
    void RemoveHook() { unlink(path_.c_str()); }
    int announcements() const { return announcements_; }
    // Waits until n tapped streams have ended, so every record has been read.
    bool WaitFinished(int n, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (finished_ < n) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    std::vector<Tapped> Streams() {
        // Returns a copy made under the lock, so a test can look through it while readers still
        // append.
        std::lock_guard<std::mutex> g(lock_);
        return streams_;
    }

private:
    void Run() {
        char msg[512];
        while (!stop_) {
            // recv gives up after 100 ms, so stop_ is looked at regularly even when nothing is
            // announced.
            timeval tv{0, 100000};
            setsockopt(hook_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ssize_t n = recv(hook_, msg, sizeof msg, 0);
            // Drops time-outs and errors, where n is -1, as well as messages with no room for a
            // name after the header.
            if (n < static_cast<ssize_t>(kTapAnnouncementHeader) + 1)
                continue;
            ++announcements_;
            // The port is big-endian in bytes 4 and 5: C3 50 gives 50000. The casts to unsigned
            // keep a byte such as C3 from being sign-extended where char is signed.
            std::uint16_t port = static_cast<std::uint16_t>(static_cast<std::uint8_t>(msg[4]) << 8 |
                                                            static_cast<std::uint8_t>(msg[5]));
            std::string name(msg + kTapAnnouncementHeader);
            // The announcement has been counted but gets no answer, which leaves the tap waiting
            // for its monitor.
            if (!connect_)
                continue;
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::strncpy(a.sun_path, name.c_str(), sizeof a.sun_path - 1);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                close(fd);
                continue;
            }
            std::size_t index;
            {
                std::lock_guard<std::mutex> g(lock_);
                // Readers get an index and not a reference, because a later push_back may move the
                // elements.
                index = streams_.size();
                streams_.push_back(Tapped{port, {}});
            }
            readers_.emplace_back([this, fd, index] { Read(fd, index); });
        }
    }
    void Read(int fd, std::size_t index) {
        for (;;) {
            std::uint8_t head[kTapRecordHeader];
            if (!ReadAll(fd, head, sizeof head))
                break;
            // Little-endian kind, length and time, read apart from the tap's writer.
            auto le = [&](std::size_t at, std::size_t n) {
                std::uint64_t v = 0;
                // Goes from the highest byte down: 10 27 00 00 builds up to 0x2710, which is
                // 10000.
                for (std::size_t i = n; i-- > 0;)
                    v = v << 8 | head[at + i];
                return v;
            };
            Record rec;
            rec.kind = static_cast<std::uint32_t>(le(0, 4));
            auto length = static_cast<std::uint32_t>(le(4, 4));
            rec.time = le(8, 8);
            rec.data.resize(length);
            if (length && !ReadAll(fd, rec.data.data(), length))
                break;
            {
                std::lock_guard<std::mutex> g(lock_);
                streams_[index].records.push_back(rec);
            }
            // Leaves after a single record, so the tap finds its reader gone when it writes again.
            if (hangUp_)
                break;
        }
        close(fd);
        // Counted after the close, so once WaitFinished returns, those sockets are closed already.
        ++finished_;
    }
    // A stream read may return part of a record, so this loops until n bytes are in; an end or
    // error before that gives false.
    static bool ReadAll(int fd, void* p, std::size_t n) {
        auto* b = static_cast<std::uint8_t*>(p);
        while (n) {
            ssize_t got = recv(fd, b, n, 0);
            if (got <= 0)
                return false;
            b += got;
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }

    bool connect_, hangUp_;
    std::string path_;
    int hook_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> announcements_{0};
    std::atomic<int> finished_{0};
    std::thread thread_;
    std::vector<std::thread> readers_;
    std::mutex lock_;
    std::vector<Tapped> streams_;
};

// Unix socket paths hold at most 107 bytes, and a scratch folder deep in a build
// tree can be longer than that; the tap's sockets get a short folder of their own.
class ShortRuntimeDir {
public:
    ShortRuntimeDir() {
        char pattern[] = "/tmp/lwtap-XXXXXX";
        if (mkdtemp(pattern))
            path_ = pattern;
        // Set here, before any Monitor or device of the test asks for the tap's folder.
        setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~ShortRuntimeDir() {
        std::error_code ec;
        // The overload with an error code does not throw on a failed removal, which a destructor
        // must not do.
        std::filesystem::remove_all(path_, ec);
    }

private:
    std::string path_;
};

class TrafficTapTest : public ::testing::Test {
protected:
    platform::testing::ScratchDir scratch;
    // Members are built in order, so this comes after scratch and its XDG_RUNTIME_DIR is the one
    // that stands; cam is destroyed before the folder goes.
    ShortRuntimeDir runtime;
    std::unique_ptr<ptpipcam::Camera> cam = ptpipcam::Camera::Start({});
    PTPI_TRANSPORT* t = nullptr;
    void SetUp() override { ASSERT_EQ(PtpiCreateTransport(&t), ptpi::kOk); }
    void TearDown() override { t->vtbl->Release(t); }
    PTPI_DEV* Open() {
        PTPI_DEV* d = nullptr;
        // ASSERT cannot be used in a function that returns a value, so a failure is recorded here
        // and callers check for null.
        EXPECT_EQ(t->vtbl->OpenDevice(t, cam->Url().c_str(), 0, &d), ptpi::kOk);
        return d;
    }
    static bool Tapped(PTPI_DEV* d) {
        return Device::From(d)->command->tapped() && Device::From(d)->event->tapped();
    }
};

TEST_F(TrafficTapTest, WithoutAMonitorNothingIsTapped) {
    PTPI_DEV* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(Device::From(d)->command->tapped());
    d->vtbl->Release(d);
}

TEST_F(TrafficTapTest, MonitorSeesBothConnectionsRecordByRecord) {
    Monitor monitor;
    PTPI_DEV* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(Tapped(d));
    PTPI_COMMAND c{};
    c.operationCode = 0x1002;
    c.paramCount = 1;
    c.params[0] = 1;
    std::uint32_t n = 0;
    PTPI_RESPONSE r{};
    d->vtbl->SendCmd(d, &c);
    d->vtbl->WaitAck(d, &n);
    d->vtbl->GetRsp(d, &r);
    c = PTPI_COMMAND{};
    c.operationCode = ptpipcam::kOpTestDataOut;
    c.dataOutSize = 10000;
    std::vector<std::uint8_t> payload(10000, 3);
    std::uint64_t count = payload.size();
    ASSERT_EQ(d->vtbl->SendCmd(d, &c), ptpi::kOk);
    ASSERT_EQ(d->vtbl->WriteData(d, payload.data(), &count), ptpi::kOk);
    d->vtbl->WaitAck(d, &n);
    d->vtbl->GetRsp(d, &r);
    // Releasing the device closes both connections and so ends both streams; WaitFinished would
    // otherwise run into its limit.
    d->vtbl->Release(d);
    ASSERT_TRUE(monitor.WaitFinished(2, 10s));

    EXPECT_EQ(monitor.announcements(), 2);
    auto streams = monitor.Streams();
    ASSERT_EQ(streams.size(), 2u);
    for (const auto& s : streams) {
        EXPECT_EQ(s.remotePort, cam->port());
        ASSERT_GE(s.records.size(), 3u);
        EXPECT_EQ(s.records.front().kind, 8u);
        EXPECT_EQ(s.records.back().kind, 6u);
        // Times must rise strictly within a stream, so that records can be ordered by time alone.
        for (std::size_t i = 1; i < s.records.size(); ++i)
            EXPECT_LT(s.records[i - 1].time, s.records[i].time);
    }
    // Relies on the command connection being opened, and so announced, before the event
    // connection.
    const auto& command = streams[0].records;
    EXPECT_EQ(command[1].kind, 2u);
    ASSERT_GE(command[1].data.size(), 8u);
    EXPECT_EQ(command[1].data[4], 1);  // Init Command Request
    std::vector<std::size_t> chunks;
    for (const auto& rec : command)
        if (rec.kind == 2 && rec.data.size() > 12 && rec.data[4] == 10)
            chunks.push_back(rec.data.size());
    // The 10000 bytes are cut into 4096 + 4096 + 1808, each piece behind a 12-byte header, so the
    // records hold 4108, 4108 and 1820 bytes.
    EXPECT_EQ(chunks, (std::vector<std::size_t>{12 + 4096, 12 + 4096, 12 + 1808}));
}

TEST_F(TrafficTapTest, HookRemovedWhileWaitingLeavesTheConnectionUntapped) {
    Monitor monitor(/*connect=*/false);
    std::thread remover([&] {
        // Time for Open to announce its stream and begin waiting before the hook disappears.
        std::this_thread::sleep_for(300ms);
        monitor.RemoveHook();
    });
    auto start = std::chrono::steady_clock::now();
    PTPI_DEV* d = Open();
    remover.join();
    ASSERT_NE(d, nullptr);
    // Without the hook check the open would wait for the monitor for ever.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_FALSE(Device::From(d)->command->tapped());
    d->vtbl->Release(d);
}

TEST_F(TrafficTapTest, MonitorThatHangsUpIsDroppedAndTheDeviceWorksOn) {
    Monitor monitor(/*connect=*/true, /*hangUpAfterStart=*/true);
    PTPI_DEV* d = Open();
    ASSERT_NE(d, nullptr);
    // Both readers have closed by now, so the transactions below run against a monitor that is
    // already gone.
    ASSERT_TRUE(monitor.WaitFinished(2, 10s));
    PTPI_COMMAND c{};
    c.operationCode = 0x1001;
    std::uint32_t n = 0;
    for (int i = 0; i < 3; ++i) {  // the first writes after the hang-up fail
        ASSERT_EQ(d->vtbl->SendCmd(d, &c), ptpi::kOk);
        ASSERT_EQ(d->vtbl->WaitAck(d, &n), ptpi::kOk);
        std::vector<std::uint8_t> buf(n);
        std::uint64_t got = n;
        ASSERT_EQ(d->vtbl->ReadData(d, buf.data(), &got), ptpi::kOk);
        PTPI_RESPONSE r{};
        ASSERT_EQ(d->vtbl->GetRsp(d, &r), ptpi::kOk);
    }
    // The tap must have let go of the connection by now, while all three transactions succeeded.
    EXPECT_FALSE(Device::From(d)->command->tapped());
    d->vtbl->Release(d);
}

TEST_F(TrafficTapTest, HookOfAnotherUserIsIgnored) {
    if (geteuid() != 0)
        GTEST_SKIP() << "handing the hook to another user needs root";
    Monitor monitor;
    std::string hook = TrafficTap::Folder() + "/" + kTapHookName;
    // The monitor goes on listening on the same socket and only the file's owner changes, so a
    // count of zero shows that the owner decided it.
    ASSERT_EQ(chown(hook.c_str(), 65534, 65534), 0);
    PTPI_DEV* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(monitor.announcements(), 0);
    EXPECT_FALSE(Device::From(d)->command->tapped());
    d->vtbl->Release(d);
}

TEST(TapTimestampTest, StrictlyIncreasing) {
    std::uint64_t last = NextTapTimestamp();
    for (int i = 0; i < 10000; ++i) {
        // Calls this close together can fall into the same clock tick, so a bare clock reading
        // would not be enough to pass.
        std::uint64_t now = NextTapTimestamp();
        ASSERT_GT(now, last);
        last = now;
    }
    // 100-ns units since 1601: well past 2020 (0x01D5C0...) in any clock.
    EXPECT_GT(last, 132223104000000000ULL);
}

}  // namespace
}  // namespace ptpip
