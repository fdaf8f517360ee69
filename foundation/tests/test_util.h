// Small helpers shared by the foundation tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lwtest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Hex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(
            static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

inline Bytes Text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

}  // namespace lwtest
