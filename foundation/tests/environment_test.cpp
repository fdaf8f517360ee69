#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/foundation.h"
#include "foundation/services.h"
#include "platform/testing/scratch.h"

namespace {

using namespace foundation;
namespace fs = std::filesystem;

struct Answer {
    int result = -1;
    std::int32_t index = 0;
    std::string bytes;
};

Answer Count(std::int32_t kind) {
    CEnvironment env;
    Answer a;
    env.GetValue(&a.result, kind, &a.index, nullptr, nullptr);
    return a;
}

// Size mode, then value mode with a buffer of that size.
Answer Value(std::int32_t kind, std::int32_t index) {
    CEnvironment env;
    Answer a;
    a.index = index;
    std::int32_t size = 0;
    env.GetValue(&a.result, kind, &a.index, &size, nullptr);
    if (a.result != 0)
        return a;
    a.bytes.assign(static_cast<std::size_t>(size), '\0');
    env.GetValue(&a.result, kind, &a.index, &size, a.bytes.data());
    return a;
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class Environment : public testing::Test {
protected:
    void TearDown() override {
        unsetenv("ZORVEL_SYSFS_ROOT");
        unsetenv("ZORVEL_PROCFS_ROOT");
    }
    platform::testing::ScratchDir scratch_;
};

TEST_F(Environment, ReadsTheRealMachine) {
    const Answer name = Value(kEnvOsName, 0);
    ASSERT_EQ(name.result, 0);
    EXPECT_GT(std::strlen(name.bytes.c_str()), 0u);
    const Answer version = Value(kEnvOsVersion, 0);
    ASSERT_EQ(version.result, 0);
    int a, b, c;
    EXPECT_EQ(std::sscanf(version.bytes.c_str(), "%d.%d.%d", &a, &b, &c), 3) << version.bytes;
    const Answer memory = Value(kEnvMemory, 0);
    ASSERT_EQ(memory.result, 0);
    EXPECT_GT(std::stoull(memory.bytes), 1ull << 20);
    // Counted instances answer, one past the last does not.
    for (const std::int32_t kind : {kEnvHardwareAddress, kEnvVideo, kEnvMonitor}) {
        const Answer count = Count(kind);
        ASSERT_EQ(count.result, 0) << kind;
        if (count.index >= 0) {
            EXPECT_EQ(Value(kind, count.index).result, 0) << kind;
        }
        EXPECT_EQ(Value(kind, count.index + 1).result, 106) << kind;
    }
    EXPECT_EQ(Count(kEnvProcessor).index, 0);
}

TEST_F(Environment, LocaleGivesCountryAndLanguage) {
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "de_AT.UTF-8", 1);
    EXPECT_EQ(std::string(Value(kEnvCountry, 0).bytes.c_str()), "AT");
    EXPECT_EQ(std::string(Value(kEnvLanguage, 0).bytes.c_str()), "de");
    setenv("LANG", "C", 1);
    EXPECT_EQ(Value(kEnvCountry, 0).result, 321);  // no such fact
    EXPECT_EQ(Value(kEnvLanguage, 0).result, 321);
}

// The expectation comes from the kernel's own folders, not from the adapter
// list the code asks.
TEST_F(Environment, AddressesAreTheAdaptersNonZeroOnesInIndexOrder) {
    std::map<int, std::string> byIndex;
    for (const auto& e : fs::directory_iterator("/sys/class/net")) {
        std::ifstream indexFile(e.path() / "ifindex"), addressFile(e.path() / "address");
        int index = 0;
        std::string text;
        if (!(indexFile >> index) || !(addressFile >> text) || text.size() < 17)
            continue;
        std::string mac;
        for (std::size_t i = 0; i + 1 < 17; i += 3)
            mac.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
        if (mac != std::string(6, '\0'))
            byIndex[index] = mac;
    }
    std::vector<std::string> expected;
    for (const auto& [index, mac] : byIndex)
        expected.push_back(mac);
    EXPECT_EQ(Count(kEnvHardwareAddress).index, static_cast<std::int32_t>(expected.size()) - 1);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Value(kEnvHardwareAddress, static_cast<std::int32_t>(i)).bytes, expected[i]);
    EXPECT_EQ(Value(kEnvHardwareAddress, static_cast<std::int32_t>(expected.size())).result, 106);
}

