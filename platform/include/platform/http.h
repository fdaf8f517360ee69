// One HTTP(S) exchange at a time (libcurl). Certificates and host names are
// always checked; the proxy settings of the environment (http_proxy,
// https_proxy, no_proxy) are honoured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::http {

enum class HttpError {
    None,
    BadUrl,              // the URL cannot be parsed or has an unsupported scheme
    Timeout,             // connect, handshake, send or receive stalled longer than the time-out
    CannotConnect,       // refused, unreachable, name not resolved, connection reset
    CertificateName,     // the peer's certificate does not name the host
    CertificateInvalid,  // the peer's certificate is not trusted or not valid
    SendFailed,
    ReceiveFailed,
    TooLarge,   // the response body exceeds the request's limit
    NoSession,  // the library could not make a transfer at all
    NoRequest,  // the request could not be put together (its header lines)
    NoStatus,   // the peer answered without a status line
    Failed,     // any other failure of the library
};

const std::error_category& HttpCategory();
inline std::error_code make_error_code(HttpError e) {
    return {static_cast<int>(e), HttpCategory()};
}

struct HttpResponse;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers;  // complete "Name: value" lines
    std::string body;                  // sent when not empty (or when the method is POST/PUT)
    // Applied to the connection (with the TLS handshake) and to every pause in
    // sending or receiving; 0 or less means no limit.
    long timeoutMs = 30000;
    std::size_t maxBodyBytes = 64u << 20;
    // Trust anchors in PEM. Empty: the file named by ZORVEL_HTTP_CA_FILE when set,
    // else the system's store.
    std::string caFile;
    bool followRedirects = false;

    // Streaming and control; all optional, unset keeps the behaviour above.
    // Called once the final response's status and headers are in (never for a
    // 1xx or a redirect being followed); false ends the exchange before the
    // body, and Perform then reports the status with error None.
    std::function<bool(const HttpResponse&)> onResponse;
    // Takes the body piece by piece instead of `body` (maxBodyBytes does not
    // apply); false aborts the exchange (error Failed).
    std::function<bool(std::string_view)> onBody;
    // Asked at least once a second; false aborts the exchange (error Failed).
    std::function<bool()> keepGoing;
    // Limit of the whole exchange; 0 or less means none.
    long totalTimeoutMs = 0;
    // Size of the receive buffer (the largest body piece); 0 keeps the default.
    std::size_t receiveBufferBytes = 0;
};

struct HttpResponse {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // of the final response, in order
    std::string body;
    HttpError error = HttpError::None;
    std::string errorText;  // the library's own description, for logs

    // First header of that name (case-insensitive), or empty.
    std::string Header(std::string_view name) const;
};

// Runs the exchange synchronously. `error` is None when an HTTP status was received.
HttpResponse Perform(const HttpRequest& request);

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;
    int port = 0;      // the scheme's default when the URL names none
    std::string path;  // as written (escapes kept), without query and fragment; "/" at least
    std::string query;
};

// The parts of an absolute URL, or nullopt when it cannot be parsed.
std::optional<UrlParts> ParseUrl(const std::string& url);
// `reference` (absolute, or relative as a Location value may be) resolved
// against `base`; empty when either cannot be parsed.
std::string ResolveUrl(const std::string& base, const std::string& reference);

}  // namespace platform::http

template <>
struct std::is_error_code_enum<platform::http::HttpError> : std::true_type {};
