// The one place that says which machine hive the register uses.
#pragma once

#include <string_view>

#include "platform/registry.h"

platform::RegKeyResult JDLMachineOpen(std::u16string_view path, platform::RegAccess access);
platform::RegKeyResult JDLMachineCreate(std::u16string_view path, platform::RegAccess access);
