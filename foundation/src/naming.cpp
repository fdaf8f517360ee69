#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/foundation.h"
#include "foundation/services.h"
#include "library_state.h"
#include "platform/folders.h"

namespace foundation {
namespace {

constexpr std::size_t kNameCapacity = 2048;

bool IsPrefixType(std::int32_t type) {
    return type >= 6 && type <= 9 ? true : type == 12;
}

// The machine's common data folder, else the user's data folder, else /tmp.
std::string CommonDataFolder() {
    std::error_code ec;
    const auto machine = platform::MachineDataFolder();
    std::filesystem::create_directories(machine, ec);
    if (!ec && access(machine.c_str(), W_OK) == 0)
        return machine.string();
    if (auto data = platform::FolderPath(platform::Folder::Data, platform::CreateFolder::IfMissing))
        return data->string();
    return "/tmp";
}

}  // namespace

void CUniqueNaming::GetName(int* result, const char* baseName, std::uint16_t id, std::int32_t type,
                            std::int32_t* size, char* buffer) {
    if (!result)
        return;
    *result = kOk;
    if (!size)
        return void(*result = kBadLength);
    std::string name;
    if (type == 5) {
        // a bare name
    } else if (IsPrefixType(type)) {
        int r = kOk;
        std::int32_t length = 0;
        DecodeDataBlock(&r, kBlockNamingPrefix, nullptr, &length);
        if (r != kOk)
            return void(*result = GuardedStep(1));
        std::string prefix(static_cast<std::size_t>(length), '\0');
        DecodeDataBlock(&r, kBlockNamingPrefix, prefix.data(), &length);
        if (r != kOk)
            return void(*result = GuardedStep(2));
        name = prefix.c_str();
        name += '\\';
    } else {
        if (!baseName)
            return void(*result = kBadArgument);
        name = CommonDataFolder();
        if (name.empty() || name.back() != '/')
            name += '/';
        name += baseName;
        name += '/';
    }
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(id >> 8),
                                   static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(type)};
    std::uint8_t digest[4];
    std::int32_t digestLength = sizeof digest;
    int r = kOk;
    ComputeDigest(&r, kMethodCrc32, bytes, 3, digest, &digestLength);
    if (r != kOk)
        return void(*result = GuardedStep(3));
    if (digestLength != 4)
        return void(*result = GuardedStep(4));
    char hex[9];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", digest[0], digest[1], digest[2], digest[3]);
    name += hex;
    if (type != 5 && !IsPrefixType(type))
        name += ".dll";
    if (name.size() + 1 > kNameCapacity)
        return void(*result = kTooShort);

    const auto needed = static_cast<std::int32_t>(name.size() + 1);
    if (!buffer) {
        *size = needed;
        return;
    }
    if (*size < 0)
        return void(*result = kTooShort);
    // At most the name and its terminator; a short buffer stays terminated.
    const std::int32_t n = std::min(*size, needed);
    if (n > 0) {
        std::memcpy(buffer, name.c_str(), static_cast<std::size_t>(n));
        buffer[n - 1] = '\0';
    }
}

}  // namespace foundation
