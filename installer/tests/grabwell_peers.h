// Peers for the download tests beside the real nginx: a relay that cuts or
// stalls the first answer it passes on, and a server that gives fixed
// (hostile) answers by request path.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lwtest {

inline int ListenLoopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The address still has port 0, which makes bind choose a free port; getsockname then reads
    // back which one it was.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

// Returns a connected socket that the caller must close, or -1.
inline int ConnectLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Accepts connections on its own thread until destroyed; each is served by `serve`.
class Listener {
public:
    // The callback runs on a thread per connection, so calls can overlap. It gets the connection's
    // number, counted from 0, and must return soon after stop turns true. It must not close fd,
    // because the worker does that afterwards.
    explicit Listener(std::function<void(int fd, int index, const std::atomic<bool>& stop)> serve)
        : serve_(std::move(serve)) {
        // The socket is listening before the thread starts and before the constructor returns, so
        // a client may connect at once.
        fd_ = ListenLoopback(port_);
        thread_ = std::thread([this] {
            for (int index = 0; !stop_; ++index) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) {
                    // Cancels the loop's increment, so that a quiet 50 ms doesn't use up a
                    // connection number. CutRelay relies on the second connection being number 1.
                    --index;
                    continue;
                }
                const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0)
                    continue;
                workers_.emplace_back([this, c, index] {
                    serve_(c, index, stop_);
                    close(c);
                });
            }
        });
    }
    // The order matters: once the accept thread has been joined, nothing adds to workers_ and it
    // can be walked without a lock. The listening socket is closed last, when no thread polls it
    // any more.
    ~Listener() {
        stop_ = true;
        thread_.join();
        for (auto& w : workers_)
            w.join();
        close(fd_);
    }
    int port() const { return port_; }

private:
    std::function<void(int, int, const std::atomic<bool>&)> serve_;
    int fd_ = -1;
    int port_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> workers_;
};

// Waits for readability in short steps so that a stop is seen; false on stop or error.
inline bool WaitReadable(int fd, const std::atomic<bool>& stop) {
    while (!stop) {
        pollfd p{fd, POLLIN, 0};
        // A peer that has closed also counts as readable; the recv that follows then returns 0.
        const int r = poll(&p, 1, 50);
        if (r > 0)
            return true;
        if (r < 0)
            return false;
    }
    return false;
}

inline bool SendAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished
        // client into an error return, where SIGPIPE would end the whole test process.
        const ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Relays to a plain-HTTP port; on the second connection only (the first
// download after a probe), after `limit` answer bytes it closes (cut) or goes
// silent until the client leaves (stall).
class CutRelay {
public:
    enum class Mode { Cut, Stall };
    CutRelay(int upstreamPort, std::size_t limit, Mode mode)
        : listener_([=](int client, int index, const std::atomic<bool>& stop) {
              // Only connection number 1 gets the limit. SIZE_MAX leaves the others in effect
              // uncut, so a retry after the cut can finish.
              Relay(client, upstreamPort, index == 1 ? limit : SIZE_MAX, mode, stop);
          }) {}
    int port() const { return listener_.port(); }

private:
    // Carries both directions in one thread until either side closes, an error occurs or the limit
    // is reached. It closes only the upstream socket; the client's is closed by the Listener's
    // worker after the return.
    static void Relay(int client, int upstreamPort, std::size_t limit, Mode mode,
                      const std::atomic<bool>& stop) {
        const int up = ConnectLoopback(upstreamPort);
        if (up < 0)
            return;
        std::size_t passed = 0;
        char buffer[65536];
        while (!stop) {
            pollfd p[2] = {{client, POLLIN, 0}, {up, POLLIN, 0}};
            if (poll(p, 2, 50) <= 0)
                continue;
            if (p[0].revents) {
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0 || !SendAll(up, buffer, static_cast<std::size_t>(n)))
                    break;
            }
            if (p[1].revents) {
                ssize_t n = recv(up, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                // Cuts at the exact byte: with a limit of 1000, 900 passed and 300 just received,
                // only 100 go on. As passed never exceeds limit, the subtraction can't wrap.
                const std::size_t room = limit - passed;
                const std::size_t give = std::min(room, static_cast<std::size_t>(n));
                if (!SendAll(client, buffer, give))
                    break;
                passed += give;
                if (passed == limit) {
                    // Keeps the connection open without sending. recv gives 0 only once the client
                    // has closed; -1 for nothing to read leads to another wait, and anything the
                    // client sends is dropped.
                    if (mode == Mode::Stall)
                        while (!stop && recv(client, buffer, sizeof buffer, MSG_DONTWAIT) != 0)
                            WaitReadable(client, stop);
                    break;
                }
            }
        }
        close(up);
    }
    Listener listener_;
};

// Answers each request with the fixed bytes for its path (the request line's
// target, query included) and then closes; an unknown path gets a 404.
class FixedAnswers {
public:
    explicit FixedAnswers(std::map<std::string, std::vector<std::string>> answers)
        : answers_(std::move(answers)),
          listener_([this](int c, int, const std::atomic<bool>& s) { Serve(c, s); }) {}
    int port() const { return listener_.port(); }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port()) + path;
    }
    // Returns a copy made under the lock, since workers may be adding requests meanwhile.
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void Serve(int c, const std::atomic<bool>& stop) {
        std::string request;
        char buffer[4096];
        // The blank line ends the headers, and a request body is not waited for.
        while (request.find("\r\n\r\n") == std::string::npos && WaitReadable(c, stop)) {
            const ssize_t n = recv(c, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so the path is the 6 characters
        // from position 4, "/a?x=1".
        const auto sp1 = request.find(' '), sp2 = request.find(' ', sp1 + 1);
        const std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
        std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        {
            // Covers the request log and the per-path counters, which all workers share. It is
            // released before sending, so a slow client doesn't hold up the others.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            auto it = answers_.find(path);
            if (it != answers_.end() && !it->second.empty()) {
                // Successive requests for a path take successive answers; the last repeats.
                std::size_t& used = served_[path];
                answer = it->second[std::min(used, it->second.size() - 1)];
                ++used;
            }
        }
        SendAll(c, answer.data(), answer.size());
        // Ends the answer but keeps reading until the client closes. Closing with unread input
        // could reset the connection and lose answer bytes the client hasn't read yet.
        shutdown(c, SHUT_WR);
        while (WaitReadable(c, stop) && recv(c, buffer, sizeof buffer, 0) > 0) {
        }
    }

    std::map<std::string, std::vector<std::string>> answers_;
    // Counts the answers already given per path; an index past the end of the list is held at the
    // last entry.
    std::map<std::string, std::size_t> served_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    // Must stay the last member. Its thread may call Serve as soon as it is built, when the
    // members above must exist, and being destroyed first it joins the workers while those members
    // are still alive.
    Listener listener_;
};

}  // namespace lwtest
