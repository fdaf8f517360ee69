/*
 * Loads the built plug-in library, creates a plug-in through its exported function and checks
 * where delivered files end up. SetUp writes the destination to the registry before creating the
 * plug-in, because the constructor reads it there. Each test then hands over scratch files and
 * looks in the camera folder.
 */
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/dynlib.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "ptpstorage/storage_plugin.h"

namespace {

namespace fs = std::filesystem;

class PluginTest : public ::testing::Test {
protected:
    platform::testing::ScratchDir scratch;
    fs::path dest = scratch / "Pictures";
    // Destroyed only after TearDown has released the plug-in, whose code lives in this library.
    platform::DynamicLibrary library;
    StSvrPlugin* plugin = nullptr;

    void SetUp() override {
        auto key = platform::RegKey::Create(platform::RegHive::CurrentUser,
                                            u"Software\\Zorvel\\Linkwright",
                                            platform::RegAccess::AllAccess);
        ASSERT_TRUE(key);
        ASSERT_EQ(key.key.SetString(u"DestinationFolderPath", dest.u16string()),
                  platform::RegStatus::Success);
        auto lib = platform::DynamicLibrary::Load(
            (platform::ProgramFolder() / "libLQKStoragePlugin.so").string());
        ASSERT_TRUE(lib) << platform::DynamicLibrary::LastLoadError();
        library = std::move(*lib);
        auto create = library.Bind<int(StSvrPlugin**, const StSvrPlParams*)>("StSvrPlCreatePlugin");
        ASSERT_NE(create, nullptr);
        // The model and the seven-character serial number lead to the folder "Z 9 1234567" that
        // the tests look in.
        const StSvrPlParams params{u"My Camera", u"{ID}", u"Z 9", u"1234567"};
        ASSERT_EQ(create(&plugin, &params), 0);
    }
    void TearDown() override {
        // TearDown also runs when an assertion stops SetUp early, and the pointer is then still
        // null.
        if (plugin)
            plugin->Release();
    }
    fs::path Received(const std::string& content) {
        // Each call gets a new file name, so a later delivery never reuses an earlier source path.
        static int n = 0;
        const fs::path p = scratch / ("received" + std::to_string(++n) + ".tmp");
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    // A missing file reads as empty text, so the comparison fails with a clear difference.
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(PluginTest, ImagesLandInTheCamerasFolderAndNeverReplaceAnother) {
    StSvrPlOffer offer{u"DSC_0001.JPG", u"", 5, 0};
    int accept = 0;
    ASSERT_EQ(plugin->OfferObject(&offer, &accept), 0);
    EXPECT_NE(accept, 0);
    ASSERT_EQ(plugin->DeliverObject(&offer, Received("first").u16string().c_str()), 0);
    // The same offer again finds its name taken and must get the number 2, with the first file's
    // content untouched.
    ASSERT_EQ(plugin->DeliverObject(&offer, Received("again").u16string().c_str()), 0);
    const fs::path folder = dest / "Z 9 1234567";
    EXPECT_EQ(Read(folder / "DSC_0001.JPG"), "first");
    EXPECT_EQ(Read(folder / "DSC_0001 (2).JPG"), "again");
}

TEST_F(PluginTest, NamesFromTheCameraNeverLeaveTheFolder) {
    const fs::path folder = dest / "Z 9 1234567";
    // Each name is paired with the file expected in the folder. In the last one the control
    // character and the colon each turn into an underscore.
    const struct {
        const char16_t* name;
        const char* saved;
    } cases[] = {
        {u"../../outside.jpg", "outside.jpg"},
        {u"/etc/passwd", "passwd"},
        {u"dir\\x.jpg", "x.jpg"},
        {u"..", "image"},
        {u"", "image"},
        {u"a\x01:b.jpg", "a__b.jpg"},
    };
    for (const auto& c : cases) {
        StSvrPlOffer offer{c.name, u"", 1, 0};
        ASSERT_EQ(plugin->DeliverObject(&offer, Received("x").u16string().c_str()), 0) << c.saved;
        EXPECT_TRUE(fs::exists(folder / c.saved)) << c.saved;
    }
    // The camera folder lies two levels below scratch, so following "../../" would put the file
    // here; one level up would be dest.
    EXPECT_FALSE(fs::exists(scratch / "outside.jpg"));
    EXPECT_FALSE(fs::exists(dest / "outside.jpg"));
}

}  // namespace
