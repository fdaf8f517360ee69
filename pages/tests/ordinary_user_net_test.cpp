// The tests of everything that keeps machine-wide settings, run again as an
// ordinary desktop user made for the test: the registry (its overlay), the
// remembered device passwords and language, the enumerator and pairing keys,
// the PTP-IP identity and discovery, the enumerator daemon's lists, and the wizard, whose second
// connection finds the password stored on the first and skips the password page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "platform/testing/test_user.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::TestUser;
using platform::testing::UserProcess;

struct Program {
    const char* binary;
    const char* filter;
    // The machine hive is root's, in a folder the user may only read, as on a
    // desktop; else the program's cases place it beside their user hive.
    bool rootsMachine = true;
};

void PrintTo(const Program& p, std::ostream* os) {
    *os << p.binary;
}

class AsOrdinaryUser : public testing::TestWithParam<Program> {};

TEST_P(AsOrdinaryUser, TestProgramPasses) {
    if (std::string why = platform::testing::WhyNotRoot(); !why.empty()) {
        if (platform::testing::InCi())
            FAIL() << why;
        GTEST_SKIP() << why;
    }
    platform::testing::ScratchDir scratch;
    TestUser user;
    ASSERT_TRUE(user.Made()) << "useradd failed";
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    const fs::path home = user.MakeHome(scratch.path());
    const fs::path machine = scratch / "machine";
    {
        // Made by root the way an installer would: a machine-wide default.
        ::setenv("ZORVEL_MACHINE_DIR", machine.c_str(), 1);
        auto key = platform::RegKey::Create(platform::RegHive::LocalMachine,
                                            u"SOFTWARE\\Zorvel\\Linkwright",
                                            platform::RegAccess::AllAccess);
        ASSERT_TRUE(key);
        ASSERT_EQ(key.key.SetString(u"Installed", u"1"), platform::RegStatus::Success);
    }
    auto env = user.SessionEnv(home);
    // The program's own cases make their folders below the user's home.
    env.push_back("LW_TEST_SCRATCH=" + (home / "tmp").string());
    env.push_back("ZORVEL_HIVE_DIR=" + (home / "hives").string());
    env.push_back("LW_SCREENSHOT_DIR=" + (home / "tmp").string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back(GetParam().rootsMachine ? "ZORVEL_MACHINE_DIR=" + machine.string()
                                          : "ZORVEL_MACHINE_DIR");
    UserProcess run(user,
                    {platform::testing::BesideThisProgram(GetParam().binary),
                     std::string("--gtest_filter=") + GetParam().filter, "--gtest_brief=1"},
                    env);
    ASSERT_TRUE(run.Started());
    const std::string output = run.ReadAll();
    EXPECT_EQ(run.Wait(), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, AsOrdinaryUser,
    testing::Values(
        Program{"platform_registry_test", "*", false},
        Program{"platform_registry_process_test", "*", false},
        Program{"platform_protected_data_test", "*", false},
        Program{"device_app_settings_test", "*"}, Program{"device_registry_monitor_test", "*"},
        Program{"ptpip_enum_registry_discovery_test", "*"},
        Program{"ptpip_pairing_discovery_test", "*"}, Program{"ptpip_polling_discovery_test", "*"},
        Program{"ptpip_transport_discovery_test", "*"}, Program{"ptpenum_module_list_test", "*"},
        Program{"ptpenum_program_test", "*"}, Program{"ptpenum_device_tracker_test", "*"},
        Program{"app_helpers_test", "*"}, Program{"app_wizard_shell_test", "*"},
        Program{"pages_wizard_flow_test", "WizardFlow.ConnectAuthenticateAndChangeThePassword"}),
    [](const auto& info) {
        std::string name = info.param.binary;
        for (auto& c : name)
            if (c == '_')
                c = 'X';
        return name;
    });

}  // namespace
