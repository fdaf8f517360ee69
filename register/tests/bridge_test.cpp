// libJDLRecLib3 in host programs of their own, with the older library's
// stand-in beside them, on the library path, in the working folder or nowhere.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/folders.h"
#include "platform/process.h"
#include "platform/testing/scratch.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBin = platform::ProgramFolder();
const fs::path kLib3 = kBin / "libJDLRecLib3.so";
const fs::path kLib2 = kBin / "libJDLRecLib2.so";
const fs::path kOlder = kBin / "jdlreclib1-full" / "libJDLRecLib1.so";
const fs::path kOlderNoCount = kBin / "jdlreclib1-nocount" / "libJDLRecLib1.so";

struct Host {
    platform::testing::ScratchDir scratch;
    fs::path folder = scratch / "host";
    fs::path work = scratch / "work";
    std::vector<std::pair<std::string, std::string>> env;

    Host() {
        fs::create_directories(folder);
        fs::create_directories(work);
        fs::copy_file(kBin / "register_host_helper", folder / "register_host_helper");
        unsetenv("LW_JDLRECLIB1_STORE");  // each copy keeps its store beside itself
        unsetenv("LW_JDLRECLIB1_COUNT");
        unsetenv("LD_LIBRARY_PATH");
    }
    // A copy of the older library in a folder; its store lies beside it.
    fs::path PlaceOlder(const fs::path& dir, const fs::path& from = kOlder) {
        fs::create_directories(dir);
        fs::copy_file(from, dir / "libJDLRecLib1.so", fs::copy_options::overwrite_existing);
        return dir / "libJDLRecLib1.so";
    }
    // Runs ops through a library; one output line per op.
    std::vector<std::string> Run(const fs::path& library, const std::vector<std::string>& ops) {
        std::vector<std::string> args{library.string()};
        args.insert(args.end(), ops.begin(), ops.end());
        platform::StartOptions o;
        o.workingFolder = work;
        o.environment = platform::EnvironmentWith(env);
        const fs::path out = scratch / "out.txt";
        fs::remove(out);
        o.environment->push_back("LW_HELPER_OUT=" + out.string());
        auto p = platform::Process::Start(folder / "register_host_helper", args, o);
        EXPECT_TRUE(p);
        if (!p)
            return {};
        EXPECT_EQ(p->Wait(std::chrono::milliseconds(60000)), platform::WaitResult::Signalled);
        EXPECT_EQ(p->ExitCode(), 0u);
        std::vector<std::string> lines;
        std::ifstream in(out);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
    std::string One(const fs::path& library, const std::string& op) {
        auto lines = Run(library, {op});
        return lines.empty() ? "" : lines[0];
    }
};

// 130 as the version field's bytes, as the helper prints them.
const std::string k130 = "31333000";

TEST(JDLBridge, TheOlderLibraryIsTakenOnlyFromTheHostFolderOrTheLibraryPath) {
    const struct {
        const char* what;
        bool besideHost, inWorkFolder, onLibraryPath;
        const char* libraryPath;  // LD_LIBRARY_PATH; "<dir>" for the copy's folder
        bool used;
    } cases[] = {
        {"nowhere", false, false, false, nullptr, false},
        {"beside the host program", true, false, false, nullptr, true},
        {"in the working folder only", false, true, false, nullptr, false},
        {"working folder on an empty path entry", false, true, false, ":", false},
        {"working folder as a relative entry", false, true, false, ".", false},
        {"on the library path", false, false, true, "<dir>", true},
        {"library path with a relative entry", false, false, true, "<dir>:.", false},
    };
    for (const auto& c : cases) {
        Host h;
        const fs::path searched = h.scratch / "libpath";
        if (c.besideHost)
            h.PlaceOlder(h.folder);
        if (c.inWorkFolder)
            h.PlaceOlder(h.work);
        if (c.onLibraryPath)
            h.PlaceOlder(searched);
        if (c.libraryPath) {
            std::string v = c.libraryPath;
            if (v.rfind("<dir>", 0) == 0)
                v = searched.string() + v.substr(5);
            h.env.push_back({"LD_LIBRARY_PATH", v});
        }
        EXPECT_EQ(h.One(kLib3, "w G App JP en 130 1"), "1") << c.what;
        // The older library saw the write exactly when it was bound.
        for (const fs::path& dir : {h.folder, h.work, searched}) {
            if (!fs::exists(dir / "libJDLRecLib1.so"))
                continue;
            const bool seen = h.One(dir / "libJDLRecLib1.so", "r G App").rfind("1 ", 0) == 0;
            const bool expected = c.used && (c.besideHost ? dir == h.folder : dir == searched);
            EXPECT_EQ(seen, expected) << c.what << ": " << dir;
        }
    }
}

TEST(JDLBridge, TheCopyBesideTheHostWinsOverTheLibraryPath) {
    Host h;
    const fs::path beside = h.PlaceOlder(h.folder);
    const fs::path searched = h.PlaceOlder(h.scratch / "libpath");
    ASSERT_EQ(h.One(beside, "w G Beside JP en 100 0"), "1");
    ASSERT_EQ(h.One(searched, "w G Searched JP en 100 0"), "1");
    h.env.push_back({"LD_LIBRARY_PATH", searched.parent_path().string()});
    EXPECT_EQ(h.One(kLib3, "ar G 10"), "1 Beside|JP|en|31303000|0");
}

TEST(JDLBridge, WritesAndDeletesReachBothRegisters) {
    Host h;
    const fs::path older = h.PlaceOlder(h.folder);
    EXPECT_EQ(h.Run(kLib3, {"w G App JP eng 130 17", "w3 G Three US en 2 10 1 P R x64 32"}),
              (std::vector<std::string>{"1", "1"}));
    // The registry (read through the build without a bridge) and the older store both hold them.
    EXPECT_EQ(h.One(kLib2, "ar G 10"), "2 App|JP|eng|" + k130 + "|17 Three|US|en|323A3100|32");
    EXPECT_EQ(
        h.Run(older, {"r G App", "r G Three"}),
        (std::vector<std::string>{"1 App|JP|eng|" + k130 + "|17", "1 Three|US|en|323A3100|32"}));
    EXPECT_EQ(h.Run(kLib3, {"d G App", "d3 G Three"}), (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(h.One(kLib2, "c G"), "0");
    EXPECT_EQ(h.Run(older, {"r G App", "r G Three"}), (std::vector<std::string>{"0", "0"}));

    // A group delete: 0 only when both registers deleted it.
    EXPECT_EQ(h.Run(kLib3, {"w H A JP en 100 0", "d H A", "w H B JP en 100 0"}),
              (std::vector<std::string>{"1", "1", "1"}));
    EXPECT_EQ(h.One(kLib3, "ad H"), "1");  // the registry's group still holds B
    EXPECT_EQ(h.One(older, "c H"), "0");   // but the older library's went
    // Only the older register holds it: a delete still succeeds.
    ASSERT_EQ(h.One(older, "w H Old JP en 100 0"), "1");
    EXPECT_EQ(h.One(kLib3, "d H Old"), "1");
}

TEST(JDLBridge, ReadsMergeBothRegisters) {
    Host h;
    const fs::path older = h.PlaceOlder(h.folder);
    ASSERT_EQ(h.Run(older, {"w A App US en 200 0", "w A Old JP ja 300 1", "w B App US en 200 0",
                            "w B Twin JP en 100 0", "w C Twin JP en 110 0"}),
              (std::vector<std::string>(5, "1")));
    ASSERT_EQ(h.Run(kLib2, {"w A App JP en 130 0"}), (std::vector<std::string>{"1"}));
    // Held by both: once, with the registry's values; the older ones after.
    EXPECT_EQ(h.One(kLib3, "ar A 10"), "2 App|JP|en|" + k130 + "|0 Old|JP|ja|33303000|1");
    EXPECT_EQ(h.One(kLib3, "c A"), "2");
    // All groups: B's App is hidden by A's; the two older Twins both appear.
    EXPECT_EQ(h.One(kLib3, "all 10"), "4 A/App|JP|en|" + k130 +
                                          "|0 A/Old|JP|ja|33303000|1 B/Twin|JP|en|31303000|0 "
                                          "C/Twin|JP|en|31313000|0");
    EXPECT_EQ(h.One(kLib3, "ca"), "4");
    EXPECT_EQ(h.One(kLib3, "all3 10").substr(0, 2), "4 ");
    EXPECT_EQ(h.One(kLib3, "ar3 A 10"), "2 A/App|JP|en|1.3.0||||0 A/Old|JP|ja|3.0.0||||1");
    // A miss in the registry asks the older library.
    EXPECT_EQ(h.One(kLib3, "r A Old"), "1 Old|JP|ja|33303000|1");
    EXPECT_EQ(h.One(kLib3, "r3 A Old"), "1 JP|ja|3.0.0||||1");
    EXPECT_EQ(h.One(kLib2, "r A Old"), "0");
}

TEST(JDLBridge, OlderLibrariesThatMisbehave) {
    const struct {
        const char* what;
        fs::path library;
        const char* count;  // LW_JDLRECLIB1_COUNT
        bool longGroup;     // the older store holds a group of 32 characters
        std::string groupList, allList;
    } cases[] = {
        {"lacks JDLRecGetCount", kOlderNoCount, nullptr, false, "1 App", "3 A/App A/Old B/Old"},
        {"negative count", kOlder, "-5", false, "1 App", "1 A/App"},
        {"huge count", kOlder, "2000000000", false, "2 App Old", "3 A/App A/Old B/Old"},
        {"group of 32 characters", kOlder, nullptr, true, "2 App Old", "3 A/App A/Old B/Old"},
    };
    for (const auto& c : cases) {
        Host h;
        const fs::path older = h.PlaceOlder(h.folder, c.library);
        ASSERT_EQ(h.Run(older, {"w A Old JP en 100 0", "w B Old JP en 100 0"}),
                  (std::vector<std::string>{"1", "1"}))
            << c.what;
        if (c.longGroup) {
            ASSERT_EQ(h.One(older, "w " + std::string(32, 'L') + " Long JP en 100 0"), "1");
        }
        if (c.count)
            h.env.push_back({"LW_JDLRECLIB1_COUNT", c.count});
        ASSERT_EQ(h.One(kLib3, "w A App JP en 130 0"), "1") << c.what;  // also reaches it
        auto names = [](const std::string& line) {
            std::istringstream in(line);
            std::string n, out, item;
            in >> n;
            out = n;
            while (in >> item)
                out += " " + item.substr(0, item.find('|'));
            return out;
        };
        EXPECT_EQ(names(h.One(kLib3, "ar A 100")), c.groupList) << c.what;
        EXPECT_EQ(names(h.One(kLib3, "all 100")), c.allList) << c.what;
        EXPECT_EQ(h.One(kLib3, "c A"), c.groupList.substr(0, 1)) << c.what;
        EXPECT_EQ(h.One(older, "r A App").substr(0, 1), "1") << c.what;
    }
}

TEST(JDLBridge, TwoProcessesWritingAtOnceLoseNothing) {
    Host h;
    const fs::path older = h.PlaceOlder(h.folder);
    const fs::path helper = h.folder / "register_host_helper";
    auto start = [&](const std::string& prefix) {
        return platform::Process::Start(
            helper, {kLib3.string(), "loop G " + prefix + " 40"},
            {platform::EnvironmentWith({}), h.work, platform::StandardStreams::Null});
    };
    auto a = start("a"), b = start("b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Wait(std::chrono::milliseconds(120000)), platform::WaitResult::Signalled);
    EXPECT_EQ(b->Wait(std::chrono::milliseconds(120000)), platform::WaitResult::Signalled);
    EXPECT_EQ(h.One(kLib2, "c G"), "80");
    EXPECT_EQ(h.One(older, "c G"), "80");
    const std::string list = h.One(kLib2, "ar G 100");
    for (const char* p : {"a", "b"}) {
        for (int i = 0; i < 40; ++i)
            EXPECT_NE(list.find(" " + std::string(p) + std::to_string(i) + "|"), std::string::npos)
                << p << i;
    }
}

}  // namespace
