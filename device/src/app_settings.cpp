#include "device/app_settings.h"

#include <mutex>
#include <optional>

#include "device/device_session.h"
#include "platform/protected_data.h"
#include "platform/text.h"
#include "ptp/packing.h"
#include "runtime/string_data.h"

using platform::RegAccess;
using platform::RegHive;
using platform::RegStatus;
using platform::RegType;

namespace {

constexpr std::u16string_view kDeviceKeyPath = u"SOFTWARE\\Zorvel\\LQ3 Setup\\Device\\";
constexpr std::u16string_view kKeyValue = u"Key";
constexpr std::size_t kMaxKeyBytes = 1022;

std::u16string UnitsOf(const std::vector<std::uint8_t>& data) {
    return ptp::ReadUtf16Le(data, ptp::Utf16End::kAtZero);
}

std::vector<std::uint8_t> BytesOf(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    ptp::ByteWriter out(bytes);
    ptp::WriteUtf16Le(out, text);
    return bytes;
}

void Wipe(std::vector<std::uint8_t>& bytes) {
    volatile std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        p[i] = 0;
    bytes.clear();
}

}  // namespace

std::uint32_t ReadRegistryText(RegHive root, std::u16string_view subKey,
                               std::u16string_view valueName, RegistryView view,
                               std::u16string& out) {
    out.clear();
    RegAccess access = RegAccess::Read;
    if (view == RegistryView::k32Bit)
        access = access | RegAccess::Wow64_32Key;
    if (view == RegistryView::k64Bit)
        access = access | RegAccess::Wow64_64Key;
    auto opened = platform::RegKey::Open(root, subKey, access);
    if (opened.status != RegStatus::Success)
        return kRegistryTextFailed;
    platform::RegValue value;
    if (opened.key.QueryValue(valueName, value) != RegStatus::Success ||
        value.type != RegType::Sz || value.data.empty())
        return kRegistryTextFailed;
    out = UnitsOf(value.data);
    return 0;
}

std::string GetLanguageSetting() {
    static std::mutex lock;
    static std::optional<CZvqStringData> cached;
    std::lock_guard<std::mutex> guard(lock);
    if (!cached) {
        for (RegistryView view : {RegistryView::k64Bit, RegistryView::k32Bit}) {
            std::u16string text;
            if (ReadRegistryText(RegHive::LocalMachine, u"SOFTWARE\\Zorvel\\Linkwright",
                                 u"language", view, text) == 0) {
                cached.emplace(ZvqCharUnicode(text.c_str()));
                break;
            }
        }
        if (!cached)
            return {};
    }
    const char* utf8 = cached->GetPtrUtf8();
    return utf8 ? utf8 : "";
}

namespace DeviceKeyRegistry {

std::string Read(std::u16string_view deviceGuid) {
    if (deviceGuid.empty())
        return {};
    std::u16string path(kDeviceKeyPath);
    path += deviceGuid;
    auto opened = platform::RegKey::Open(RegHive::LocalMachine, path, RegAccess::Read);
    if (opened.status != RegStatus::Success)
        return {};
    platform::RegValue value;
    if (opened.key.QueryValue(kKeyValue, value) != RegStatus::Success)
        return {};
    std::vector<std::uint8_t> plain;
    platform::ProtectStatus s = platform::UnprotectData(value.data, plain);
    std::string password;
    if (s == platform::ProtectStatus::Ok) {
        password = platform::Utf16ToUtf8(UnitsOf(plain));
    } else if (s == platform::ProtectStatus::BadFormat) {
        // Not a protected value: an old one kept as plain UTF-16 text, read as far
        // as the old reader's buffer went.
        if (value.data.size() > kMaxKeyBytes)
            value.data.resize(kMaxKeyBytes);
        password = platform::Utf16ToUtf8(UnitsOf(value.data));
    }
    // A protected value that does not open (another user's) gives no password.
    Wipe(plain);
    Wipe(value.data);
    return password;
}

bool Write(std::u16string_view deviceGuid, std::string_view password) {
    if (deviceGuid.empty())
        return false;
    std::u16string path(kDeviceKeyPath);
    path += deviceGuid;
    auto created =
        platform::RegKey::Create(RegHive::LocalMachine, path,
                                 RegAccess::Read | RegAccess::CreateSubKey | RegAccess::SetValue);
    if (created.status != RegStatus::Success)
        return false;
    std::vector<std::uint8_t> plain = BytesOf(platform::Utf8ToUtf16(password));
    std::vector<std::uint8_t> blob;
    platform::ProtectStatus s =
        platform::ProtectData(platform::ProtectScope::CurrentUser, plain, blob);
    Wipe(plain);
    if (s != platform::ProtectStatus::Ok)
        return false;
    return created.key.SetValue(kKeyValue, RegType::Binary, blob) == RegStatus::Success;
}

std::string Read() {
    return Read(DeviceSession::Instance().GetDeviceGuidText());
}
bool Write(std::string_view password) {
    return Write(DeviceSession::Instance().GetDeviceGuidText(), password);
}

}  // namespace DeviceKeyRegistry
