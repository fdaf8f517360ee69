/*
 * Checks how a camera is matched to the command line of its handler. Text from a module list file
 * is scanned into mappings, FindModule scores mappings against the camera's vendor, product and
 * protocol, and ChooseHandler decides whether a file or the registry supplies them. Further tests
 * cover the rewriting of older command lines, device ids, the clearing of registry entries and the
 * permissions a handler's location needs. The tests on files and the registry share a fixture with
 * a scratch folder.
 */
#include "module_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "enum_keys.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"

namespace ptpenum {
namespace {

using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;

// The three version elements have to open the text in this order; mappings come after them.
const std::string kHead =
    "<ConfigVersion>1.0</ConfigVersion>\r\n<LQXVersion>2.1</LQXVersion>\r\n"
    "<AppCompatibilityVersion>3</AppCompatibilityVersion>\r\n";

// Writes the children in the order the scanner expects. The values go in unescaped, so a test can
// see exactly what the scanner makes of them.
std::string Mapping(const std::string& product, const std::string& enumerator,
                    const std::string& vendor, const std::string& protocol,
                    const std::string& cmd) {
    return "<ModuleDeviceMapping><ProductID>" + product + "</ProductID><EnumeratorID>" +
           enumerator + "</EnumeratorID><VendorID>" + vendor + "</VendorID><AppProtocol>" +
           protocol + "</AppProtocol><CmdLine>" + cmd + "</CmdLine></ModuleDeviceMapping>\r\n";
}

// The reader scans for a fixed layout and is no general XML parser, so even an XML declaration in
// front is refused. A closed mapping that lacks a child is dropped and the scan goes on, whereas
// an unclosed one refuses the whole text.
TEST(ModuleListConfigTest, ScansTheFixedLayout) {
    const struct {
        const char* what;
        std::string text;
        bool accepted;
        std::size_t mappings;
    } cases[] = {
        {"head only", kHead, true, 0},
        {"two mappings",
         kHead + Mapping("1", "E", "04B0", "LQKS", "a") + Mapping("", "", "", "$DSC", "b"), true,
         2},
        {"empty", "", false, 0},
        {"declaration first", "<?xml version=\"1.0\"?>" + kHead, false, 0},
        {"versions out of order",
         "<LQXVersion>2</LQXVersion><ConfigVersion>1</ConfigVersion>"
         "<AppCompatibilityVersion>3</AppCompatibilityVersion>",
         false, 0},
        {"a longer name passes the prefix test",
         "<ConfigVersionX>1</ConfigVersion><LQXVersion>2</LQXVersion>"
         "<AppCompatibilityVersion>3</AppCompatibilityVersion>",
         true, 0},
        {"unclosed version", "<ConfigVersion>1", false, 0},
        {"trailing element of another kind", kHead + Mapping("1", "E", "V", "P", "c") + "<Other/>",
         false, 0},
        {"trailing text without '<'", kHead + Mapping("1", "E", "V", "P", "c") + "tail", true, 1},
        {"mapping lacking a child is skipped",
         kHead + "<ModuleDeviceMapping><ProductID>1</ProductID></ModuleDeviceMapping>" +
             Mapping("2", "E", "V", "P", "c"),
         true, 1},
        {"mapping with attributes is skipped",
         kHead + "<ModuleDeviceMapping a=\"1\"><ProductID>1</ProductID></ModuleDeviceMapping>",
         true, 0},
        {"unclosed mapping", kHead + "<ModuleDeviceMapping><ProductID>1</ProductID>", false, 0},
    };
    for (const auto& c : cases) {
        ModuleListConfig config;
        EXPECT_EQ(ReadModuleListConfig(c.text, config), c.accepted) << c.what;
        // The count matters just for accepted text; what a refused one leaves in `config` is not
        // checked.
        if (c.accepted) {
            EXPECT_EQ(config.mappings.size(), c.mappings) << c.what;
        }
    }
}

// Blanks around a value are kept and entities are not decoded: " 0436 " keeps both blanks and
// &amp; stays five characters.
TEST(ModuleListConfigTest, ValuesAreTakenRawInChildOrder) {
    ModuleListConfig config;
    ASSERT_TRUE(ReadModuleListConfig(
        kHead + Mapping(" 0436 ", "PtpEnum", "04B0", "LQKS", "\"ZvPtpipStorage\" -x &amp;"),
        config));
    EXPECT_EQ(config.configVersion, "1.0");
    EXPECT_EQ(config.lqxVersion, "2.1");
    EXPECT_EQ(config.appCompatibilityVersion, "3");
    ASSERT_EQ(config.mappings.size(), 1u);
    const auto& m = config.mappings[0];
    EXPECT_EQ(m.productId, " 0436 ");
    EXPECT_EQ(m.enumeratorId, "PtpEnum");
    EXPECT_EQ(m.vendorId, "04B0");
    EXPECT_EQ(m.appProtocol, "LQKS");
    EXPECT_EQ(m.cmdLine, "\"ZvPtpipStorage\" -x &amp;");
}

// An empty vendor or product in a mapping fits any camera but scores less than a match, while a
// different value rules the mapping out. For 04B0/9999, proto-only and proto-vendor both fit and
// the vendor match wins. For 0CCC/0436, other-vendor is out despite its matching product, which
// leaves proto-only.
TEST(FindModuleTest, TheHighestScoreWinsAndTheFirstOfEqualOnes) {
    // The fields are enumerator, command line, protocol, product and vendor, which is not the
    // order of the elements in the file. The lower-case row shows that letter case does not
    // matter.
    const std::vector<ModuleMapping> list = {
        {"", "proto-only", "LQKS", "", ""},
        {"", "proto-vendor", "lqks", "", "04b0"},
        {"", "other-vendor", "LQKS", "0436", "0AAA"},
        {"", "all-three", "LQKS", "0436", "04B0"},
        {"", "all-three-again", "LQKS", "0436", "04B0"},
    };
    const struct {
        const char* vendor;
        const char* product;
        const char* protocol;
        const char* expect;  // command line chosen, "" for none
    } cases[] = {
        {"04B0", "0436", "LQKS", "all-three"},
        {"04B0", "9999", "LQKS", "proto-vendor"},
        {"0CCC", "0436", "LQKS", "proto-only"},
        {"04B0", "0436", "$DPS", ""},
    };
    for (const auto& c : cases) {
        // With false the mappings count as registry entries, whose command lines are returned as
        // they stand.
        auto r = FindModule(list, false, "/opt/lw", "", c.vendor, c.product, c.protocol);
        if (!*c.expect) {
            EXPECT_FALSE(r) << c.expect;
            continue;
        }
        ASSERT_TRUE(r) << c.expect;
        EXPECT_EQ(r->cmdLine, c.expect);
        EXPECT_FALSE(r->builtIn);
    }
}

// For mappings from a file the folder and a slash go in front of the whole command line, quotes
// included. The enumerator name is compared without regard to case, so "ptpenum" finds the PtpEnum
// entry, but the entry of "Other" is passed over although its protocol fits.
TEST(FindModuleTest, FileCommandLinesLieInTheProgramFolderAndOtherEnumeratorsAreIgnored) {
    const std::vector<ModuleMapping> list = {{"PtpEnum", "\"ZvPtpipStorage\" -x", "LQKS", "", ""},
                                             {"Other", "theirs", "$DPS", "", ""}};
    auto r = FindModule(list, true, "/opt/lw", "ptpenum", "V", "P", "lqks");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->cmdLine, "/opt/lw/\"ZvPtpipStorage\" -x");
    EXPECT_FALSE(FindModule(list, true, "/opt/lw", "PtpEnum", "V", "P", "$DPS"));
}

// The fallback applies to the $DSC protocol in either case and carries the caller's enumerator
// name. With an empty list, LQKS gets no handler at all.
TEST(FindModuleTest, AStillCameraWithoutMappingGetsTheBuiltInHandler) {
    auto r = FindModule({}, false, "/opt/lw", "PtpEnum", "V", "P", "$dsc");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->builtIn);
    EXPECT_EQ(r->enumeratorId, "PtpEnum");
    EXPECT_FALSE(FindModule({}, false, "/opt/lw", "PtpEnum", "V", "P", "LQKS"));
}

