// One HTTP(S) exchange at a time (libcurl). Certificates and host names are
// always checked; the proxy settings of the environment (http_proxy,
// https_proxy, no_proxy) are honoured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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

}  // namespace platform::http
