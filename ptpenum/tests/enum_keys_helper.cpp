// Reads and writes the pairing values the wizard, the PTP-IP library and the
// enumerator share, from a process of the user the test chooses. Commands:
//   write <state> <digits>   the handshake's STATE and the digits; exits 0 when stored
//   read                     prints "<state>|<digits>" ("-" for a value not found)
//   write-paired <id>        a PairedList entry; exits 0 when stored
//   paired                   prints the PairedList entries, comma separated
#include <cstdio>
#include <cstdlib>
#include <string>

#include "enum_keys.h"
#include "platform/registry.h"
#include "platform/text.h"

using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using platform::RegStatus;

namespace {

const std::u16string kEnumList = std::u16string(ptpenum::kEnumeratorKey) + u"\\EnumList";
const std::u16string kPaired = std::u16string(ptpenum::kParametersKey) + u"\\PairedList";

int Write(const char* state, const std::string& digits) {
    auto key = RegKey::Create(RegHive::LocalMachine, kEnumList, RegAccess::AllAccess);
    if (!key)
        return 1;
    if (key.key.SetDword(u"STATE", std::uint32_t(std::strtoul(state, nullptr, 10))) !=
        RegStatus::Success)
        return 1;
    return key.key.SetValueNarrow("Authenticate", platform::RegType::Sz, digits.c_str(),
                                  std::uint32_t(digits.size() + 1)) == RegStatus::Success
               ? 0
               : 1;
}

int Read() {
    std::string state = "-", digits = "-";
    if (auto key = RegKey::Open(RegHive::LocalMachine, kEnumList, RegAccess::Read)) {
        std::uint32_t value = 0;
        if (key.key.GetDword(u"STATE", value) == RegStatus::Success)
            state = std::to_string(value);
        std::u16string text;
        if (key.key.GetString(u"Authenticate", text) == RegStatus::Success)
            digits = platform::Utf16ToUtf8(text);
    }
    std::printf("%s|%s\n", state.c_str(), digits.c_str());
    return 0;
}

int WritePaired(const char* id) {
    auto key = RegKey::Create(RegHive::LocalMachine, kPaired + u"\\" + platform::Utf8ToUtf16(id),
                              RegAccess::AllAccess);
    return key && key.key.SetString(u"Name", u"camera") == RegStatus::Success ? 0 : 1;
}

int Paired() {
    std::string list;
    if (auto key = RegKey::Open(RegHive::LocalMachine, kPaired, RegAccess::Read))
        for (const auto& name : key.key.SubKeyNames())
            list += (list.empty() ? "" : ",") + platform::Utf16ToUtf8(name);
    std::printf("[%s]\n", list.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "write" && argc == 4)
        return Write(argv[2], argv[3]);
    if (cmd == "read" && argc == 2)
        return Read();
    if (cmd == "write-paired" && argc == 3)
        return WritePaired(argv[2]);
    if (cmd == "paired" && argc == 2)
        return Paired();
    std::fprintf(stderr, "usage: %s write|read|write-paired|paired ...\n", argv[0]);
    return 64;
}