// Both the program and the protocol must fit: ZvLQUserCmd with "Framepick" under LQKS turns into
// message 1, ZvWirelessPrint under $DPS into message 2. The protocol's case is ignored but that of
// "Framepick" is not. The folder stays, and so does a quote that opens the path.
TEST(HandlerCommandLineTest, OlderHandlersBecomeTheMessageProgram) {
    const struct {
        const char* cmd;
        const char* protocol;
        const char* expect;
    } cases[] = {
        {"\"C:/x/ZvLQUserCmd.exe \"Framepick\"", "lqks", "\"C:/x/LQMessage.exe\" 1"},
        {"C:/x/ZvLQUserCmd.exe \"Framepick\"", "LQKS", "C:/x/LQMessage.exe 1"},
        {"\"C:/x/ZvWirelessPrint.exe\"", "$DPS", "\"C:/x/LQMessage.exe\" 2"},
        {"C:/x/ZvLQUserCmd.exe \"framepick\"", "LQKS", "C:/x/ZvLQUserCmd.exe \"framepick\""},
        {"\"C:/x/ZvWirelessPrint.exe\"", "LQKS", "\"C:/x/ZvWirelessPrint.exe\""},
        {"/opt/lw/ZvPtpipStorage -x", "LQKS", "/opt/lw/ZvPtpipStorage -x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RewriteHandlerCommandLine(c.cmd, c.protocol), c.expect) << c.cmd;
}

TEST(DeviceNodeTest, HardwareIdsAndSafeDeviceIds) {
    // The list holds NUL characters, so the expected length is given; without it the string would
    // end at the first one. Here 28 characters and a NUL, then 19 characters and two NULs, make
    // 50.
    EXPECT_EQ(HardwareIdList(u"04B0", u"0436"),
              std::u16string(u"VBUS\\PTPIP&VID_04B0&PID_0436\0VBUS\\PTPIP&VID_04B0\0\0", 50));
    EXPECT_EQ(HardwareIdList(u"04B0", u""), std::u16string(u"VBUS\\PTPIP&VID_04B0\0\0", 21));
    EXPECT_EQ(HardwareIdList(u"", u"0436"), std::u16string(u"VBUS\\PTPIP&UNKNOWN\0\0", 20));

    // Backslash and comma become '&', while 0x01 and 0xE9, outside printable ASCII, become the
    // letters 'A' and 'i'.
    EXPECT_EQ(MakeSafeDeviceId(u"a\\b,c\x01\x00e9"), u"a&b&cAi");
    // Long ids are cut: 200 characters come back as 172.
    EXPECT_EQ(MakeSafeDeviceId(std::u16string(200, u'x')).size(), 172u);
}

// Gives each test its own program folder inside the scratch folder. `scratch` has to be declared
// before `program`, which is built from it.
class ModuleListFiles : public testing::Test {
protected:
    platform::testing::ScratchDir scratch;
    std::filesystem::path program = scratch / "prog";
    void SetUp() override { std::filesystem::create_directories(program); }
    static void Write(const std::filesystem::path& p, const std::string& text, mode_t mode = 0644) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        // The mode is set after writing because the umask limits the mode of a new file: under 022
        // a file meant to be 0666 would end up 0644. The temporary stream has closed the file by
        // now.
        chmod(p.c_str(), mode);
    }
    static void AddRegistryModule(const std::u16string& name, const std::u16string& cmd) {
        auto key = RegKey::Create(RegHive::LocalMachine,
                                  std::u16string(kParametersKey) + u"\\ModuleList\\" + name,
                                  RegAccess::AllAccess);
        ASSERT_TRUE(key);
        ASSERT_EQ(key.key.SetString(u"appProtocol", u"LQKS"), platform::RegStatus::Success);
        ASSERT_EQ(key.key.SetString(u"cmdLine", cmd), platform::RegStatus::Success);
        // The empty enumerator does not tie the entry to one enumerator, so a lookup for PtpEnum
        // finds it.
        ASSERT_EQ(key.key.SetString(u"enumeratorID", u""), platform::RegStatus::Success);
    }
};

// Each step adds a source that outranks those before it and leaves them in place, so the answer
// shows the order of preference.
TEST_F(ModuleListFiles, TheUsersFileComesFirstThenTheProgramsThenTheRegistry) {
    AddRegistryModule(u"reg", u"from-registry");
    EXPECT_EQ(ChooseHandler(program, "PtpEnum", "V", "P", "LQKS")->cmdLine, "from-registry");

    Write(program / "ModuleList.config", kHead + Mapping("", "", "", "LQKS", "from-program"));
    EXPECT_EQ(ChooseHandler(program, "PtpEnum", "V", "P", "LQKS")->cmdLine,
              (program / "from-program").string());

    Write(scratch / "data/Zorvel/Linkwright/ModuleList.config",
          kHead + Mapping("", "", "", "LQKS", "from-user"));
    // A command line from the user's file is also placed in the program folder, not in the folder
    // of that file.
    EXPECT_EQ(ChooseHandler(program, "PtpEnum", "V", "P", "LQKS")->cmdLine,
              (program / "from-user").string());

    // A rejected file falls back to the registry, not to the next file.
    Write(scratch / "data/Zorvel/Linkwright/ModuleList.config", "<?xml?>" + kHead);
    EXPECT_EQ(ChooseHandler(program, "PtpEnum", "V", "P", "LQKS")->cmdLine, "from-registry");
}

TEST_F(ModuleListFiles, FilesOthersCanWriteOrThatAreHugeOrLinksAreNotUsed) {
    AddRegistryModule(u"reg", u"from-registry");
    const auto file = program / "ModuleList.config";
    // The text itself is valid, so the write permission for others is the reason it is passed
    // over.
    Write(file, kHead + Mapping("", "", "", "LQKS", "planted"), 0666);
    EXPECT_EQ(ChooseHandler(program, "PtpEnum", "V", "P", "LQKS")->cmdLine, "from-registry");

    // 2 << 20 is 2,097,152 blanks, which puts the file just over 2 MiB. Its mode is back to 0644,
    // so size is what counts here.
    Write(file, kHead + std::string(2 << 20, ' '), 0644);
    EXPECT_EQ(ChooseHandler(program, "PtpEnum", "V", "P", "LQKS")->cmdLine, "from-registry");

    // Creating the link would fail while the earlier file still holds the name.
    std::filesystem::remove(file);
    // The target is small, valid and has mode 0644, so the link alone makes the difference.
    Write(scratch / "elsewhere.config", kHead + Mapping("", "", "", "LQKS", "linked"));
    std::filesystem::create_symlink(scratch / "elsewhere.config", file);
    EXPECT_EQ(ChooseHandler(program, "PtpEnum", "V", "P", "LQKS")->cmdLine, "from-registry");
}

TEST_F(ModuleListFiles, UnregisterClearsOnlyThisEnumeratorsEntries) {
    const std::u16string base = std::u16string(kParametersKey) + u"\\PairedList\\";
    // A null enumerator leaves the value out, which is a different case from an empty one.
    auto make = [&](const std::u16string& name, const char16_t* enumerator) {
        auto key = RegKey::Create(RegHive::LocalMachine, base + name, RegAccess::AllAccess);
        ASSERT_TRUE(key);
        if (enumerator) {
            ASSERT_EQ(key.key.SetString(u"enumeratorID", enumerator), platform::RegStatus::Success);
        }
        // The child means that clearing an entry has to remove a whole subtree, not just a key
        // without subkeys.
        ASSERT_TRUE(key.key.CreateSubKey(u"child", RegAccess::AllAccess));
    };
    make(u"ours", u"ptpenum");
    make(u"empty", u"");
    make(u"theirs", u"OtherEnum");
    make(u"novalue", nullptr);
    // "ptpenum" goes because case is ignored, and an entry with an empty enumerator goes too. One
    // without the value stays, like one that names another enumerator.
    ClearEnumeratorEntries(u"PairedList", "PtpEnum");
    auto list = RegKey::Open(RegHive::LocalMachine,
                             std::u16string(kParametersKey) + u"\\PairedList", RegAccess::Read);
    ASSERT_TRUE(list);
    auto names = list.key.SubKeyNames();
    // Sorted so that the comparison does not depend on the order in which the registry lists its
    // keys.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"novalue", u"theirs"}));
}

TEST_F(ModuleListFiles, HandlersStartOnlyFromLocationsOnlyTheUserOrRootCanChange) {
    const auto tool = program / "handler";
    Write(tool, "#!/bin/sh\n", 0755);
    // The folder was created with a mode that depends on the umask, so it is set outright before
    // the first check.
    chmod(program.c_str(), 0755);
    EXPECT_TRUE(IsTrustedExecutableLocation(tool));
    chmod(tool.c_str(), 0777);
    EXPECT_FALSE(IsTrustedExecutableLocation(tool));
    // The file gets its mode back so that the next refusal can only come from the folder, where
    // anyone who may write could replace the handler.
    chmod(tool.c_str(), 0755);
    chmod(program.c_str(), 0777);
    EXPECT_FALSE(IsTrustedExecutableLocation(tool));
    EXPECT_FALSE(IsTrustedExecutableLocation(program / "missing"));
}

}  // namespace
}  // namespace ptpenum
