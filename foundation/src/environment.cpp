#include <sys/utsname.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/foundation.h"
#include "foundation/services.h"
#include "library_state.h"
#include "platform/crypto.h"
#include "platform/net.h"

namespace foundation {
namespace {

namespace fs = std::filesystem;

// Environment facts are read from these roots; tests may move them.
fs::path SysRoot() {
    const char* root = std::getenv("ZORVEL_SYSFS_ROOT");
    return root && *root ? fs::path(root) : fs::path("/sys");
}
fs::path ProcRoot() {
    const char* root = std::getenv("ZORVEL_PROCFS_ROOT");
    return root && *root ? fs::path(root) : fs::path("/proc");
}

std::string ReadSmallFile(const fs::path& path, std::size_t limit = 1 << 16) {
    std::ifstream in(path, std::ios::binary);
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::string FirstLine(const std::string& text) {
    const auto end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

std::string OsName() {
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::istringstream in(ReadSmallFile(file));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("PRETTY_NAME=", 0) != 0)
                continue;
            std::string value = line.substr(12);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
                value = value.substr(1, value.size() - 2);
            if (!value.empty())
                return value;
        }
    }
    utsname u{};
    return uname(&u) == 0 ? u.sysname : "";
}

std::string OsVersion() {
    utsname u{};
    if (uname(&u) != 0)
        return {};
    int n[3] = {0, 0, 0};
    const char* p = u.release;
    for (int i = 0; i < 3 && *p; ++i) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p)
            break;
        n[i] = static_cast<int>(v);
        p = *end == '.' ? end + 1 : "";
    }
    return std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]);
}

// "ll_CC.codeset@modifier" of the user's messages locale.
std::string LocaleName() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(var); v && *v)
            return v;
    return "C";
}

std::optional<std::string> LocalePart(bool country) {
    std::string name = LocaleName();
    name = name.substr(0, name.find_first_of(".@"));
    const auto underscore = name.find('_');
    std::string part = country
                           ? (underscore == std::string::npos ? "" : name.substr(underscore + 1))
                           : name.substr(0, underscore);
    if (part.empty() || part == "C" || part == "POSIX" || part.size() > 5)
        return std::nullopt;
    for (const char c : part)
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return std::nullopt;
    return part;
}

// Adapters in the kernel's index order; a failing list counts as empty.
std::vector<std::vector<std::uint8_t>> HardwareAddresses() {
    std::vector<std::vector<std::uint8_t>> out;
    auto adapters = platform::ListAdapters();
    if (!adapters)
        return out;
    for (const auto& a : *adapters) {
        if (a.hardwareAddress.size() < 6)
            continue;
        std::vector<std::uint8_t> mac(a.hardwareAddress.begin(), a.hardwareAddress.begin() + 6);
        if (std::all_of(mac.begin(), mac.end(), [](std::uint8_t x) { return x == 0; }))
            continue;
        out.push_back(std::move(mac));
    }
    return out;
}

std::string ProcessorName() {
    std::istringstream in(ReadSmallFile(ProcRoot() / "cpuinfo", 1 << 20));
    for (std::string line; std::getline(in, line);) {
        for (const char* key : {"model name", "Processor", "cpu model", "uarch"}) {
            if (line.rfind(key, 0) != 0)
                continue;
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const auto start = line.find_first_not_of(" \t", colon + 1);
            if (start != std::string::npos)
                return line.substr(start);
        }
    }
    return {};
}

bool IsCardName(const std::string& name) {
    return name.rfind("card", 0) == 0 && name.size() > 4 &&
           std::all_of(name.begin() + 4, name.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::vector<std::string> VideoControllers() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(SysRoot() / "class/drm", ec)) {
        const std::string card = entry.path().filename().string();
        if (!IsCardName(card))
            continue;
        const fs::path device = entry.path() / "device";
        const std::string driver = fs::read_symlink(device / "driver", ec).filename().string();
        std::string vendor = FirstLine(ReadSmallFile(device / "vendor", 64));
        std::string model = FirstLine(ReadSmallFile(device / "device", 64));
        auto strip = [](std::string& s) {
            if (s.rfind("0x", 0) == 0)
                s.erase(0, 2);
        };
        strip(vendor);
        strip(model);
        std::string name = driver.empty() ? card : driver;
        if (!vendor.empty() && !model.empty())
            name += " [" + vendor + ":" + model + "]";
        names.push_back(name);
    }
    std::stable_sort(names.begin(), names.end());
    return names;
}

