#include "url.h"

#include <arpa/inet.h>

#include <cstdlib>

#include "platform/text.h"

namespace ptpip {

std::optional<Endpoint> ParsePtpUrl(std::u16string_view url, std::size_t hostBytes) {
    constexpr std::u16string_view kPrefix = u"ptp://";
    if (url.substr(0, kPrefix.size()) != kPrefix)
        return std::nullopt;
    std::u16string_view rest = url.substr(kPrefix.size());
    std::size_t colon = rest.find(u':');
    if (colon == std::u16string_view::npos)
        return std::nullopt;

    std::string host = platform::Utf16ToSystem(rest.substr(0, colon));
    if (host.empty() || host.size() + 1 > hostBytes)
        return std::nullopt;
    in_addr_t address = inet_addr(host.c_str());
    if (address == INADDR_NONE)
        return std::nullopt;

    // Only ASCII matters to the number; anything else ends it, as it would the scan.
    std::string portText;
    for (char16_t c : rest.substr(colon + 1)) {
        if (c == 0 || c > 0x7F)
            break;
        portText.push_back(static_cast<char>(c));
    }
    unsigned long port = std::strtoul(portText.c_str(), nullptr, 0);
    auto port16 = static_cast<std::uint16_t>(port & 0xFFFF);
    if (port16 == 0)
        return std::nullopt;
    return Endpoint{address, port16};
}

std::u16string FormatPtpUrl(const Endpoint& e) {
    std::uint32_t a = ntohl(e.address);
    std::string text = "ptp://" + std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) +
                       "." + std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF) +
                       ":" + std::to_string(e.port) + "/";
    return platform::Utf8ToUtf16(text);
}

}  // namespace ptpip
