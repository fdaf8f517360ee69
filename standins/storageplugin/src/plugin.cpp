// The storage plug-in: takes every offered image and saves it, whole and never
// over another file, in <destination>/<camera folder>, as the wizard chose.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "ptpstorage/storage_plugin.h"

namespace {

namespace fs = std::filesystem;
using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using platform::RegStatus;

constexpr char16_t kMainKey[] = u"Software\\Zorvel\\Linkwright";

std::string Utf8(const char16_t* text) {
    return text ? platform::Utf16ToUtf8(text) : std::string();
}

// A missing key and a missing value both come back as empty text, which the constructor treats as
// "not set".
std::string RegText(const char16_t* key, const char16_t* name) {
    auto k = RegKey::Open(RegHive::CurrentUser, key, RegAccess::Read);
    std::u16string value;
    if (!k || k.key.GetString(name, value) != RegStatus::Success)
        return {};
    return platform::Utf16ToUtf8(value);
}

// The part of the serial number the destination page puts in a camera's folder name.
std::string SerialPart(const std::string& serial) {
    // Seven characters are used whole. Of 32, the first seven are used if they start with a
    // nonzero number, otherwise the last seven (25 to 31). Any other length gives an empty part.
    if (serial.size() == 7)
        return serial;
    if (serial.size() != 32)
        return {};
    return std::atoi(serial.substr(0, 7).c_str()) != 0 ? serial.substr(0, 7) : serial.substr(25);
}

// A file name of the camera's made safe: its last component, no control
// characters, never "." or "..", at most 255 bytes.
std::string SafeFileName(const std::string& name) {
    std::string base = name.substr(
        name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
    for (auto& c : base)
        if (static_cast<unsigned char>(c) < 32 || c == ':')
            c = '_';
    // Tested after the cut, since a name ending in a separator, such as "a/", leaves nothing.
    if (base.empty() || base == "." || base == "..")
        base = "image";
    // Drops the front so that the extension survives: a 300-byte name loses its first 45 bytes.
    if (base.size() > 255)
        base = base.substr(base.size() - 255);
    return base;
}

// The constructor works out the destination folder once, and each delivery uses it; later registry
// changes do not affect an existing object.
class Plugin final : public StSvrPlugin {
public:
    explicit Plugin(const StSvrPlParams& p) {
        std::string model = Utf8(p.model), serial;
        // Whitespace goes first because SerialPart decides by exact length.
        for (char c : Utf8(p.serialNumber))
            if (!std::isspace(static_cast<unsigned char>(c)))
                serial += c;
        // The registry key joins the parts without a space, the fallback folder name with one: "Z
        // 9" and "1234567" give "Z 91234567" and "Z 9 1234567".
        const std::string deviceKey = model + SerialPart(serial);
        std::string folderName = RegText(
            (std::u16string(kMainKey) + u"\\EnumList\\" + platform::Utf8ToUtf16(deviceKey)).c_str(),
            u"DestinationFolderName");
        if (folderName.empty())
            folderName = model + " " + SerialPart(serial);
        fs::path base = RegText(kMainKey, u"DestinationFolderPath");
        if (base.empty())
            if (auto pictures = platform::FolderPath(platform::Folder::Pictures))
                base = *pictures;
        // Reduced to one path component, so separators in the model or the registry value add no
        // folder levels.
        folder_ = base / SafeFileName(folderName);
    }

    // The object frees itself, so the caller must not touch the pointer afterwards.
    void Release() override { delete this; }
    int Reserved() override { return 0; }

    int OfferObject(const StSvrPlOffer* offer, int* accept) override {
        if (!offer || !accept)
            return 1;
        *accept = 1;
        return 0;
    }

    int DeliverObject(const StSvrPlOffer* offer, const char16_t* path) override {
        if (!offer || !path)
            return 1;
        std::error_code ec;
        // The error code overload keeps a failure from throwing; a folder that already exists is
        // no error.
        fs::create_directories(folder_, ec);
        const std::string name = SafeFileName(Utf8(offer->name));
        const fs::path stem = fs::path(name).stem(), ext = fs::path(name).extension();
        // The first free name: "a.jpg", then "a (2).jpg", ...; a move never replaces.
        for (int n = 1; n <= 9999; ++n) {
            const fs::path target =
                folder_ /
                (n == 1 ? name : stem.string() + " (" + std::to_string(n) + ")" + ext.string());
            // The move itself tests whether the name is free, which leaves no gap between a check
            // and the move.
            const auto err = platform::MoveItem(Utf8(path), target, platform::Replace::No);
            if (!err) {
                std::fprintf(stderr, "saved %s\n", target.c_str());
                return 0;
            }
            // Only a taken name is worth another number; other errors end the attempt at once.
            if (err != std::errc::file_exists)
                return 1;
        }
        return 1;
    }

private:
    fs::path folder_;
};

}  // namespace

// C linkage and default visibility let the host look the function up by its plain name. A failed
// allocation gives a null plug-in and the result 1.
extern "C" __attribute__((visibility("default"))) int StSvrPlCreatePlugin(
    StSvrPlugin** plugin, const StSvrPlParams* params) {
    if (!plugin || !params)
        return 1;
    *plugin = new (std::nothrow) Plugin(*params);
    return *plugin ? 0 : 1;
}