std::optional<std::uint64_t> InstalledMemory() {
    std::istringstream in(ReadSmallFile(ProcRoot() / "meminfo"));
    for (std::string line; std::getline(in, line);) {
        unsigned long long kb = 0;
        if (std::sscanf(line.c_str(), "MemTotal: %llu kB", &kb) == 1 && kb > 0 && kb < (1ull << 53))
            return static_cast<std::uint64_t>(kb) * 1024;
    }
    return std::nullopt;
}

std::vector<std::pair<std::int32_t, std::int32_t>> Monitors() {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(SysRoot() / "class/drm", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("card", 0) != 0 || name.find('-') == std::string::npos)
            continue;
        if (FirstLine(ReadSmallFile(entry.path() / "status", 64)) != "connected")
            continue;
        int w = 0, h = 0;
        if (std::sscanf(FirstLine(ReadSmallFile(entry.path() / "modes", 4096)).c_str(), "%dx%d", &w,
                        &h) == 2 &&
            w > 0 && h > 0 && w < 1 << 16 && h < 1 << 16)
            out.emplace_back(w, h);
    }
    // Larger pixel count first, then the wider.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        const std::int64_t pa = std::int64_t(a.first) * a.second,
                           pb = std::int64_t(b.first) * b.second;
        return pa != pb ? pa > pb : a.first > b.first;
    });
    return out;
}

// The answer for one instance of a kind, as bytes (text with its terminator).
struct Answer {
    int result = kOk;
    std::vector<std::uint8_t> bytes;
    bool text = true;
};

Answer Text(const std::string& s) {
    Answer a;
    a.bytes.assign(s.begin(), s.end());
    a.bytes.push_back(0);
    return a;
}

Answer Fail(int code) {
    Answer a;
    a.result = code;
    return a;
}

int InstanceCount(std::int32_t kind) {
    switch (kind) {
        case kEnvOsName:
            return 1;
        case kEnvHardwareAddress:
            return static_cast<int>(HardwareAddresses().size());
        case kEnvVideo:
            return static_cast<int>(VideoControllers().size());
        case kEnvMemory:
            return InstalledMemory() ? 1 : 0;
        case kEnvMonitor:
            return static_cast<int>(Monitors().size());
        default:
            return 1;
    }
}

Answer Value(std::int32_t kind, std::int32_t index) {
    switch (kind) {
        case kEnvOsName:
            if (index > 0)
                return Fail(kIndexBeyond);
            return Text(OsName());
        case kEnvOsVersion: {
            const std::string v = OsVersion();
            return v.empty() ? Fail(322) : Text(v);
        }
        case kEnvCountry:
        case kEnvLanguage: {
            const auto part = LocalePart(kind == kEnvCountry);
            return part ? Text(*part) : Fail(321);
        }
        case kEnvHardwareAddress: {
            auto all = HardwareAddresses();
            if (index >= static_cast<std::int32_t>(all.size()))
                return Fail(kIndexBeyond);
            Answer a;
            a.bytes = all[static_cast<std::size_t>(index)];
            a.text = false;
            return a;
        }
        case kEnvProcessor: {
            static std::string cached;  // kept for the life of the process
            if (cached.empty())
                cached = ProcessorName();
            return cached.empty() ? Fail(GuardedStep(2)) : Text(cached);
        }
        case kEnvVideo: {
            const auto all = VideoControllers();
            if (index >= static_cast<std::int32_t>(all.size()))
                return Fail(kIndexBeyond);
            return Text(all[static_cast<std::size_t>(index)]);
        }
        case kEnvMemory: {
            const auto total = InstalledMemory();
            if (!total)
                return Fail(kIndexBeyond);
            return Text(std::to_string(*total));
        }
        case kEnvMonitor: {
            const auto all = Monitors();
            if (index >= static_cast<std::int32_t>(all.size()))
                return Fail(kIndexBeyond);
            Answer a;
            a.text = false;
            a.bytes.resize(8);
            const auto& [w, h] = all[static_cast<std::size_t>(index)];
            std::memcpy(a.bytes.data(), &w, 4);
            std::memcpy(a.bytes.data() + 4, &h, 4);
            return a;
        }
        default:
            return Fail(kBadArgument);
    }
}

bool SingleInstance(std::int32_t kind) {
    return kind == kEnvOsVersion || kind == kEnvCountry || kind == kEnvLanguage ||
           kind == kEnvProcessor || kind == kEnvMemory;
}

}  // namespace

