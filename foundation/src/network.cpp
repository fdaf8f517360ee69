#include <cctype>
#include <cstring>
#include <string>

#include "foundation/foundation.h"
#include "foundation/services.h"
#include "library_state.h"
#include "platform/http.h"

namespace foundation {
namespace {

constexpr std::size_t kMaxResponseBytes = 16u << 20;

// %XX escapes decoded, as the component splitter of the original did.
std::string Decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct CrackedUrl {
    std::string host;
    std::uint16_t port = 0;
    std::string path;  // with the query
};

bool CrackUrl(std::string_view url, CrackedUrl& out) {
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return false;
    std::string scheme(url.substr(0, schemeEnd));
    for (auto& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::uint16_t port;
    if (scheme == "https") {
        port = 443;
    } else if (scheme == "http") {
        port = 80;
    } else {
        return false;
    }
    std::string_view rest = url.substr(schemeEnd + 3);
    const auto pathStart = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, pathStart);
    out.path = pathStart == std::string_view::npos ? "/" : std::string(rest.substr(pathStart));
    if (!out.path.empty() && out.path[0] == '?')
        out.path.insert(0, "/");
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);  // no user name or password is sent
    std::string_view host = authority;
    if (!authority.empty() && authority[0] == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        host = authority.substr(0, close + 1);
        authority = authority.substr(close + 1);
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        authority = authority.substr(colon);
    } else {
        authority = {};
    }
    if (!authority.empty()) {
        if (authority[0] != ':' || authority.size() < 2 || authority.size() > 6)
            return false;
        unsigned long p = 0;
        for (const char c : authority.substr(1)) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
            p = p * 10 + static_cast<unsigned long>(c - '0');
        }
        if (p == 0 || p > 65535)
            return false;
        port = static_cast<std::uint16_t>(p);
    }
    out.host = Decode(host);
    if (out.host.empty())
        return false;
    for (const char c : out.host)
        if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '@')
            return false;
    out.port = port;
    return true;
}

std::vector<std::string> HeaderLines(const std::string& block) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < block.size()) {
        auto end = block.find("\r\n", start);
        if (end == std::string::npos)
            end = block.size();
        if (end > start)
            lines.push_back(block.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace

void CNetwork::GetConnectedState(int* result) {
    if (!result)
        return;
    *result = EnvironmentHasConnection() ? kConnected : kNotConnected;
}

void CNetwork::SendRequest(int* result, const char* url, const char* body, std::int32_t timeoutMs) {
    if (!result)
        return;
    *result = kOk;
    // No response outlives a failed request, whatever failed.
    FreeResponse();
    if (!url)
        return void(*result = kBadArgument);
    if (!body)
        return void(*result = kNoOutput);
    if (timeoutMs <= 0)
        return void(*result = kNoCount);
    CrackedUrl cracked;
    if (!CrackUrl(url, cracked))
        return void(*result = 321);
    port_ = cracked.port;
    host_ = cracked.host;
    path_ = cracked.path;
    timeoutMs_ = timeoutMs;
    const std::string method = DecodedBlock(result, kBlockMethod);
    if (*result != kOk)
        return;
    const std::string headers = DecodedBlock(result, kBlockHeaders);
    if (*result != kOk)
        return;

    platform::http::HttpRequest request;
    request.method = method;
    // Always over TLS, to the URL's port, whatever its scheme says.
    request.url = "https://" + host_ + ":" + std::to_string(port_) + path_;
    request.headers = HeaderLines(headers);
    request.headers.push_back("Pragma: no-cache");
    request.body = body;
    request.timeoutMs = timeoutMs;
    request.maxBodyBytes = kMaxResponseBytes;
    request.caFile = trustFile_;
    const auto response = platform::http::Perform(request);
    using platform::http::HttpError;
    switch (response.error) {
        case HttpError::None:
            break;
        case HttpError::BadUrl:
            return void(*result = 321);
        case HttpError::Timeout:
            return void(*result = kTimeout);
        case HttpError::CannotConnect:
            return void(*result = kCannotConnect);
        case HttpError::CertificateName:
            return void(*result = kCertificateName);
        case HttpError::ReceiveFailed:
        case HttpError::TooLarge:
            return void(*result = 327);
        case HttpError::NoSession:
            return void(*result = 322);
        case HttpError::NoRequest:
            return void(*result = 324);
        case HttpError::NoStatus:
            return void(*result = 326);
        default:
            return void(*result = 325);
    }
    const long status = response.status;
    if (status == 408 || status == 504)
        return void(*result = kTimeout);
    if (status >= 500 && status <= 503)
        return void(*result = kServerError);
    if (status != 200)
        return void(*result = kCannotConnect);
    try {
        response_ = std::make_unique<char[]>(response.body.size() + 1);
    } catch (const std::bad_alloc&) {
        return void(*result = kOutOfMemory);
    }
    std::memcpy(response_.get(), response.body.data(), response.body.size());
    response_[response.body.size()] = '\0';
    responseLength_ = static_cast<std::int32_t>(response.body.size());
}

const char* CNetwork::GetResponse(std::int32_t* length) {
    if (length)
        *length = response_ ? responseLength_ : 0;
    return response_.get();
}

void CNetwork::FreeResponse() {
    response_.reset();
    responseLength_ = 0;
}

}  // namespace foundation
