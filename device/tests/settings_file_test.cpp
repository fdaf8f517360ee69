// Files read from paths a user can choose: a FIFO or a folder there is refused
// at once, by every reader and writer, instead of blocking it in open().
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "device/printer_relay.h"
#include "device/profile_text_file.h"
#include "device/profile_xml_file.h"
#include "device/settings_file.h"
#include "platform/testing/scratch.h"
#include "profile_test_session.h"

namespace {

namespace fs = std::filesystem;

TEST(SettingsFiles, NonRegularFilesAreRefusedWithoutWaiting) {
    platform::testing::ScratchDir scratch;
    const fs::path fifo = scratch / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = scratch / "folder";
    fs::create_directory(folder);
    TestProfileSession session;
    const struct {
        const char* what;
        std::function<bool(const std::string&)> refused;
    } readers[] = {
        {"profile text read",
         [](const std::string& p) { return PrintProfileTXT(p).Read(255) == kProfileUnreadable; }},
        {"profile text write",
         [](const std::string& p) { return !PrintProfileTXT(p).Write(FtpOverWlan()); }},
        {"profile XML read",
         [](const std::string& p) { return PrintProfileXML(p).Read(255) != 0; }},
        {"profile XML write",
         [](const std::string& p) { return !PrintProfileXML(p).Write(FtpOverWlan()); }},
        {"settings bytes",
         [](const std::string& p) {
             std::string bytes;
             return !ReadFileBytes(p, bytes, 1024);
         }},
        {"settings write", [](const std::string& p) { return !WriteFileBytesPrivate(p, "x"); }},
    };
    for (const fs::path& path : {fifo, folder})
        for (const auto& r : readers)
            EXPECT_TRUE(r.refused(path.string())) << r.what << " of " << path;

    // The printer relay's locator and its settings file.
    const fs::path program = scratch / "program";
    fs::create_directory(program);
    ASSERT_EQ(mkfifo((program / "printrelay.cfg").c_str(), 0600), 0);
    PrintrelayXML located(program.string());
    EXPECT_NE(located.GetPath().find("PrintrelaySettings.xml"), std::string::npos)
        << "an unreadable locator leads to the default file";
    fs::remove(program / "printrelay.cfg");
    std::ofstream(program / "printrelay.cfg") << fifo.string();
    PrintrelayXML relay(program.string());
    ASSERT_EQ(relay.GetPath(), fifo.string());
    EXPECT_FALSE(relay.Read());
    EXPECT_EQ(relay.GetPrinterName(), "");
}

}  // namespace