TEST_F(Environment, MonitorsFromTheKernelsFoldersLargestFirst) {
    const fs::path sys = scratch_ / "sys";
    WriteFile(sys / "class/drm/card0-HDMI-A-1/status", "connected\n");
    WriteFile(sys / "class/drm/card0-HDMI-A-1/modes", "1920x1080\n1280x720\n");
    WriteFile(sys / "class/drm/card0-DP-1/status", "connected\n");
    WriteFile(sys / "class/drm/card0-DP-1/modes", "2560x1440\n");
    WriteFile(sys / "class/drm/card0-DP-2/status", "disconnected\n");
    setenv("ZORVEL_SYSFS_ROOT", sys.c_str(), 1);
    EXPECT_EQ(Count(kEnvMonitor).index, 1);
    const Answer first = Value(kEnvMonitor, 0);
    ASSERT_EQ(first.result, 0);
    std::int32_t wh[2];
    std::memcpy(wh, first.bytes.data(), 8);
    EXPECT_EQ(wh[0], 2560);
    EXPECT_EQ(wh[1], 1440);
    CEnvironment env;
    int result = -1;
    std::int32_t index = 0, size = 5;
    char small[8];
    env.GetValue(&result, kEnvMonitor, &index, &size, small);
    EXPECT_EQ(result, 105);

    fs::remove_all(sys / "class/drm");
    EXPECT_EQ(Count(kEnvMonitor).index, -1);  // no display at all
    EXPECT_EQ(Value(kEnvMonitor, 0).result, 106);
}

TEST_F(Environment, ShortTextBuffersAreCutAndTerminated) {
    const Answer full = Value(kEnvOsName, 0);
    ASSERT_EQ(full.result, 0);
    const auto size = static_cast<std::int32_t>(full.bytes.size());
    std::string cut(static_cast<std::size_t>(size - 1), 'x');
    CEnvironment env;
    int result = -1;
    std::int32_t index = 0, n = size - 1;
    env.GetValue(&result, kEnvOsName, &index, &n, cut.data());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::string(cut.c_str()), full.bytes.substr(0, static_cast<std::size_t>(size - 2)));
}

TEST_F(Environment, ReservedRandomAndArgumentErrors) {
    EXPECT_EQ(Count(kEnvReserved).result, 90);
    EXPECT_EQ(Count(kEnvReserved).index, -1);
    EXPECT_EQ(Count(kEnvRandom).result, 374);
    CEnvironment env;
    int result = -1;
    std::int32_t index = 0, size = 16;
    unsigned char a[16] = {}, b[16] = {};
    env.GetValue(&result, kEnvRandom, &index, &size, a);
    EXPECT_EQ(result, 0);
    env.GetValue(&result, kEnvRandom, &index, &size, b);
    EXPECT_NE(std::memcmp(a, b, 16), 0);
    env.GetValue(&result, kEnvRandom, &index, &size, nullptr);
    EXPECT_EQ(result, 375);
    index = 1;
    env.GetValue(&result, kEnvRandom, &index, &size, a);
    EXPECT_EQ(result, 106);
    struct Case {
        std::int32_t kind;
        bool index;
        std::int32_t indexValue, size;
        int code;
    };
    for (const Case& c :
         {Case{kEnvOsName, false, 0, 8, 373}, Case{kEnvOsName, true, -1, 8, 373},
          Case{0, true, 0, 8, 372}, Case{12, true, 0, 8, 372}, Case{kEnvOsName, true, 0, 0, 105},
          Case{kEnvOsVersion, true, 1, 8, 106}}) {
        std::int32_t i = c.indexValue, s = c.size;
        char buffer[8];
        env.GetValue(&result, c.kind, c.index ? &i : nullptr, &s, buffer);
        EXPECT_EQ(result, c.code) << c.kind;
    }
    env.GetValue(nullptr, kEnvOsName, &index, nullptr, nullptr);  // does nothing
}

TEST_F(Environment, FactsReachTheDataItems) {
    int result = -1;
    std::int32_t length = 0;
    GetDataItem(&result, 1710, nullptr, &length);
    ASSERT_EQ(result, 0);
    std::string name(static_cast<std::size_t>(length), '\0');
    GetDataItem(&result, 1710, name.data(), &length);
    // The system's own reading of its release file.
    std::string pretty;
    if (std::FILE* sh = popen(". /etc/os-release 2>/dev/null && printf %s \"$PRETTY_NAME\"", "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, sh))
            pretty += buf;
        pclose(sh);
    }
    ASSERT_FALSE(pretty.empty());
    EXPECT_STREQ(name.c_str(), pretty.c_str());
    length = 0;
    GetDataItem(&result, 1800, nullptr, &length);
    EXPECT_EQ(length, 48);
}

}  // namespace
