#include "mdns_query.h"

#include <string_view>

namespace ptpip {

std::vector<std::uint8_t> BuildPtpBrowseQuery() {
    // Id 0, flags 0, one question, no answers or other records.
    std::vector<std::uint8_t> m = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    for (std::string_view label : {"_ptp", "_tcp", "local"}) {
        m.push_back(static_cast<std::uint8_t>(label.size()));
        m.insert(m.end(), label.begin(), label.end());
    }
    m.push_back(0);
    m.insert(m.end(), {0, 12, 0, 1});  // type PTR, class IN
    return m;
}

}  // namespace ptpip
