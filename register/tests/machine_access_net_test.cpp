// The machine hive belongs to root: an installer as root writes records, an
// ordinary user reads them and is refused every change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "jdl_binding.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/testing/scratch.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kOrdinaryUser = "65534";  // nobody

TEST(JDLMachineHive, RootWritesAndAnOrdinaryUserOnlyReads) {
    if (geteuid() != 0) {
        if (std::getenv("CI"))
            FAIL() << "CI runs as root";
        GTEST_SKIP() << "needs root: the test writes as root and runs a helper as another user";
    }
    platform::testing::ScratchDir scratch;
    fs::permissions(scratch.path(), fs::perms(0755));
    fs::permissions(scratch / "hives", fs::perms(0755));
    const fs::path out = scratch / "out";
    fs::create_directories(out);
    fs::permissions(out, fs::perms(0777));

    const fs::path lib3 = platform::ProgramFolder() / "libJDLRecLib3.so";
    {
        JDLBinding lib(lib3.string());
        ASSERT_TRUE(lib.Write);
        JDLRecord r{};
        std::strcpy(r.name, "App");
        std::strcpy(r.region, "JP");
        std::strcpy(r.version, "130");
        ASSERT_EQ(lib.Write("G", &r), 1);
    }

    platform::StartOptions o;
    o.environment = platform::EnvironmentWith({{"LW_HELPER_OUT", (out / "lines").string()}});
    auto p = platform::Process::Start(
        "/usr/bin/setpriv",
        {"--reuid", kOrdinaryUser, "--regid", kOrdinaryUser, "--clear-groups",
         (platform::ProgramFolder() / "register_host_helper").string(), lib3.string(), "r G App",
         "w G New JP en 100 0", "w3 G New3 JP en 1 0 0 P R x64 0", "d G App", "ad G", "c G"},
        o);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Wait(std::chrono::milliseconds(60000)), platform::WaitResult::Signalled);
    ASSERT_EQ(p->ExitCode(), 0u);
    std::vector<std::string> lines;
    std::ifstream in(out / "lines");
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{"1 App|JP||31333000|0", "0", "0", "0", "1", "1"}));

    JDLBinding lib(lib3.string());
    EXPECT_EQ(lib.GetCount("G"), 1);  // App alone, still there
    JDLRecord r{};
    std::strcpy(r.name, "App");
    EXPECT_EQ(lib.Read("G", &r), 1);
}

}  // namespace
