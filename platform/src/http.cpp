/*
 * Performs blocking HTTP requests with libcurl and takes URLs apart or joins them. Perform sets up
 * one curl handle per call and an Exchange on its stack, which curl hands back to the header, body
 * and progress callbacks while the transfer runs. The callbacks fill the response or stop the
 * transfer by their return value, and leave a flag in the Exchange saying why. Afterwards MapError
 * reads these flags before curl's own code, because curl sees only that a callback gave up. The
 * URL functions use curl's parser too, so they and the transfer agree on what an address means.
 */
#include "platform/http.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <strings.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform::http {
namespace {

using Clock = std::chrono::steady_clock;

// Must run before the first easy handle is made. call_once makes threads that arrive together wait
// until the set-up is finished.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one transfer. It points to the request and response without owning them, and is valid
// only while Perform runs. Perform fills the first six fields by position, so their order must not
// change alone.
struct Exchange {
    HttpResponse* response;
    std::size_t maxBody;
    bool tooLarge = false;
    long idleMs;
    const HttpRequest* request = nullptr;
    CURL* curl = nullptr;
    // Set when onResponse declined the body. The transfer is then cut short on purpose, which
    // counts as success.
    bool endedAfterHeaders = false;
    Clock::time_point lastProgress = Clock::now();
    // Starting at -1 makes the first progress call count as movement, as curl's counters begin at
    // 0.
    curl_off_t lastDown = -1;
    curl_off_t lastUp = -1;
    bool stalled = false;
};

// Any return value other than n makes curl abort. With onBody set, the data goes to the caller
// piece by piece and maxBody doesn't apply.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    const std::size_t n = size * count;
    if (x->request->onBody)
        return x->request->onBody(std::string_view(data, n)) ? n : 0;
    // Checked before appending, so the stored body stays within the limit. With a limit of 100 and
    // 90 bytes held, a piece of 20 ends the transfer and none of it is kept.
    if (x->response->body.size() + n > x->maxBody) {
        x->tooLarge = true;
        return 0;
    }
    x->response->body.append(data, n);
    return n;
}

std::string Trim(std::string s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// The blank line after a response's headers: hands the final one to onResponse.
bool EndOfHeaders(Exchange* x) {
    // An interim answer such as 100 has a status below 200 and is followed by the real one, so it
    // isn't reported.
    long status = 0;
    curl_easy_getinfo(x->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200)
        return true;
    // Such a redirect is one curl goes on to follow, so the caller sees only the answer at its
    // end. A 3xx without Location, such as 304, is final and is reported.
    const bool followed = x->request->followRedirects && status >= 300 && status < 400 &&
                          !x->response->Header("Location").empty();
    if (followed)
        return true;
    // Set here because onResponse may want the status, while Perform fills it in only after the
    // transfer.
    x->response->status = status;
    if (x->request->onResponse(*x->response))
        return true;
    x->endedAfterHeaders = true;
    return false;
}

// curl calls this once for each complete header line, with its line ending. Returning 0 stops the
// transfer.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    const std::size_t n = size * count;
    std::string line(data, n);
    if (x->request->onResponse && (line == "\r\n" || line == "\n"))
        return EndOfHeaders(x) ? n : 0;
    // A status line starts a new response (redirects, 100 Continue): keep the last one's headers.
    if (line.rfind("HTTP/", 0) == 0) {
        x->response->headers.clear();
        return n;
    }
    const auto colon = line.find(':');
    if (colon != std::string::npos)
        x->response->headers.emplace_back(Trim(line.substr(0, colon)),
                                          Trim(line.substr(colon + 1)));
    return n;
}

// Idle time-out over sending and receiving; the connect phase has its own limit.
int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* x = static_cast<Exchange*>(user);
    // Asked on each progress call, which is how a caller cancels a running request. A non-zero
    // return makes curl abort, and MapError reports that as Failed.
    if (x->request->keepGoing && !x->request->keepGoing())
        return 1;
    const auto now = Clock::now();
    // A change in either direction restarts the idle clock, so a slow but moving transfer isn't
    // cut off by it.
    if (down != x->lastDown || up != x->lastUp) {
        x->lastDown = down;
        x->lastUp = up;
        x->lastProgress = now;
        return 0;
    }
    // With a limit of 5000, the transfer ends once more than five seconds pass without a byte sent
    // or received. Zero switches the check off.
    if (x->idleMs > 0 && now - x->lastProgress > std::chrono::milliseconds(x->idleMs)) {
        x->stalled = true;
        return 1;
    }
    return 0;
}

// Our own flags come first: curl reports an oversized body as a write error and a stall as an
// abort, which would both end as Failed.
HttpError MapError(CURLcode code, CURL* curl, const Exchange& x) {
    if (x.endedAfterHeaders)
        return HttpError::None;
    if (x.tooLarge)
        return HttpError::TooLarge;
    if (x.stalled)
        return HttpError::Timeout;
    switch (code) {
        case CURLE_OK:
            return HttpError::None;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return HttpError::BadUrl;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpError::Timeout;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
            return code == CURLE_RECV_ERROR ? HttpError::ReceiveFailed : HttpError::CannotConnect;
        case CURLE_SEND_ERROR:
            return HttpError::SendFailed;
        case CURLE_PEER_FAILED_VERIFICATION: {
            // curl checks the host name itself once OpenSSL accepted the chain,
            // and then reports the chain result as "unspecified".
            long verify = X509_V_OK;
            curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify);
            // These results mean the chain itself was accepted, so only the name was wrong. Other
            // values, such as an expired certificate, make the certificate invalid.
            const bool nameOnly = verify == X509_V_OK || verify == X509_V_ERR_UNSPECIFIED ||
                                  verify == X509_V_ERR_HOSTNAME_MISMATCH ||
                                  verify == X509_V_ERR_IP_ADDRESS_MISMATCH;
            return nameOnly ? HttpError::CertificateName : HttpError::CertificateInvalid;
        }
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CONNECT_ERROR:
            return HttpError::CertificateInvalid;
        default:
            return HttpError::Failed;
    }
}

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

