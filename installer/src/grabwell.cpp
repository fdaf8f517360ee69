/*
 * Downloads one file in two steps, a probe and a transfer. Connect follows redirects without
 * taking a body and stores the final address, the length and the file name; Start relies on these
 * and hands the work to a thread running Run and Transfer. Transfer writes to a temporary file,
 * gathers received bytes into chunks, and renames the file once the announced length is complete.
 * The worker reports through window messages that carry the address of the instance's own info_
 * block, so the instance must outlive them. Cancelling sets a flag the worker polls, while
 * releasing also requests a stop and joins the thread.
 */
#include "installer/grabwell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <new>
#include <stop_token>
#include <thread>

#include "grabwell_parse.h"
#include "platform/http.h"
#include "platform/net.h"
#include "platform/text.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::http::HttpError;
using platform::http::HttpRequest;
using platform::http::HttpResponse;

// Internal only: it lets Run tell a cancel from a plain -1 failure when it sets the state. The
// completion message carries -1 for both.
constexpr int kResultCancelled = -3;
// Used until Grabwell_SetDownloadDataSize gives another size.
constexpr std::size_t kDefaultReadSize = 4096;
// Chunks stay small enough for the caches and for progress well within every
// MiB, whatever read size was asked for.
constexpr std::size_t kMaxPiece = 64u << 10;
// Every chunk is counted, but each progress message is a round trip to the
// window's thread: one per 64 KiB or 50 ms (and the last chunk's) keeps the
// bar current without the window's thread setting the pace.
constexpr std::int64_t kMessageBytes = 64 << 10;
constexpr auto kMessageInterval = std::chrono::milliseconds(50);
// Bounds every wait for the server when the caller set no time-out.
constexpr long kDefaultIdleMs = 60000;
// Added to the caller's time-out for each probe request: 30 seconds gives 35000 ms, and no
// time-out gives 5000 ms.
constexpr long kProbeGraceMs = 5000;
// The eleventh redirect answer ends the probe, so at most ten redirects are followed.
constexpr int kMaxRedirectAnswers = 11;
constexpr char16_t kModuleName[] = u"Grabwell";

// Turns the HTTP client's error into the numbers the callers compare. Failures while sending and
// while receiving both become the aborted connection, and a value without its own case becomes the
// internal error.
int InternetError(HttpError e) {
    switch (e) {
        case HttpError::None:
            return 0;
        case HttpError::Timeout:
            return kGrabwellErrorTimeout;
        case HttpError::BadUrl:
            return kGrabwellErrorInvalidUrl;
        case HttpError::CannotConnect:
            return kGrabwellErrorCannotConnect;
        case HttpError::CertificateName:
            return kGrabwellErrorCertificateName;
        case HttpError::CertificateInvalid:
            return kGrabwellErrorInvalidCertificate;
        case HttpError::SendFailed:
        case HttpError::ReceiveFailed:
            return kGrabwellErrorConnectionAborted;
        default:
            return kGrabwellErrorInternal;
    }
}

bool IsHttpScheme(const std::string& scheme) {
    return scheme == "http" || scheme == "https";
}

// Closes the descriptor on every way out of Transfer. Transfer puts -1 back before it closes the
// file itself, so the descriptor is not closed twice.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            close(fd);
    }
};

