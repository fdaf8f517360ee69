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
#include "program_runner.h"

namespace {

// Three ways to be wrong: no command at all, an option without a command, and `-d` without its
// value. The usage text must also keep quiet about the `run` command.
TEST_F(ProgramTest, ABadCommandLineShowsTheUsageAndFails) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{}, {"-d=x"}, {"register", "-d"}}) {
        auto [code, said] = Run(args);
        // An exit status has eight bits, so a program that returns -1 is seen here as 255.
        EXPECT_EQ(code, 255);
        EXPECT_NE(said.find("ZvPtpEnum register [-d=<dll>]\n"), std::string::npos) << said;
        EXPECT_EQ(said.find(" run"), std::string::npos);
    }
}

TEST_F(ProgramTest, RegisterInstallsTheUserServiceAndUnregisterRemovesIt) {
    auto [code, said] = Run({"register", "-d=" + kStandIn});
    ASSERT_EQ(code, 0) << said;
    const std::string unit = Read(units / "ZvPtpEnum.service");
    // The unit has to start the program with `-a` and the same library that was given to register;
    // a later test runs that command line directly.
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
    // Compares the whole list, so both a leftover {A} and a lost {B} fail the test.
    EXPECT_EQ(list.key.SubKeyNames(), std::vector<std::u16string>{u"{B}"});
}

TEST_F(ProgramTest, ATransportLibraryThatCannotBeLoadedIsNamed) {
    auto [code, said] = Run({"register", "-d=" + (scratch / "libMissing.so").string()});
    EXPECT_EQ(code, 255);
    EXPECT_NE(said.find("Can't load " + (scratch / "libMissing.so").string()), std::string::npos)
        << said;
    // A register that fails must not leave a unit behind that would start with an unusable
    // library.
    EXPECT_FALSE(fs::exists(units / "ZvPtpEnum.service"));
}

TEST_F(ProgramTest, OneForegroundInstanceWhichALaterRegisterStops) {
    Running first = Start({"run", "-d=" + kStandIn});
    // The first instance is up once it says so.
    std::string said;
    // Without this wait the second program could come up before the first, and the refusal would
    // hit the wrong one.
    ASSERT_TRUE(first.ReadUntil("running", said)) << said;
    auto [code, second] = Run({"run", "-d=" + kStandIn});
    EXPECT_EQ(code, 255);
    EXPECT_NE(second.find("PtpEnum is already running"), std::string::npos) << second;

    std::tie(code, second) = Run({"forUpdater"});
    EXPECT_EQ(code, 0) << second;
    int status = 0;
    // Finish blocks until the first instance has closed its standard error, so getting past this
    // line already shows that it was stopped. The check below adds that it left by itself with 0
    // and was not killed by a signal.
    first.Finish(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ProgramTest, TheUnitsStopSignalEndsTheLoop) {
    Running service = Start({"-a", "-d=" + kStandIn});
    std::string said;
    // A SIGTERM sent during start-up could still meet the default action, which kills the process
    // without a clean exit.
    ASSERT_TRUE(service.ReadUntil("running", said)) << said;
    kill(service.pid, SIGTERM);
    int status = 0;
    // Appended, because ReadUntil may have taken in text that follows "running" within the same
    // read.
    said += service.Finish(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_NE(said.find("stopped"), std::string::npos) << said;
}

}  // namespace