// Header names ignore case. The sizes are compared first, since strncasecmp looks at only that
// many characters and would accept a longer key. The first match wins, and a missing header looks
// like an empty one.
std::string HttpResponse::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0)
            return value;
    return {};
}

// Blocks until the transfer ends, and calls the request's callbacks on this thread. Failures are
// reported in response.error, with the text in errorText where curl was run.
HttpResponse Perform(const HttpRequest& request) {
    GlobalInit();
    HttpResponse response;
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        response.error = HttpError::NoSession;
        return response;
    }
    CURL* c = curl.get();
    Exchange x{&response, request.maxBodyBytes, false, request.timeoutMs, &request, c};
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    // The first address may be http or https, but a redirect may lead only to https, so a request
    // cannot be moved to an unencrypted connection on the way.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // Keeps curl from using signals for its time-outs, which would disturb a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // An answer without a status line is taken, and reported as such below.
    curl_easy_setopt(c, CURLOPT_HTTP09_ALLOWED, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    std::string caFile = request.caFile;
    // The request's own file goes before the environment variable. If neither is given, curl's
    // default certificates apply.
    if (caFile.empty())
        if (const char* env = std::getenv("ZORVEL_HTTP_CA_FILE"); env && *env)
            caFile = env;
    if (!caFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // The same value limits the connect phase here and the idle time in OnProgress. totalTimeoutMs
    // below limits the transfer as a whole.
    if (request.timeoutMs > 0)
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request.timeoutMs);
    if (request.totalTimeoutMs > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
    if (request.receiveBufferBytes > 0)
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(request.receiveBufferBytes));
    // A proxy's answer to CONNECT also ends in a blank line, and OnHeader would otherwise take it
    // for the server's response.
    if (request.onResponse)
        curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // curl calls the progress function only when this is 0; without it neither keepGoing nor the
    // idle limit would work.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &x);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &x);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &x);

    // POST and PUT count even with an empty body, so they are sent with a length of zero.
    const bool sendsBody =
        !request.body.empty() || request.method == "POST" || request.method == "PUT";
    if (request.method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (sendsBody) {
        // curl keeps this pointer without copying, so the request has to stay unchanged until the
        // transfer ends. The explicit size lets the body contain zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        // Setting the post fields makes the request a POST, so another method has to replace the
        // word.
        if (request.method != "POST")
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    std::unique_ptr<curl_slist, SlistFree> headers;
    for (const auto& line : request.headers) {
        // On failure this returns null and leaves the old list intact, which headers still owns
        // and frees.
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (!next) {
            response.error = HttpError::NoRequest;
            return response;
        }
        // Appending usually returns the same head. Without the release, reset would free the very
        // list it is given.
        headers.release();
        headers.reset(next);
    }
    if (headers)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(c);
    response.error = MapError(code, c, x);
    if (response.error == HttpError::None) {
        // After a stop at the headers, EndOfHeaders has stored the status already.
        if (!x.endedAfterHeaders) {
            curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
            // Without a status line curl reports 0. The body is dropped, as it can't be taken for
            // an HTTP answer.
            if (response.status == 0) {
                response.error = HttpError::NoStatus;
                response.errorText = "no status line in the answer";
                response.body.clear();
            }
        }
    } else {
        response.errorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
        // A failed transfer hands out no partial body or headers that could pass for a complete
        // answer.
        response.body.clear();
        response.headers.clear();
    }
    return response;
}

namespace {
struct UrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
// The text belongs to curl, so it is copied and then freed with curl_free. A missing part and an
// error both give an empty string.
std::string UrlPart(CURLU* u, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(u, part, &text, flags) != CURLUE_OK || !text)
        return {};
    std::string out(text);
    curl_free(text);
    return out;
}
}  // namespace

// Gives nothing for an address that curl can't parse or that lacks a scheme or host.
std::optional<UrlParts> ParseUrl(const std::string& url) {
    std::unique_ptr<CURLU, UrlFree> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    UrlParts parts;
    parts.scheme = UrlPart(u.get(), CURLUPART_SCHEME);
    parts.host = UrlPart(u.get(), CURLUPART_HOST);
    const std::string port = UrlPart(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    parts.port = port.empty() ? 0 : std::atoi(port.c_str());
    parts.path = UrlPart(u.get(), CURLUPART_PATH);
    parts.query = UrlPart(u.get(), CURLUPART_QUERY);
    if (parts.scheme.empty() || parts.host.empty())
        return std::nullopt;
    if (parts.path.empty())
        parts.path = "/";
    return parts;
}

std::string ResolveUrl(const std::string& base, const std::string& reference) {
    std::unique_ptr<CURLU, UrlFree> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(u.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK)
        return {};
    return UrlPart(u.get(), CURLUPART_URL);
}

}  // namespace platform::http