// A regular file (never followed through a link) and its size, or -1.
std::int64_t RegularFileSize(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. An interrupted
// call is repeated; on false, part of the data may already be in the file.
bool WriteAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

// One download job, reusable for further probes and downloads once the worker has finished. The
// caller's thread runs Connect, Start and Cancel; the worker runs Run and Transfer and updates
// info_ meanwhile. Connect and Start refuse to work while running_ is set, because the worker
// reads the fields they change.
class Grabwell {
public:
    Grabwell() = default;
    virtual ~Grabwell() { JoinWorker(true); }
    Grabwell(const Grabwell&) = delete;
    Grabwell& operator=(const Grabwell&) = delete;

    bool SetParameters(const GrabwellInfo& p);
    int Connect(GrabwellInfo* out);
    int Start();
    int Cancel();
    void SetReadSize(std::size_t n) { readSize_ = n; }

private:
    std::string Agent() const { return grabwell::EscapeAgent(info_.agent); }
    std::string Folder() const { return platform::Utf16ToUtf8(info_.folder); }
    // Transfer writes here and renames to FinalPath at the end, so the final name does not show a
    // half-finished download. Both paths lie in the same folder, which lets a plain rename do the
    // move.
    std::string TempPath() const { return Folder() + "/_tmp" + fileName_; }
    std::string FinalPath() const { return Folder() + "/" + fileName_; }
    // The transfer's time-out in milliseconds: 30 seconds gives 30000, while 0 or a negative value
    // gives the default of 60000.
    long IdleMs() const { return info_.timeout > 0 ? info_.timeout * 1000L : kDefaultIdleMs; }
    void CopyInfo(GrabwellInfo& out) const;
    void Send(std::uint32_t message, platform::LParam lParam, std::stop_token stop);
    void JoinWorker(bool stop);
    void Run(std::stop_token stop);
    int Transfer(std::stop_token stop);
    void UpdateProgress(std::int64_t n);

    std::mutex semaphore_;  // a cancel against the per-chunk check and progress
    // Its address travels in every message, so window handlers read this very block and not a
    // copy.
    GrabwellInfo info_;
    Clock::time_point start_;
    // The address where the probe ended after redirects. Transfer requests this one, not
    // info_.url.
    std::string currentUrl_;
    std::size_t readSize_ = kDefaultReadSize;
    std::string fileName_;  // UTF-8, checked
    // Tells a missing Content-Length from a real length of 0, since info_.total is 0 in both
    // cases.
    bool lengthKnown_ = false;
    // Set by Start before the thread exists and cleared by Run before the completion message goes
    // out.
    std::atomic<bool> running_{false};
    // Polled between chunks and through keepGoing. Start clears it, so an old cancel does not end
    // a new download.
    std::atomic<bool> cancelRequested_{false};
    std::jthread worker_;
};

// All checks come before the first assignment, so a refused block leaves the instance unchanged.
// The folder is tested with stat, which follows links, so a link to a folder is accepted. A
// time-out not above 0 is not stored, and the default of -1 stays.
bool Grabwell::SetParameters(const GrabwellInfo& p) {
    if (p.window == platform::TargetHandle::None || p.url.empty() || p.folder.empty())
        return false;
    struct stat st {};
    if (stat(platform::Utf16ToUtf8(p.folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (p.progressMessage <= 1024 || p.completionMessage <= 1024)
        return false;
    info_.window = p.window;
    info_.url = p.url;
    info_.folder = p.folder;
    info_.progressMessage = p.progressMessage;
    info_.completionMessage = p.completionMessage;
    if (p.timeout > 0)
        info_.timeout = p.timeout;
    info_.agent = p.agent.empty() ? std::u16string(kModuleName) : p.agent;
    info_.resume = p.resume;
    return true;
}

// Copies the settings and what the probe found. The progress counters, the state and modifiedDate
// are left out, so the caller's If-Modified-Since text survives for another probe.
void Grabwell::CopyInfo(GrabwellInfo& out) const {
    out.window = info_.window;
    out.url = info_.url;
    out.finalUrl = info_.finalUrl;
    out.folder = info_.folder;
    out.agent = info_.agent;
    out.timeout = info_.timeout;
    out.fileName = info_.fileName;
    out.total = info_.total;
    out.resume = info_.resume;
    out.progressMessage = info_.progressMessage;
    out.completionMessage = info_.completionMessage;
    out.status = info_.status;
}

// Probes the server, following redirects by hand so that each target can be checked. `out` is
// input as well as output: its modifiedDate is read before the loop. Once the loop is entered,
// `out` is filled on failure too; the early -1 returns before it leave it untouched.
int Grabwell::Connect(GrabwellInfo* out) {
    if (!out || info_.window == platform::TargetHandle::None || info_.url.empty() ||
        info_.folder.empty())
        return -1;
    // The worker uses currentUrl_, fileName_ and info_, which a new probe would change under it.
    if (running_)
        return -1;
    currentUrl_ = platform::Utf16ToUtf8(info_.url);
    const auto first = platform::http::ParseUrl(currentUrl_);
    if (!first || !IsHttpScheme(first->scheme))
        return -1;
    const std::string modified = platform::Utf16ToUtf8(out->modifiedDate);
    // The probe never reads a body, and each request is bounded as a whole, so
    // nothing is left running when it gives up.
    const long limitMs = (info_.timeout > 0 ? info_.timeout * 1000L : 0) + kProbeGraceMs;
    int result = -1;
    // The name of an earlier probe must not survive a failed one, because Start takes a non-empty
    // name as the sign that there is something to download.
    info_.fileName.clear();
    fileName_.clear();
    for (int answers = 0;;) {
        HttpRequest request;
        request.url = currentUrl_;
        request.headers.push_back("User-Agent: " + Agent());
        if (!modified.empty())
            request.headers.push_back("If-Modified-Since: " + modified);
        request.timeoutMs = limitMs;
        request.totalTimeoutMs = limitMs;
        request.onResponse = [](const HttpResponse&) { return false; };
        const HttpResponse response = platform::http::Perform(request);
        info_.finalUrl = platform::Utf8ToUtf16(currentUrl_);
        // A time-out has its own result, -2, and leaves at once. Status 0 makes a later Start
        // refuse.
        if (response.error == HttpError::Timeout) {
            info_.status = 0;
            CopyInfo(*out);
            return -2;
        }
        if (response.error != HttpError::None) {
            result = InternetError(response.error);
            break;
        }
        const long status = response.status;
        info_.status = static_cast<std::int32_t>(status);
        if (status >= 200 && status <= 299) {
            const std::string length = response.Header("Content-Length");
            lengthKnown_ = !length.empty();
            const auto total = lengthKnown_ ? grabwell::ParseContentLength(length)
                                            : std::optional<std::int64_t>(0);
            // A Content-Length that is present but malformed or too large fails the probe with -1,
            // while a missing one counts as 0.
            if (!total)
                break;
            info_.total = *total;
            // The name comes from the address after redirects. Without a usable name the result
            // stays -1, although the status is in the 200 range.
            if (const auto name = grabwell::FileNameOfUrl(currentUrl_)) {
                fileName_ = *name;
                info_.fileName = platform::Utf8ToUtf16(*name);
                result = 0;
            }
            break;
        }
        // The file has not changed since modifiedDate. The probe succeeds but leaves the file name
        // empty, and Start refuses this status.
        if (status == 304) {
            result = 0;
            break;
        }
        if (status != 301 && status != 302 && status != 303 && status != 307)
            break;
        if (++answers >= kMaxRedirectAnswers)
            break;
        // Location may be relative, so it is resolved against the address that sent it.
        const std::string next =
            platform::http::ResolveUrl(currentUrl_, response.Header("Location"));
        const auto parts = platform::http::ParseUrl(next);
        if (next.empty() || !parts || !IsHttpScheme(parts->scheme))
            break;
        // A redirect may go from http to https but not back, since that would silently drop the
        // encryption.
        if (platform::http::ParseUrl(currentUrl_)->scheme == "https" && parts->scheme == "http") {
            result = kGrabwellErrorHttpsToHttp;
            break;
        }
        currentUrl_ = next;
    }
    CopyInfo(*out);
    return result;
}

// Sends info_ by address, with the result or 0 in lParam. Transfer calls this while it holds
// semaphore_, so a handler must not need that lock; Cancel works there because it only sets an
// atomic flag.
void Grabwell::Send(std::uint32_t message, platform::LParam lParam, std::stop_token stop) {
    // A window that is gone misses the message; the download goes on.
    (void)platform::SendMessage(info_.window, message, reinterpret_cast<platform::WParam>(&info_),
                                lParam, std::move(stop));
}

// Waits for the worker to end. With `stop` set the download is broken off first; without it the
// worker is left to finish. Nothing happens when no thread was started or it was joined before.
void Grabwell::JoinWorker(bool stop) {
    if (!worker_.joinable())
        return;
    if (stop) {
        // Both signals are needed: the flag ends the transfer as cancelled, and the stop request
        // also reaches Send and keeps Run from sending a completion message.
        cancelRequested_ = true;
        worker_.request_stop();
    }
    // Called from the handler of one of the worker's own messages: let the
    // worker go on, or it would wait for us while we wait for it.
    if (platform::MessageSender() == worker_.get_id())
        platform::ReplyMessage();
    worker_.join();
}

// Starts the worker, or answers at once when there is nothing to transfer. In the early cases
// below, the completion message is sent from the caller's own thread before Start returns, so a
// handler can run inside this call.
int Grabwell::Start() {
    if (info_.window == platform::TargetHandle::None || info_.url.empty() || info_.folder.empty())
        return -1;
    if (running_)
        return -1;
    // The status is 0 before the first probe, so a Start without Connect ends here too.
    if (info_.status < 200 || info_.status > 299) {
        info_.state = kGrabwellIdle;
        Send(info_.completionMessage, -1, {});
        return -1;
    }
    if (fileName_.empty()) {
        Send(info_.completionMessage, -1, {});
        return -1;
    }
    // A file of the announced length under the final name counts as already downloaded, and only
    // its size is compared. A missing file gives -1, which no length equals.
    if (lengthKnown_ && RegularFileSize(FinalPath()) == info_.total) {
        info_.state = kGrabwellIdle;
        Send(info_.completionMessage, 0, {});
        return 0;
    }
    // running_ is cleared before the completion message is sent, so the old thread may still be
    // busy with that message. Assigning worker_ needs it joined first. When Start is called from
    // that very handler, JoinWorker replies to the message so the thread can end.
    JoinWorker(false);  // a finished earlier download
    start_ = Clock::now();
    cancelRequested_ = false;
    // Set before the thread exists. Set afterwards, it could overwrite the false of a worker that
    // had already finished, and the instance would refuse every later Start.
    running_ = true;
    info_.state = kGrabwellRunning;
    try {
        worker_ = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
    } catch (const std::system_error&) {
        // No thread, no download: the state goes back to idle and the caller learns it from -1
        // alone, without a completion message.
        running_ = false;
        info_.state = kGrabwellIdle;
        return -1;
    }
    return 0;
}

// Only asks for the cancel and returns at once. The worker notices at its next check, and the
// completion message with -1 tells when it has ended.
int Grabwell::Cancel() {
    if (!running_)
        return -1;
    cancelRequested_ = true;
    return 0;
}

// Adds a chunk of n bytes and renews the estimates; Transfer calls it with semaphore_ held. Time
// counts in whole seconds. With 3000000 of 12000000 bytes after 2 seconds, the rate is 1500000,
// the total time 8 and the remaining time 6.
void Grabwell::UpdateProgress(std::int64_t n) {
    info_.received += n;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start_).count();
    // Within the first second there is no whole second to divide by, so only the byte count
    // changes.
    if (elapsed == 0)
        return;
    info_.rate = info_.received / elapsed;
    // Too few bytes for a whole byte per second: the estimates stay as they were.
    if (info_.rate == 0)
        return;
    info_.totalTime = info_.total / info_.rate;
    info_.remainingTime = std::max<std::int64_t>(0, info_.totalTime - elapsed);
}

// The worker's body: transfer, set the final state, clear running_, then report. The order matters
// to a completion handler, which sees the final state and may call Connect or Start again.
void Grabwell::Run(std::stop_token stop) {
    const int result = Transfer(stop);
    {
        std::lock_guard lock(semaphore_);
        info_.state = result == kResultCancelled ? kGrabwellCancelled : kGrabwellIdle;
    }
    running_ = false;
    // Released meanwhile: nobody waits for the completion any more.
    if (!stop.stop_requested())
        Send(info_.completionMessage, result == kResultCancelled ? -1 : result, stop);
}

// Fetches the file into the temporary path and renames it when complete. The callbacks share
// `result`: the first failure is stored there and returning false ends the request, so the checks
// after Perform act only while it is still 0. Returns 0, -1, kResultCancelled, an errno value or
// an internet error code.
int Grabwell::Transfer(std::stop_token stop) {
    const std::string tempPath = TempPath();
    std::int64_t offset = 0;
    if (info_.resume) {
        const std::int64_t size = RegularFileSize(tempPath);
        // Only a shorter partial file is continued. With 1000 bytes announced, 400 on disk resume
        // at offset 400, while an empty file or one of 1000 bytes or more starts again from 0.
        if (size > 0 && size < info_.total)
            offset = size;
    }
    info_.received = offset;

    HttpRequest request;
    request.url = currentUrl_;
    request.headers.push_back("User-Agent: " + Agent());
    // Asks for everything from the offset on: after 400 bytes the header reads "Range:
    // bytes=400-".
    if (offset > 0)
        request.headers.push_back("Range: bytes=" + std::to_string(offset) + "-");
    request.timeoutMs = IdleMs();
    request.receiveBufferBytes = std::clamp<std::size_t>(readSize_, 16u << 10, kMaxPiece);

    int result = 0;
    Fd file;
    // Never 0, because Grabwell_SetDownloadDataSize refuses sizes not above 0. With a piece of 0
    // the loop in onBody would never advance.
    const std::size_t piece = std::min(readSize_, kMaxPiece);
    request.keepGoing = [&] { return !stop.stop_requested() && !cancelRequested_; };
    // Judges the answer before any byte is written and opens the temporary file to match it.
    // Returning false here leaves an existing partial file as it was.
    request.onResponse = [&](const HttpResponse& r) {
        if (r.status < 200 || r.status > 299) {
            result = -1;
            return false;
        }
        const std::string length = r.Header("Content-Length");
        if (offset > 0 && r.status == 206) {
            const auto range = grabwell::ParseContentRange(r.Header("Content-Range"));
            // The server must continue exactly where the partial file ends and, if it names the
            // full size, must mean a file of the probed length. Otherwise the new bytes would be
            // joined to the wrong place or the wrong file.
            if (!range || range->first != offset ||
                (range->complete != -1 && range->complete != info_.total)) {
                result = -1;
                return false;
            }
        } else {
            // A full answer to a range request, or no range asked for: the body starts at byte 0,
            // so the offset drops to 0 and the file is truncated below.
            offset = 0;
            info_.received = 0;
        }
        // Another length than the probe's: the file changed on the server.
        if (lengthKnown_ && !length.empty() &&
            grabwell::ParseContentLength(length) != info_.total - offset) {
            result = -1;
            return false;
        }
        // A resume appends and needs the file to exist, while a fresh start creates or empties it.
        // O_NOFOLLOW makes the open fail when the temporary name is a symbolic link.
        const int flags =
            O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (offset > 0 ? O_APPEND : O_CREAT | O_TRUNC);
        file.fd = open(tempPath.c_str(), flags, 0644);
        if (file.fd < 0) {
            result = errno;
            return false;
        }
        return true;
    };
    // One chunk: on disk, then the cancel check and the progress (message when due).
    auto lastChunk = Clock::now();
    // Set one interval back so that the first chunk's message is due at once.
    auto lastMessage = lastChunk - kMessageInterval;
    std::int64_t reported = -1;
    auto chunk = [&](std::string_view data) {
        const auto n = static_cast<std::int64_t>(data.size());
        // Checked before writing, so bytes beyond the announced length do not reach the file.
        if (info_.received + n > info_.total) {
            result = -1;  // more than announced
            return false;
        }
        if (!WriteAll(file.fd, data.data(), data.size())) {
            result = errno ? errno : EIO;
            return false;
        }
        lastChunk = Clock::now();
        // Held through the cancel check, the counters and the message, so the state and the
        // counters change as one step.
        std::lock_guard lock(semaphore_);
        // The chunk is already on disk but not yet counted in `received`. A later resume loses
        // nothing, because it takes its offset from the size of the file.
        if (cancelRequested_) {
            info_.state = kGrabwellCancelled;
            result = kResultCancelled;
            return false;
        }
        UpdateProgress(n);
        if (info_.received == info_.total || info_.received - reported >= kMessageBytes ||
            lastChunk - lastMessage >= kMessageInterval) {
            reported = info_.received;
            lastMessage = lastChunk;
            Send(info_.progressMessage, 0, stop);
        }
        return true;
    };
    // The client library hands over what each receive gave; chunks are gathered
    // to the read size, or sent as they are after 100 ms without one.
    std::string pending;
    pending.reserve(piece);
    // Cuts the received data into pieces of the read size. With a piece of 4096 and two quick
    // receives of 3000 bytes, the first waits in `pending`; the second adds 1096 to complete a
    // chunk and leaves 1904 waiting.
    request.onBody = [&](std::string_view data) {
        while (!data.empty()) {
            // With nothing waiting, whole pieces go straight from the receive buffer to the file
            // without a copy through `pending`.
            if (pending.empty() && data.size() >= piece) {
                if (!chunk(data.substr(0, piece)))
                    return false;
                data.remove_prefix(piece);
                continue;
            }
            const std::size_t take = std::min(piece - pending.size(), data.size());
            pending.append(data.substr(0, take));
            data.remove_prefix(take);
            if (pending.size() == piece) {
                if (!chunk(pending))
                    return false;
                pending.clear();
            }
        }
        // On a slow connection this keeps the file and the progress moving, although no full piece
        // has come together.
        if (!pending.empty() && Clock::now() - lastChunk >= std::chrono::milliseconds(100)) {
            if (!chunk(pending))
                return false;
            pending.clear();
        }
        return true;
    };
    const HttpResponse response = platform::http::Perform(request);
    // What arrived before the end (or a failure) is kept for a resume.
    if (result == 0 && !pending.empty() && file.fd >= 0)
        chunk(pending);
    // Tested before the client's error, so that a request ended through keepGoing counts as a
    // cancel whatever error the client gives for it.
    if (result == 0 && (cancelRequested_ || stop.stop_requested()))
        result = kResultCancelled;
    if (result == 0 && response.error != HttpError::None)
        result = InternetError(response.error);
    if (result == 0 && info_.received != info_.total)
        result = kGrabwellErrorConnectionAborted;  // the body ended early
    // The temporary file stays in place on failure and on cancel, which is what a later resume
    // starts from.
    if (result != 0)
        return result;
    if (file.fd < 0)
        return -1;
    // Closed before the rename because close can still report a write error, and such a file must
    // not get the final name. The exchange leaves -1 behind for the destructor.
    if (close(std::exchange(file.fd, -1)) != 0)
        return errno;
    // Replaces an existing file of that name in one step.
    if (rename(tempPath.c_str(), FinalPath().c_str()) != 0)
        return errno;
    return 0;
}

// Creates the instance and checks the parameters at once. Null stands for missing parameters, no
// memory or refused values; a valid pointer belongs to the caller until Grabwell_ReleaseInstance.
Grabwell* Grabwell_MakeInstance(const GrabwellInfo* parameters) {
    if (!parameters)
        return nullptr;
    auto* g = new (std::nothrow) Grabwell;
    if (g && !g->SetParameters(*parameters)) {
        delete g;
        return nullptr;
    }
    return g;
}

// The destructor stops a running download and waits for its thread, so this can block for a while.
// Null is allowed and does nothing.
void Grabwell_ReleaseInstance(Grabwell* instance) {
    delete instance;
}

int Grabwell_ConnectToServer(Grabwell* instance, GrabwellInfo* out) {
    return instance ? instance->Connect(out) : -1;
}

// Transfer reads the size once at its beginning, so it should be set before
// Grabwell_StartDownload. Large values are accepted but cut to 64 KiB there.
int Grabwell_SetDownloadDataSize(Grabwell* instance, int size) {
    if (!instance || size <= 0)
        return -1;
    instance->SetReadSize(static_cast<std::size_t>(size));
    return 0;
}

int Grabwell_StartDownload(Grabwell* instance) {
    return instance ? instance->Start() : -1;
}

int Grabwell_CancelDownload(Grabwell* instance) {
    return instance ? instance->Cancel() : -1;
}

// Tells from local settings alone whether a network is likely to be usable, without contacting a
// server. 0 means yes and -1 means no; a flag of 0 gives -1.
int Grabwell_CanUseNetwork(int flag) {
    if (!flag)
        return -1;
    // A proxy set in the environment is enough, and the adapters are not looked at then. An empty
    // variable counts as unset.
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        if (const char* v = std::getenv(proxy); v && *v)
            return 0;
    const auto adapters = platform::ListAdapters();
    if (!adapters)
        return -1;
    // One adapter is enough, but it must be up, running and have an address; loopback does not
    // count.
    for (const auto& a : *adapters)
        if (a.kind != platform::AdapterKind::Loopback && a.isUp && a.isRunning &&
            !a.addresses.empty())
            return 0;
    return -1;
}
