/*
 * Tests the helpers that turn arguments into a path and its folder, then the ZvMsgSender program
 * itself, run as a child process. The Sender fixture registers a library under a class id, starts
 * the program with a log path in its environment, and returns the exit code with the lines found
 * in that log. The expected lines are built here through the platform's own shell calls, so the
 * tests compare whole text lines.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/folders.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/shell_namespace.h"
#include "platform/testing/scratch.h"
#include "tools/msg_sender.h"

namespace {

namespace fs = std::filesystem;

TEST(MsgSenderCommandLine, PathAndFolder) {
    const struct {
        std::vector<std::string> args;
        std::string path, folder;
    } cases[] = {
        {{"\"/a/b c/d.jpg\""}, "/a/b c/d.jpg", "/a/b c"},
        {{"/a/b", "c/d.jpg"}, "/a/b c/d.jpg", "/a/b c"},  // words joined by one blank
        {{"x\"/a/d.jpg\"y", "\"z\""}, "/a/d.jpg", "/a"},
        {{"\"/a/d.jpg"}, "\"/a/d.jpg", "\"/a"},  // one quote: the whole line
        {{"C:\\dir\\f.jpg"}, "C:\\dir\\f.jpg", "C:\\dir"},
        {{"f.jpg"}, "f.jpg", ""},
        {{"/f.jpg"}, "/f.jpg", ""},
        {{"\"\""}, "", ""},
        {{}, "", ""},
    };
    // The folder is taken from the extracted path, not from the raw line. In the row with x and y
    // around the quotes, the joined line holds four quotes; the text between the first two,
    // /a/d.jpg, is the path, and what stands before its last separator, /a, is the folder.
    for (const auto& c : cases) {
        const std::string path = ZvMsgSenderExtractPath(ZvMsgSenderCommandLine(c.args));
        EXPECT_EQ(path, c.path) << ::testing::PrintToString(c.args);
        EXPECT_EQ(ZvMsgSenderFolderOf(path), c.folder) << path;
    }
}

std::string Hex(const platform::shell::IdList* list) {
    std::string s;
    // Room for two digits and the NUL that snprintf writes. The format keeps a leading zero, so
    // byte 0x0A becomes 0A and each byte takes two places.
    char b[3];
    for (std::size_t i = 0; i < platform::shell::IdListSize(list); ++i) {
        std::snprintf(b, sizeof b, "%02X", list[i]);
        s += b;
    }
    return s;
}

// What the component must have received for a path: the desktop's own list of
// it, terminator included, as the one element of an array of variants.
std::string ExpectedCall(const char* method, const fs::path& path) {
    auto list = platform::shell::ParseDisplayName(path.string());
    EXPECT_TRUE(list) << path;
    if (!list)
        return {};
    auto back = platform::shell::PathFromIdList(list->get());
    EXPECT_TRUE(back && *back == path) << path;  // the bytes name this item, no other
    return std::string(method) + " 200C 1 2011:" + Hex(list->get());
}

struct Sender {
    platform::testing::ScratchDir scratch;
    fs::path log = scratch / "calls.log";

    void Register(const std::u16string& library) {
        auto k = platform::RegKey::Create(platform::RegHive::CurrentUser,
                                          u"Software\\Classes\\CLSID\\{5765DF8B-F759-42F9-AA1D-"
                                          u"BED8C6C0EAB1}\\InprocServer32",
                                          platform::RegAccess::AllAccess);
        ASSERT_TRUE(k);
        ASSERT_EQ(k.key.SetString(u"", library), platform::RegStatus::Success);
    }
    void RegisterStandIn() {
        Register((platform::ProgramFolder() / "libZvMsgComponent.so").u16string());
    }
    // Runs the program; its exit code and the calls the component saw.
    std::pair<std::uint32_t, std::vector<std::string>> Run(const std::vector<std::string>& args,
                                                           const fs::path& cwd = {}) {
        // The log of an earlier run must go first. If nothing writes a new one, the stream below
        // fails to open and calls stays empty, which is how the tests see that the component was
        // not called.
        fs::remove(log);
        platform::StartOptions o;
        o.environment = platform::EnvironmentWith({{"LW_MSGCOMPONENT_LOG", log.string()}});
        o.workingFolder = cwd;
        auto p = platform::Process::Start(platform::ProgramFolder() / "ZvMsgSender", args, o);
        EXPECT_TRUE(p);
        // EXPECT_TRUE does not leave the function, so a failed start needs its own way out before
        // p is used.
        if (!p)
            return {};
        EXPECT_EQ(p->Wait(std::chrono::milliseconds(30000)), platform::WaitResult::Signalled);
        std::vector<std::string> calls;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            calls.push_back(line);
        return {p->ExitCode(), calls};
    }
};

fs::path MakeFile(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    return p;
}

TEST(MsgSender, PathsAgainstWhatTheComponentReceives) {
    Sender s;
    s.RegisterStandIn();
    const fs::path plain = MakeFile(s.scratch / "plain" / "file.txt");
    const fs::path spaced = MakeFile(s.scratch / "with space" / "a b.txt");
    const fs::path accented = MakeFile(s.scratch / "Bilder" / "Öl über.jpg");
    const fs::path longDir = s.scratch / "long";
    // Counts UTF-16 units and leaves one for the separator: with a folder of 40 units, room is
    // 214, and 40 + 1 + 214 gives 255. The folder must stay shorter than 254 units, or the
    // unsigned result reaches zero or wraps.
    const std::size_t room = 255 - longDir.u16string().size() - 1;
    const fs::path at255 = MakeFile(longDir / std::string(room, 'n'));
    const fs::path at256 = MakeFile(longDir / std::string(room + 1, 'n'));  // cut: at255
    ASSERT_EQ(at255.u16string().size(), 255u);
    const std::string q = "\"";

    const struct {
        const char* what;
        std::vector<std::string> args;
        std::optional<fs::path> folder, file;  // nullopt: not called
    } cases[] = {
        {"quoted", {q + plain.string() + q}, plain.parent_path(), plain},
        {"unquoted", {plain.string()}, plain.parent_path(), plain},
        {"quoted with spaces", {q + spaced.string() + q}, spaced.parent_path(), spaced},
        {"unquoted with spaces",
         {(spaced.parent_path() / "a").string(), "b.txt"},
         spaced.parent_path(),
         spaced},
        {"text after the quotes", {q + plain.string() + q, "--other"}, plain.parent_path(), plain},
        {"non-ASCII", {q + accented.string() + q}, accented.parent_path(), accented},
        {"255 characters", {q + at255.string() + q}, longDir, at255},
        {"256 characters", {q + at256.string() + q}, longDir, std::nullopt},
        {"relative", {"plain/file.txt"}, std::nullopt, std::nullopt},
        {"missing file",
         {(plain.parent_path() / "gone.txt").string()},
         plain.parent_path(),
         std::nullopt},
        {"missing folder", {(s.scratch / "gone" / "f.txt").string()}, std::nullopt, std::nullopt},
        {"no separator", {"file.txt"}, std::nullopt, std::nullopt},
        {"no argument", {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<std::string> expected;
        if (c.folder)
            expected.push_back(ExpectedCall("NotifyFolder", *c.folder));
        if (c.file)
            expected.push_back(ExpectedCall("NotifyFile", *c.file));
        // The working folder is the scratch folder, so plain/file.txt does exist from where the
        // program runs; the relative case shows that such a path is still not reported.
        auto [code, calls] = s.Run(c.args, s.scratch.path());
        // The exit code is 1 with or without calls, so only the log tells the cases apart.
        // Comparing whole vectors also checks the order, folder before file.
        EXPECT_EQ(code, 1u) << c.what;
        EXPECT_EQ(calls, expected) << c.what;
    }
}

TEST(MsgSender, WithoutARegisteredComponentOnlyTheExitCodeRemains) {
    Sender s;
    const fs::path plain = MakeFile(s.scratch / "plain" / "file.txt");
    const fs::path standIn = platform::ProgramFolder() / "libZvMsgComponent.so";
    // A bare name is refused: it would be looked for in the working folder too.
    const struct {
        const char* what;
        std::optional<std::u16string> library;
    } cases[] = {
        {"not registered", std::nullopt},
        {"bare name", u"libZvMsgComponent.so"},
        {"relative path", u"./libZvMsgComponent.so"},
        {"no such library", (s.scratch / "none.so").u16string()},
        {"not a component", (platform::ProgramFolder() / "libzvplatform.so").u16string()},
    };
    // The copy lies in the working folder of the runs, so the bare and the relative name do match
    // a real library there. Without it those two cases would see no calls even if such names were
    // accepted.
    fs::copy_file(standIn, s.scratch / "libZvMsgComponent.so");
    for (const auto& c : cases) {
        // The row without a library must come first: the later rows write the key, and none of
        // them removes it.
        if (c.library)
            s.Register(*c.library);
        auto [code, calls] = s.Run({plain.string()}, s.scratch.path());
        EXPECT_EQ(code, 1u) << c.what;
        EXPECT_TRUE(calls.empty()) << c.what;
    }
}

}  // namespace
