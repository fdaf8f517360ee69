#include "host_identity.h"

#include <unistd.h>

#include <mutex>
#include <vector>

#include "guid_text.h"
#include "platform/crypto.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace ptpip {
namespace {

constexpr std::u16string_view kParametersKey = u"Software\\Vintrel\\PtpITcp\\Parameters";
constexpr std::uint32_t kNameBytes = 200;
constexpr std::size_t kMaxHostName = 255;

std::mutex g_lock;
std::shared_ptr<const HostIdentity> g_identity;
Guid g_unstoredGuid{};  // made once when no key can hold one
bool g_haveUnstoredGuid = false;

std::u16string ComputerName() {
    char name[kNameBytes + 1] = {};
    if (gethostname(name, kNameBytes) != 0)
        return u"";
    return platform::SystemToUtf16(name);
}

std::optional<std::u16string> StoredName(const platform::RegKey& key) {
    char buffer[kNameBytes] = {};
    std::uint32_t size = sizeof buffer;
    platform::RegType type = platform::RegType::None;
    if (key.QueryValueNarrow("DeviceName", &type, buffer, &size) != platform::RegStatus::Success ||
        type != platform::RegType::Sz)
        return std::nullopt;
    std::string text(buffer, size);
    if (auto zero = text.find('\0'); zero != std::string::npos)
        text.resize(zero);
    return platform::SystemToUtf16(text);
}

std::optional<Guid> StoredGuid(const platform::RegKey& key) {
    platform::RegValue value;
    if (key.QueryValue(u"DeviceGUID", value) != platform::RegStatus::Success ||
        value.type != platform::RegType::Binary || value.data.size() != 16)
        return std::nullopt;
    Guid g{};
    std::copy(value.data.begin(), value.data.end(), g.begin());
    return g;
}

// Both registry views get the GUID, so 32- and 64-bit programs share one identity.
void StoreGuid(const Guid& g) {
    using platform::RegAccess;
    for (RegAccess view : {RegAccess::Wow64_32Key, RegAccess::Wow64_64Key}) {
        auto key = platform::RegKey::Create(platform::RegHive::LocalMachine, kParametersKey,
                                            RegAccess::SetValue | RegAccess::CreateSubKey | view);
        if (key)
            (void)key.key.SetBinary(u"DeviceGUID", g);
    }
}

}  // namespace

Guid NewGuid() {
    Guid g{};
    if (!platform::crypto::RandomBytes(g)) {
        // Without the random source a GUID still has to differ between hosts.
        auto seed =
            static_cast<std::uint64_t>(getpid()) ^ static_cast<std::uint64_t>(time(nullptr));
        for (auto& b : g)
            b = static_cast<std::uint8_t>(seed = seed * 6364136223846793005ULL + 1);
    }
    g[7] = static_cast<std::uint8_t>((g[7] & 0x0F) | 0x40);  // version 4 (little-endian field)
    g[8] = static_cast<std::uint8_t>((g[8] & 0x3F) | 0x80);
    return g;
}

void LoadHostIdentity() {
    using platform::RegAccess;
    auto identity = std::make_shared<HostIdentity>();
    auto key =
        platform::RegKey::Create(platform::RegHive::LocalMachine, kParametersKey,
                                 RegAccess::Read | RegAccess::SetValue | RegAccess::CreateSubKey);
    if (!key)
        key = platform::RegKey::Open(platform::RegHive::LocalMachine, kParametersKey,
                                     RegAccess::Read);
    std::lock_guard<std::mutex> guard(g_lock);
    std::optional<std::u16string> name;
    std::optional<Guid> guid;
    if (key) {
        name = StoredName(key.key);
        guid = StoredGuid(key.key);
    }
    identity->name = name ? *name : ComputerName();
    if (identity->name.size() > kMaxHostName)
        identity->name.resize(kMaxHostName);
    if (guid) {
        identity->guid = *guid;
    } else if (key) {
        identity->guid = NewGuid();
        StoreGuid(identity->guid);
    } else {
        // Nowhere to keep it: one fresh GUID for this process's life.
        if (!g_haveUnstoredGuid)
            g_unstoredGuid = NewGuid();
        g_haveUnstoredGuid = true;
        identity->guid = g_unstoredGuid;
    }
    identity->guidText = FormatGuidText(identity->guid);
    g_identity = std::move(identity);
}

std::shared_ptr<const HostIdentity> CurrentHostIdentity() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_identity) {
        auto fallback = std::make_shared<HostIdentity>();
        fallback->name = ComputerName();
        fallback->guid = NewGuid();
        fallback->guidText = FormatGuidText(fallback->guid);
        g_identity = fallback;
    }
    return g_identity;
}

}  // namespace ptpip