void CEnvironment::GetValue(int* result, std::int32_t kind, std::int32_t* index, std::int32_t* size,
                            void* buffer) {
    if (!result)
        return;
    *result = kOk;
    if (!index)
        return void(*result = kNoOutput);
    if (kind < 1 || kind > 11)
        return void(*result = kBadArgument);
    try {
        if (!size) {  // count mode
            if (kind == kEnvRandom)
                return void(*result = kNoCount);
            if (kind == kEnvReserved) {
                *index = -1;
                return void(*result = kNotFound);
            }
            if (kind == kEnvMemory)
                return void(*index = InstalledMemory() ? 0 : -1);
            *index = SingleInstance(kind) ? 0 : InstanceCount(kind) - 1;
            return;
        }
        if (*index < 0)
            return void(*result = kNoOutput);
        if (buffer && *size <= 0)
            return void(*result = kTooShort);
        if (kind == kEnvReserved)
            return void(*result = kNotFound);
        if (kind == kEnvRandom) {
            if (!buffer)
                return void(*result = kBadLength);
            if (*index != 0)
                return void(*result = kIndexBeyond);
            if (!platform::crypto::RandomBytes(
                    {static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(*size)}))
                return void(*result = 323);
            return;
        }
        if (SingleInstance(kind) && *index > 0)
            return void(*result = kIndexBeyond);
        const Answer a = Value(kind, *index);
        if (a.result != kOk)
            return void(*result = a.result);
        const auto needed = static_cast<std::int32_t>(a.bytes.size());
        if (!buffer)
            return void(*size = needed);
        if (!a.text) {
            if (*size < needed)
                return void(*result = kTooShort);
            std::memcpy(buffer, a.bytes.data(), a.bytes.size());
            return;
        }
        // A short buffer receives the text cut, still terminated.
        const std::int32_t n = std::min(*size, needed);
        std::memcpy(buffer, a.bytes.data(), static_cast<std::size_t>(n));
        static_cast<char*>(buffer)[n - 1] = '\0';
    } catch (...) {
        *result = 321;
    }
}

// Connected: an adapter other than loopback with a carrier and an address.
bool EnvironmentHasConnection() {
    auto adapters = platform::ListAdapters();
    if (!adapters)
        return false;
    for (const auto& a : *adapters)
        if (a.kind != platform::AdapterKind::Loopback && a.isRunning && !a.addresses.empty())
            return true;
    return false;
}

bool EnvironmentItem(std::int32_t id, std::vector<std::uint8_t>& value, int* result) {
    auto text = [&](std::int32_t kind) {
        std::int32_t index = 0, size = 0;
        CEnvironment env;
        env.GetValue(result, kind, &index, &size, nullptr);
        if (*result != kOk)
            return;
        value.assign(static_cast<std::size_t>(size), 0);
        env.GetValue(result, kind, &index, &size, value.data());
        if (*result == kOk && size <= 1)
            *result = kUnknownId;  // empty counts as missing
    };
    switch (id) {
        case 1710:
            text(kEnvOsName);
            return true;
        case 1720:
            text(kEnvOsVersion);
            return true;
        case 1730:
            text(kEnvCountry);
            return true;
        case 1740:
            text(kEnvLanguage);
            return true;
        case 1770:
            text(kEnvProcessor);
            return true;
        case 1790:
            text(kEnvMemory);
            return true;
        case 1780: {  // count, then length-prefixed names (at most two, 255 bytes each)
            const auto names = VideoControllers();
            value = {static_cast<std::uint8_t>(std::min<std::size_t>(names.size(), 2))};
            for (std::size_t i = 0; i < names.size() && i < 2; ++i) {
                const std::string n = names[i].substr(0, 255);
                value.push_back(static_cast<std::uint8_t>(n.size()));
                value.insert(value.end(), n.begin(), n.end());
            }
            if (names.empty())
                *result = kUnknownId;
            return true;
        }
        case 1800: {  // count, then width and height of the first two monitors
            const auto monitors = Monitors();
            value.assign(48, 0);
            value[0] = static_cast<std::uint8_t>(std::min<std::size_t>(monitors.size(), 2));
            for (std::size_t i = 0; i < monitors.size() && i < 2; ++i) {
                std::memcpy(&value[1 + 8 * i], &monitors[i].first, 4);
                std::memcpy(&value[5 + 8 * i], &monitors[i].second, 4);
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace foundation
