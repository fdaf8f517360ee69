// A second process for the registry tests. Commands:
//   write <key> <prefix> <count>   sets dwords <prefix>0 ... one write each
//   set <key> <name> <value>       sets one dword
//   churn <key>                    rewrites a subtree until killed (prints "go" first)
//   as-user <uid> <key>            drops to uid and prints what a read and a write of
//                                  the machine hive itself give
//   get <key> <name>               prints the status and the dword read
//   del <key> <name>               prints the status of deleting the value
//   names <key>                    prints the value names, then the subkey names
//   watch <key>                    prints "armed", then "fired" on a change below
//                                  the key or "quiet" after 60 s
//   open-file <path>               prints the errno of opening the file for reading
//   verify                         prints the consistency check of the machine hive
// Keys are in the machine hive as this process sees it (through its user's
// overlay unless it runs as root).
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/text.h"

using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using platform::RegStatus;

namespace {

std::u16string W(const char* s) {
    return platform::Utf8ToUtf16(s);
}

int Write(const char* path, const char* prefix, int count) {
    auto key = RegKey::Create(RegHive::LocalMachine, W(path), RegAccess::AllAccess);
    if (!key)
        return 10 + platform::ToWin32(key.status);
    for (int i = 0; i < count; ++i) {
        std::u16string name = W(prefix) + W(std::to_string(i).c_str());
        if (key.key.SetDword(name, std::uint32_t(i)) != RegStatus::Success)
            return 2;
    }
    return 0;
}

int Churn(const char* path) {
    auto key = RegKey::Create(RegHive::LocalMachine, W(path), RegAccess::AllAccess);
    if (!key)
        return 2;
    std::vector<std::uint8_t> blob(64 * 1024);
    bool told = false;
    for (std::uint32_t round = 0;; ++round) {
        for (auto& b : blob)
            b = std::uint8_t(round);
        // Each record: a subkey with a counter and a blob of the same round.
        auto rec = key.key.CreateSubKey(W(("rec" + std::to_string(round % 8)).c_str()),
                                        RegAccess::AllAccess);
        if (!rec)
            return 3;
        if (rec.key.SetBinary(u"blob", blob) != RegStatus::Success)
            return 4;
        if (rec.key.SetDword(u"round", round) != RegStatus::Success)
            return 5;
        if (round % 5 == 4 && key.key.DeleteTree(u"rec0") != RegStatus::Success)
            return 6;
        if (!told) {
            std::printf("go\n");
            std::fflush(stdout);
            told = true;
        }
    }
}

int AsUser(const char* uid, const char* path) {
    uid_t u = uid_t(std::strtoul(uid, nullptr, 10));
    if (setresgid(u, u, u) != 0 || setresuid(u, u, u) != 0)
        return 2;
    platform::RegSetMachineView(platform::RegMachineView::Direct);
    auto read = RegKey::Open(RegHive::LocalMachine, W(path), RegAccess::Read);
    std::uint32_t v = 0;
    RegStatus readStatus = read ? read.key.GetDword(u"v", v) : read.status;
    auto write = RegKey::Open(RegHive::LocalMachine, W(path), RegAccess::AllAccess);
    RegStatus writeStatus = write ? write.key.SetDword(u"v", 99) : write.status;
    RegStatus createStatus =
        RegKey::Create(RegHive::LocalMachine, W(path) + u"\\New", RegAccess::AllAccess).status;
    std::printf("%d %u %d %d\n", platform::ToWin32(readStatus), v, platform::ToWin32(writeStatus),
                platform::ToWin32(createStatus));
    return 0;
}

std::string Join(const std::vector<std::u16string>& names) {
    std::string out;
    for (const auto& n : names)
        out += (out.empty() ? "" : ",") + platform::Utf16ToUtf8(n);
    return out;
}

int Query(const std::string& cmd, const char* path, const char* name) {
    auto key = RegKey::Open(RegHive::LocalMachine, W(path), RegAccess::AllAccess);
    if (!key) {
        std::printf("%d\n", platform::ToWin32(key.status));
        return 0;
    }
    if (cmd == "get") {
        std::uint32_t v = 0;
        RegStatus s = key.key.GetDword(W(name), v);
        std::printf("%d %u\n", platform::ToWin32(s), v);
    } else if (cmd == "del") {
        std::printf("%d\n", platform::ToWin32(key.key.DeleteValue(W(name))));
    } else if (cmd == "names") {
        std::printf("%s|%s\n", Join(key.key.ValueNames()).c_str(),
                    Join(key.key.SubKeyNames()).c_str());
    } else if (cmd == "watch") {
        auto armed =
            key.key.NotifyChange(platform::RegSubtree::WithSubtree, platform::RegNotifyFilter::All);
        if (!armed)
            return 3;
        std::printf("armed\n");
        std::fflush(stdout);
        std::printf("%s\n", armed.notification.Wait(std::chrono::seconds(60)) ? "fired" : "quiet");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "write" && argc == 5)
        return Write(argv[2], argv[3], std::atoi(argv[4]));
    if (cmd == "set" && argc == 5) {
        auto key = RegKey::Create(RegHive::LocalMachine, W(argv[2]), RegAccess::AllAccess);
        if (!key)
            return 2;
        return key.key.SetDword(W(argv[3]), std::uint32_t(std::strtoul(argv[4], nullptr, 10))) ==
                       RegStatus::Success
                   ? 0
                   : 3;
    }
    if (cmd == "churn" && argc == 3)
        return Churn(argv[2]);
    if (cmd == "as-user" && argc == 4)
        return AsUser(argv[2], argv[3]);
    if ((cmd == "get" || cmd == "del") && argc == 4)
        return Query(cmd, argv[2], argv[3]);
    if ((cmd == "names" || cmd == "watch") && argc == 3)
        return Query(cmd, argv[2], "");
    if (cmd == "open-file" && argc == 3) {
        int fd = ::open(argv[2], O_RDONLY | O_CLOEXEC);
        std::printf("%d\n", fd >= 0 ? 0 : errno);
        return 0;
    }
    if (cmd == "verify") {
        std::printf("%d\n", platform::ToWin32(platform::RegVerifyHive(RegHive::LocalMachine)));
        return 0;
    }
    std::fprintf(stderr, "usage: %s write|set|churn|as-user ...\n", argv[0]);
    return 64;
}
