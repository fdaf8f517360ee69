#include "device/printer_relay.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/folders.h"
#include "platform/testing/scratch.h"
#include "test_data.h"

namespace {

std::string ConfigFolder() {
    return platform::FolderPath(platform::Folder::Config)->string();
}

TEST(PrinterRelayTest, FirstReadCreatesTheSettingsFileWithABlankName) {
    platform::testing::ScratchDir scratch;
    PrintrelayXML relay(scratch.path().string());
    std::string expected = ConfigFolder() + "/Zorvel/Printrelay/PrintrelaySettings.xml";
    EXPECT_EQ(relay.GetPath(), expected);
    ASSERT_TRUE(relay.Read());
    EXPECT_EQ(relay.GetPrinterName(), " ");
    EXPECT_EQ(Slurp(expected), Fixture("printrelay_blank.xml"));
    struct stat st {};
    ASSERT_EQ(stat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PrinterRelayTest, LocatorFileNamesTheSettingsFile) {
    platform::testing::ScratchDir scratch;
    struct Case {
        const char* cfg;
        std::string path;
    } cases[] = {
        {"[AU]/Shared/relay.xml\r\n", platform::MachineDataFolder().string() + "/Shared/relay.xml"},
        {"  [cu]/mine.xml", ConfigFolder() + "/mine.xml"},
        {"[x]/relay.xml", ConfigFolder() + "/relay.xml"},
        {"C:/Data/relay]x.xml", "C:/Data/relay]x.xml"},  // ']' beyond position 3
        {"\t/opt/relay dir/x.xml\nignored", "/opt/relay"},
        {"\r\n \n", ""},
    };
    for (const auto& c : cases) {
        std::ofstream(scratch / "printrelay.cfg", std::ios::binary) << c.cfg;
        EXPECT_EQ(PrintrelayXML::LocateSettingsFile(scratch.path().string()), c.path) << c.cfg;
    }
}

TEST(PrinterRelayTest, NamesAreStoredUnescapedAndReadBackUnchanged) {
    platform::testing::ScratchDir scratch;
    std::string target = (scratch / "sub/dir/relay.xml").string();
    std::ofstream(scratch / "printrelay.cfg") << target;
    PrintrelayXML writer(scratch.path().string());
    ASSERT_TRUE(writer.Read());
    ASSERT_TRUE(writer.Write("R&D <Laser> \xc3\xa9t\xc3\xa9"));
    EXPECT_EQ(Slurp(target), Fixture("printrelay_office.xml"));
    PrintrelayXML reader(scratch.path().string());
    ASSERT_TRUE(reader.Read());
    EXPECT_EQ(reader.GetPrinterName(), "R&D <Laser> \xc3\xa9t\xc3\xa9");
}

TEST(PrinterRelayTest, ReadsFilesOfOtherWritersAndOddTags) {
    platform::testing::ScratchDir scratch;
    std::string target = (scratch / "relay.xml").string();
    std::ofstream(scratch / "printrelay.cfg") << target;
    struct Case {
        std::string bytes;
        const char* name;
    } cases[] = {
        {Fixture("printrelay_utf8bom.xml"), "Caf\xc3\xa9 Jet"},
        {Fixture("printrelay_office.xml"), "R&D <Laser> \xc3\xa9t\xc3\xa9"},
        {std::string("\xFF\xFE<\0a\0>\0", 8), ""},
        {std::string("</PrinterName>x<PrinterName>tail", 32), ""},  // no mark: read as UTF-16
    };
    for (const auto& c : cases) {
        std::ofstream(target, std::ios::binary) << c.bytes;
        PrintrelayXML relay(scratch.path().string());
        ASSERT_TRUE(relay.Read());
        EXPECT_EQ(relay.GetPrinterName(), c.name);
    }
    // End tag before the start tag: the rest after the start tag.
    std::u16string odd = u"\ufeff</PrinterName><PrinterName>tail";
    std::ofstream(target, std::ios::binary)
        .write(reinterpret_cast<const char*>(odd.data()), static_cast<long>(odd.size() * 2));
    PrintrelayXML relay(scratch.path().string());
    ASSERT_TRUE(relay.Read());
    EXPECT_EQ(relay.GetPrinterName(), "tail");
}

TEST(PrinterRelayTest, UnwritableSettingsFileFailsReadAndGivesNoName) {
    platform::testing::ScratchDir scratch;
    std::ofstream(scratch / "blocker") << "file, not a folder";
    std::ofstream(scratch / "printrelay.cfg") << (scratch / "blocker/relay.xml").string();
    PrintrelayXML relay(scratch.path().string());
    EXPECT_FALSE(relay.Read());
    EXPECT_EQ(relay.GetPrinterName(), "");
    EXPECT_FALSE(relay.Write("x"));

    // A folder where the file should be is no settings file either.
    std::filesystem::create_directories(scratch / "dir.xml");
    std::ofstream(scratch / "printrelay.cfg") << (scratch / "dir.xml").string();
    PrintrelayXML onFolder(scratch.path().string());
    EXPECT_FALSE(onFolder.Read());
}

}  // namespace
