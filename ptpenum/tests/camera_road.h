// What the tests of the whole road share, from a simulated camera through the
// enumerator daemon and the storage host into the destination folder: the
// registry as the wizard leaves it for a paired camera, and what arrived.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "enum_keys.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace camera_road {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kBound = 90s;

inline void SetText(platform::RegHive hive, const std::u16string& key, const std::u16string& name,
                    const std::u16string& value) {
    auto k = platform::RegKey::Create(hive, key, platform::RegAccess::AllAccess);
    ASSERT_TRUE(k);
    ASSERT_EQ(k.key.SetString(name, value), platform::RegStatus::Success);
}

// The camera paired with this enumerator, the storage host serving cameras
// that name no application, and the destination folder chosen.
inline void PrepareRoad(const std::u16string& deviceId, const fs::path& destination) {
    using platform::RegHive;
    const std::u16string params = ptpenum::kParametersKey;
    const std::u16string paired = params + u"\\PairedList\\" + deviceId;
    SetText(RegHive::LocalMachine, paired, u"enumeratorID", u"ZvPtpEnum");
    {
        auto k =
            platform::RegKey::Open(RegHive::LocalMachine, paired, platform::RegAccess::AllAccess);
        ASSERT_TRUE(k);
        ASSERT_EQ(k.key.SetDword(u"flags", 1), platform::RegStatus::Success);
    }
    const fs::path bin = platform::ProgramFolder();
    const std::u16string handler = params + u"\\ModuleList\\Storage";
    SetText(RegHive::LocalMachine, handler, u"enumeratorID", u"ZvPtpEnum");
    SetText(RegHive::LocalMachine, handler, u"appProtocol", u"$DSC");
    SetText(RegHive::LocalMachine, handler, u"cmdLine",
            platform::Utf8ToUtf16("\"" + (bin / "ZvPtpipStorage").string() + "\" -plugin \"" +
                                  (bin / "libLQKStoragePlugin.so").string() + "\""));
    SetText(RegHive::CurrentUser, u"Software\\Zorvel\\Linkwright", u"DestinationFolderPath",
            platform::Utf8ToUtf16(destination.string()));
}

// The regular files under the folder, by name.
inline std::map<std::string, fs::path> FilesUnder(const fs::path& folder) {
    std::map<std::string, fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file())
            files[it->path().filename().string()] = it->path();
    return files;
}

inline std::vector<std::uint8_t> Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// True when the file holds the camera's generated object of `size` bytes,
// byte i being i % 251.
inline bool HoldsPattern(const fs::path& file, std::uint64_t size) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> block(1u << 20);
    std::uint64_t at = 0;
    while (in) {
        in.read(block.data(), std::streamsize(block.size()));
        for (std::streamsize i = 0; i < in.gcount(); ++i, ++at)
            if (static_cast<std::uint8_t>(block[std::size_t(i)]) != at % 251)
                return false;
    }
    return at == size;
}

template <typename Done>
bool WaitUntil(Done done) {
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

}  // namespace camera_road
