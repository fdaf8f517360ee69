#include <string>

#include "foundation/foundation.h"
#include "foundation/services.h"
#include "library_state.h"
#include "platform/registry.h"

namespace foundation {
namespace {

using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using platform::RegStatus;

}  // namespace

void CRegistry::SecureKey(int* result) {
    if (!result)
        return;
    *result = kOk;
    int r = kOk;
    std::int32_t length = 0;
    DecodeDataBlock(&r, kBlockRegistryKey, nullptr, &length);
    if (r != kOk)
        return void(*result = GuardedStep(10));
    std::string path(static_cast<std::size_t>(length), '\0');
    DecodeDataBlock(&r, kBlockRegistryKey, path.data(), &length);
    if (r != kOk)
        return void(*result = GuardedStep(11));
    // The hive file's own permissions stand for the key's access list here.
    auto key = RegKey::Create(RegHive::Users, std::string_view(path.c_str()), RegAccess::AllAccess);
    if (!key)
        return void(*result = 322);
}

void CRegistry::ReadValue(int* result, const char* name, std::int32_t* size, void* buffer) {
    if (!result)
        return;
    *result = kOk;
    if (!name)
        return void(*result = kBadArgument);
    if (!size)
        return void(*result = kNoOutput);
    int r = kOk;
    const std::string path = DecodedBlock(&r, kBlockRegistryKey);
    if (r != kOk)
        return void(*result = r);
    auto key = RegKey::Open(RegHive::Users, path, RegAccess::Read);
    if (!key)
        return void(*result = 322);
    std::uint32_t n = buffer ? static_cast<std::uint32_t>(std::max(*size, 0)) : 0;
    platform::RegType type;
    const RegStatus s = key.key.QueryValueNarrow(name, &type, buffer, &n);
    if (s == RegStatus::MoreData) {
        *size = static_cast<std::int32_t>(n);
        return void(*result = kTooShort);
    }
    if (s != RegStatus::Success)
        return void(*result = 323);
    *size = static_cast<std::int32_t>(n);
}

void CRegistry::WriteValue(int* result, const char* name, std::int32_t length, const void* data) {
    if (!result)
        return;
    *result = kOk;
    if (!name)
        return void(*result = kBadArgument);
    if (length <= 0)
        return void(*result = kNoOutput);
    if (!data)
        return void(*result = kNoInput);
    int r = kOk;
    const std::string path = DecodedBlock(&r, kBlockRegistryKey);
    if (r != kOk)
        return void(*result = r);
    auto key = RegKey::Open(RegHive::Users, path, RegAccess::Write);
    if (!key)
        return void(*result = 322);
    if (key.key.SetValueNarrow(name, platform::RegType::Binary, data,
                               static_cast<std::uint32_t>(length)) != RegStatus::Success)
        return void(*result = 323);
}

}  // namespace foundation
