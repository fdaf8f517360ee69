// The ZvPtpEnum program as a user or its unit runs it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "enum_keys.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBin = platform::ProgramFolder();
const std::string kStandIn = (kBin / "libZvHightarn.so").string();

struct Running {
    pid_t pid = -1;
    int err = -1;  // read end of its standard error
    std::string Finish(int& status) {
        std::string said;
        char buffer[512];
        for (ssize_t n; (n = read(err, buffer, sizeof buffer)) > 0;)
            said.append(buffer, std::size_t(n));
        close(err);
        waitpid(pid, &status, 0);
        return said;
    }
};

class ProgramTest : public ::testing::Test {
protected:
    platform::testing::ScratchDir scratch;
    fs::path units = scratch / "units";

    Running Start(const std::vector<std::string>& args) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        env.push_back("ZORVEL_SYSTEMD_USER_DIR=" + units.string());
        env.push_back("ZORVEL_DNSSD_WAIT_SECONDS=0");
        // The stand-in's transport then needs no PTP-IP library or network.
        env.push_back("LW_HIGHTARN_PTPIP_ID={11111111-2222-3333-4444-555555555555}");
        std::vector<char*> envp, argv;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = (kBin / "ZvPtpEnum").string();
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        Running r;
        EXPECT_EQ(posix_spawn(&r.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        r.err = fds[0];
        return r;
    }
    std::pair<int, std::string> Run(const std::vector<std::string>& args) {
        int status = 0;
        std::string said = Start(args).Finish(status);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(ProgramTest, ABadCommandLineShowsTheUsageAndFails) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{}, {"-d=x"}, {"register", "-d"}}) {
        auto [code, said] = Run(args);
        EXPECT_EQ(code, 255);
        EXPECT_NE(said.find("ZvPtpEnum register [-d=<dll>]\n"), std::string::npos) << said;
        EXPECT_EQ(said.find(" run"), std::string::npos);
    }
}

TEST_F(ProgramTest, RegisterInstallsTheUserServiceAndUnregisterRemovesIt) {
    auto [code, said] = Run({"register", "-d=" + kStandIn});
    ASSERT_EQ(code, 0) << said;
    const std::string unit = Read(units / "ZvPtpEnum.service");
    EXPECT_NE(unit.find("ExecStart=\"" + (kBin / "ZvPtpEnum").string() +
                        "\" \"-a\" \"-d=" + kStandIn + "\"\n"),
              std::string::npos)
        << unit;
    EXPECT_TRUE(fs::is_symlink(units / "default.target.wants/ZvPtpEnum.service"));

    auto shared = platform::RegKey::Open(
        platform::RegHive::LocalMachine,
        std::u16string(ptpenum::kEnumeratorKey) + u"\\SharedMemory", platform::RegAccess::Read);
    ASSERT_TRUE(shared);
    std::u16string path;
    ASSERT_EQ(shared.key.GetString(u"SMPATH", path), platform::RegStatus::Success);
    EXPECT_EQ(platform::Utf16ToUtf8(path), (kBin / "ZvSharedMemory.dat").string());

    // Unregister takes the unit away and clears this enumerator's pairings only.
    for (auto [name, owner] : {std::pair{u"{A}", u"ZvPtpEnum"}, std::pair{u"{B}", u"Other"}}) {
        auto k = platform::RegKey::Create(
            platform::RegHive::LocalMachine,
            std::u16string(ptpenum::kParametersKey) + u"\\PairedList\\" + name,
            platform::RegAccess::AllAccess);
        ASSERT_TRUE(k);
        ASSERT_EQ(k.key.SetString(u"enumeratorID", owner), platform::RegStatus::Success);
    }
    std::tie(code, said) = Run({"unregister"});
    ASSERT_EQ(code, 0) << said;
    EXPECT_FALSE(fs::exists(units / "ZvPtpEnum.service"));
    auto list = platform::RegKey::Open(platform::RegHive::LocalMachine,
                                       std::u16string(ptpenum::kParametersKey) + u"\\PairedList",
                                       platform::RegAccess::Read);
    ASSERT_TRUE(list);
    EXPECT_EQ(list.key.SubKeyNames(), std::vector<std::u16string>{u"{B}"});
}

TEST_F(ProgramTest, ATransportLibraryThatCannotBeLoadedIsNamed) {
    auto [code, said] = Run({"register", "-d=" + (scratch / "libMissing.so").string()});
    EXPECT_EQ(code, 255);
    EXPECT_NE(said.find("Can't load " + (scratch / "libMissing.so").string()), std::string::npos)
        << said;
    EXPECT_FALSE(fs::exists(units / "ZvPtpEnum.service"));
}

TEST_F(ProgramTest, OneForegroundInstanceWhichALaterRegisterStops) {
    Running first = Start({"run", "-d=" + kStandIn});
    // The first instance is up once it says so.
    std::string said;
    char buffer[256];
    while (said.find("running") == std::string::npos) {
        const ssize_t n = read(first.err, buffer, sizeof buffer);
        ASSERT_GT(n, 0) << said;
        said.append(buffer, std::size_t(n));
    }
    auto [code, second] = Run({"run", "-d=" + kStandIn});
    EXPECT_EQ(code, 255);
    EXPECT_NE(second.find("PtpEnum is already running"), std::string::npos) << second;

    std::tie(code, second) = Run({"forUpdater"});
    EXPECT_EQ(code, 0) << second;
    int status = 0;
    first.Finish(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ProgramTest, TheUnitsStopSignalEndsTheLoop) {
    Running service = Start({"-a", "-d=" + kStandIn});
    std::string said;
    char buffer[256];
    while (said.find("running") == std::string::npos) {
        const ssize_t n = read(service.err, buffer, sizeof buffer);
        ASSERT_GT(n, 0) << said;
        said.append(buffer, std::size_t(n));
    }
    kill(service.pid, SIGTERM);
    int status = 0;
    said += service.Finish(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_NE(said.find("stopped"), std::string::npos) << said;
}

}  // namespace
