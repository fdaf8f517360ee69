/*
 * Feeds arbitrary bytes to the module list reader and ignores its verdict, since a refusal is a
 * normal outcome.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "module_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ptpenum::ModuleListConfig config;
    (void)ptpenum::ReadModuleListConfig(std::string_view(reinterpret_cast<const char*>(data), size),
                                        config);
    return 0;
}
