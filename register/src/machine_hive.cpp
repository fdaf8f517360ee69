#include "machine_hive.h"

// Installers run as root and must reach the machine hive itself, never a
// user's view of it.
platform::RegKeyResult JDLMachineOpen(std::u16string_view path, platform::RegAccess access) {
    return platform::RegKey::Open(platform::RegHive::LocalMachine, path, access);
}

platform::RegKeyResult JDLMachineCreate(std::u16string_view path, platform::RegAccess access) {
    return platform::RegKey::Create(platform::RegHive::LocalMachine, path, access);
}
