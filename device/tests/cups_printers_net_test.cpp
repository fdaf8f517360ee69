// The printers the printer page offers, from a real print server: a cupsd of
// the test's own, listening only on a socket in the scratch folder.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "device/printer_relay.h"
#include "device/profile_fields.h"
#include "platform/printers.h"
#include "platform/process.h"
#include "platform/testing/scratch.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kCupsd = "/usr/sbin/cupsd";
const fs::path kLpadmin = "/usr/sbin/lpadmin";

bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// The client side reads the server once per thread: point it at ours.
void UseServer(const std::string& socket) {
    setenv("CUPS_SERVER", socket.c_str(), 1);
    cupsSetServer(nullptr);
}

class CupsServer {
public:
    explicit CupsServer(const fs::path& folder) : folder_(folder), socket_(folder / "s") {
        for (const char* sub : {"root", "spool", "tmp", "cache", "state", "log"})
            fs::create_directories(folder_ / sub);
        // No network listener, no browsing, no web pages: the socket is all there is.
        std::ofstream(folder_ / "root/cupsd.conf") << "Listen " << socket_.string() << "\n"
                                                   << "Browsing No\n"
                                                      "BrowseLocalProtocols none\n"
                                                      "WebInterface No\n"
                                                      "DefaultAuthType None\n"
                                                      "<Location />\n"
                                                      "  Order allow,deny\n"
                                                      "  Allow all\n"
                                                      "</Location>\n";
        auto in = [this](const char* sub) { return (folder_ / sub).string(); };
        std::ofstream(folder_ / "root/cups-files.conf")
            << "FileDevice Yes\n"
            << "ServerRoot " << in("root") << "\n"
            << "RequestRoot " << in("spool") << "\n"
            << "TempDir " << in("tmp") << "\n"
            << "CacheDir " << in("cache") << "\n"
            << "StateDir " << in("state") << "\n"
            << "AccessLog " << in("log/access_log") << "\n"
            << "ErrorLog " << in("log/error_log") << "\n"
            << "PageLog " << in("log/page_log") << "\n"
            << "Printcap " << in("printcap") << "\n"
            << "SystemGroup root\n";
    }
    ~CupsServer() { Stop(); }

    bool Start() {
        auto started = platform::Process::Start(kCupsd,
                                                {"-f", "-c", (folder_ / "root/cupsd.conf").string(),
                                                 "-s", (folder_ / "root/cups-files.conf").string()},
                                                {.streams = platform::StandardStreams::Null});
        if (!started)
            return false;
        daemon_ = std::move(*started);
        // "lpstat -r" succeeds whether the scheduler runs or not: wait for the
        // socket to take a connection instead, with a bound a busy machine meets.
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < until) {
            if (Accepts())
                return true;
            if (daemon_->Wait(50ms) == platform::WaitResult::Signalled)
                return false;  // it ended: a configuration it refused
        }
        return false;
    }

    void Stop() {
        if (!daemon_)
            return;
        ::kill(daemon_->pid(), SIGTERM);
        if (daemon_->Wait(5000ms) != platform::WaitResult::Signalled) {
            (void)daemon_->Kill();
            (void)daemon_->Wait(5000ms);
        }
        daemon_.reset();
    }

    // A client program of the print system, against this server only.
    bool Run(const fs::path& program, const std::vector<std::string>& arguments) const {
        auto p = platform::Process::Start(
            program, arguments,
            {.environment = platform::EnvironmentWith({{"CUPS_SERVER", socket_.string()}}),
             .streams = platform::StandardStreams::Null});
        return p && p->Wait(30000ms) == platform::WaitResult::Signalled && p->ExitCode() == 0;
    }

    bool Accepts() const {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = socket_.string();
        if (path.size() >= sizeof address.sun_path)
            return false;
        path.copy(address.sun_path, path.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const bool ok =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    const fs::path& socket() const { return socket_; }
    std::string ErrorLog() const {
        std::ifstream in(folder_ / "log/error_log");
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    fs::path folder_;
    fs::path socket_;
    std::optional<platform::Process> daemon_;
};

class CupsPrintersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No lpoptions of the user's own may name another default.
        setenv("HOME", scratch_.path().c_str(), 1);
        std::string why;
        if (geteuid() != 0)
            why = "cupsd needs root";
        else if (!fs::exists(kCupsd) || !fs::exists(kLpadmin))
            why = "cups-daemon and cups-client are not installed";
        if (!why.empty()) {
            if (InCi())
                FAIL() << why;
            GTEST_SKIP() << why;
        }
        server_.emplace(scratch_ / "cups");
        ASSERT_LT(server_->socket().string().size(), 100u) << "socket path too long";
        ASSERT_TRUE(server_->Start()) << server_->ErrorLog();
        UseServer(server_->socket().string());
    }

    void AddQueue(const std::string& name, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"-p", name, "-E", "-v", "file:///dev/null"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(server_->Run(kLpadmin, args)) << name << "\n" << server_->ErrorLog();
    }

    platform::testing::ScratchDir scratch_;
    std::optional<CupsServer> server_;
};

TEST_F(CupsPrintersTest, QueuesAndTheDefaultReachThePrinterPageAndTheRelaySettings) {
    EXPECT_TRUE(platform::ListPrinters().empty()) << "a server without queues";
    AddQueue("Office_Laser");
    AddQueue("Studio-Photo", {"-m", "raw"});
    ASSERT_TRUE(server_->Run(kLpadmin, {"-d", "Studio-Photo"}));

    std::map<std::string, bool> seen;
    for (const auto& p : platform::ListPrinters())
        seen[p.name] = p.isDefault;
    EXPECT_EQ(seen, (std::map<std::string, bool>{{"Office_Laser", false}, {"Studio-Photo", true}}));

    std::vector<std::string> offered;
    for (const auto& [name, second] : EnumeratePrinters()) {
        offered.push_back(name);
        EXPECT_EQ(second, "");
    }
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string>{"Office_Laser", "Studio-Photo"}));

    // The printer page keeps the chosen queue for the printer relay.
    const std::string program = (scratch_ / "program").string();
    fs::create_directories(program);
    ASSERT_TRUE(PrintrelayXML(program).Read());
    ASSERT_TRUE(PrintrelayXML(program).Write("Studio-Photo"));
    PrintrelayXML relay(program);
    ASSERT_TRUE(relay.Read());
    EXPECT_EQ(relay.GetPrinterName(), "Studio-Photo");

    // Each call asks anew.
    ASSERT_TRUE(server_->Run(kLpadmin, {"-x", "Office_Laser"}));
    ASSERT_EQ(platform::ListPrinters().size(), 1u);
    EXPECT_EQ(EnumeratePrinters().size(), 1u);
}

TEST_F(CupsPrintersTest, AServerThatIsGoneGivesNoPrinters) {
    AddQueue("Office_Laser");
    ASSERT_EQ(platform::ListPrinters().size(), 1u);
    server_->Stop();
    UseServer(server_->socket().string());
    EXPECT_TRUE(platform::ListPrinters().empty());
    EXPECT_TRUE(EnumeratePrinters().empty());
}

}  // namespace
