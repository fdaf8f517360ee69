// A real HTTPS server for tests: nginx-light run as the current user with its
// own prefix, config and self-made certificates in a scratch folder, on
// loopback ports picked at start.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace lwtest {

// Runs a program found through PATH, waits for it without a time limit and returns its exit code.
// The result is -1 when it could not be started or was ended by a signal.
inline int RunCommand(const std::vector<std::string>& args, const std::filesystem::path& log) {
    // The pointers refer to the strings in args, which outlive the call. The cast is acceptable
    // because the spawn call does not modify them.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The order matters: standard output is first opened on the log, then standard error is made a
    // copy of it, so both append to one file.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A loopback port nobody listens on right now.
inline int FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// Serves as a readiness check. On loopback a port without a listener refuses at once, so the call
// does not hang while the server is still starting.
inline bool CanConnect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// A listening socket that never answers: connections complete in the kernel and then hang.
class SilentListener {
public:
    // The kernel completes up to about 16 waiting connections without any accept call, so a client
    // connects and then gets no reply. If a step fails, the port stays -1.
    SilentListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 16) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~SilentListener() { close(fd_); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = -1;
};

// Owns one nginx child process, which is stopped and reaped in the destructor. The scratch folder
// belongs to the caller: it must last as long as this object, and it is not deleted here.
class NginxServer {
public:
    // `locations` is inserted into the server block of every port. The second
    // port presents a certificate for another name. Empty `why` on success.
    static std::unique_ptr<NginxServer> Start(const std::filesystem::path& dir,
                                              const std::string& locations, std::string& why) {
        const char* binary = "/usr/sbin/nginx";
        if (access(binary, X_OK) != 0) {
            why = "nginx (nginx-light) is not installed";
            return nullptr;
        }
        // The constructor is private, so make_unique cannot be used. From here on, an early return
        // destroys the object, which stops any child it has started.
        std::unique_ptr<NginxServer> s(new NginxServer(dir));
        std::filesystem::create_directories(dir / "logs");
        std::filesystem::create_directories(dir / "html");
        const auto log = dir / "setup.log";
        for (const auto& [name, cn] :
             {std::pair{"good", "localhost"}, std::pair{"other", "other.invalid"}}) {
            // Clients match the host against the subjectAltName, so the name is given there as
            // well as in the subject. Only the good certificate also covers 127.0.0.1.
            const std::string san = std::string("subjectAltName=DNS:") + cn +
                                    (std::string(name) == "good" ? ",IP:127.0.0.1" : "");
            if (RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days",
                            "2", "-subj", std::string("/CN=") + cn, "-addext", san, "-keyout",
                            (dir / (std::string(name) + ".key")).string(), "-out",
                            (dir / (std::string(name) + ".pem")).string()},
                           log) != 0) {
                why = "openssl could not make a certificate";
                return nullptr;
            }
        }
        {
            // PEM files can simply be joined, which makes one trust file holding both self-signed
            // certificates.
            std::ofstream both(dir / "trust.pem");
            both << std::ifstream(dir / "good.pem").rdbuf()
                 << std::ifstream(dir / "other.pem").rdbuf();
        }
        const passwd* pw = getpwuid(getuid());
        const std::string user = pw ? pw->pw_name : "root";
        // The ports were free only when they were picked. If nginx cannot bind one of them it
        // exits, and the next attempt picks four new ports and rewrites the config.
        for (int attempt = 0; attempt < 5; ++attempt) {
            s->port_ = FreeLoopbackPort();
            s->otherPort_ = FreeLoopbackPort();
            s->sinkPort_ = FreeLoopbackPort();
            s->plainPort_ = FreeLoopbackPort();
            std::ofstream conf(dir / "nginx.conf", std::ios::trunc);
            // With daemon and master process off, the spawned process is the server itself, so its
            // process id can be signalled and waited for, and no worker is left behind. The user
            // line is written only for root, since nginx ignores it otherwise.
            conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                 << (getuid() == 0 ? "user " + user + ";\n" : "") << "pid "
                 << (dir / "nginx.pid").string() << ";\n"
                 << "error_log " << (dir / "logs/error.log").string() << " info;\n"
                 << "events { worker_connections 64; }\nhttp {\n"
                 << "  access_log off;\n  client_body_temp_path " << (dir / "tmp-body").string()
                 << ";\n  proxy_temp_path " << (dir / "tmp-proxy").string() << ";\n"
                 << "  log_format body escape=none '$request_method $request_uri $request_body';\n"
                 << "  server { listen 127.0.0.1:" << s->sinkPort_
                 << "; location / { return 200 \"sunk\"; } }\n";
            for (const auto& [port, cert] :
                 {std::pair{s->port_, "good"}, std::pair{s->otherPort_, "other"}}) {
                // The request body is available to the log only where nginx has read it, which it
                // does in order to proxy it. That is why /echo forwards to the sink server, which
                // answers 200 to anything.
                conf << "  server {\n    listen 127.0.0.1:" << port << " ssl;\n"
                     << "    ssl_certificate " << (dir / (std::string(cert) + ".pem")).string()
                     << ";\n"
                     << "    ssl_certificate_key " << (dir / (std::string(cert) + ".key")).string()
                     << ";\n    root " << (dir / "html").string() << ";\n"
                     << "    location = /echo { access_log " << (dir / "logs/body.log").string()
                     << " body; proxy_pass http://127.0.0.1:" << s->sinkPort_ << "; }\n"
                     << locations << "\n  }\n";
            }
            conf << "  server {\n    listen 127.0.0.1:" << s->plainPort_ << ";\n    root "
                 << (dir / "html").string() << ";\n"
                 << locations << "\n  }\n";
            conf << "}\n";
            // Closing writes out the buffered text, so nginx reads a complete config.
            conf.close();
            // The -e option sets the error log before the config is read, so early start-up errors
            // also land in the scratch folder.
            std::vector<std::string> args = {binary,
                                             "-p",
                                             dir.string(),
                                             "-c",
                                             (dir / "nginx.conf").string(),
                                             "-e",
                                             (dir / "logs/error.log").string()};
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            if (posix_spawn(&s->pid_, binary, nullptr, nullptr, argv.data(), environ) != 0) {
                why = "nginx could not be started";
                return nullptr;
            }
            // Gives the server up to 100 waits of 50 ms, about five seconds, to answer on its two
            // HTTPS ports and the plain one.
            for (int i = 0; i < 100; ++i) {
                int status = 0;
                if (waitpid(s->pid_, &status, WNOHANG) == s->pid_) {
                    // The child has exited and been reaped, so its id may be reused by the system.
                    // Clearing it keeps Stop from signalling an unrelated process.
                    s->pid_ = -1;
                    break;
                }
                if (CanConnect(s->port_) && CanConnect(s->otherPort_) && CanConnect(s->plainPort_))
                    return s;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            // A server that is running but did not answer in time must end before the next attempt
            // overwrites its process id. After an early exit this does nothing.
            s->Stop();
        }
        why = "nginx did not start; see " + (dir / "logs/error.log").string();
        return nullptr;
    }

    ~NginxServer() { Stop(); }
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int port() const { return port_; }
    int otherNamePort() const { return otherPort_; }
    // Plain HTTP with the same locations and root.
    int plainPort() const { return plainPort_; }
    // Trusts both certificates, so the other port fails only on its name.
    std::string trustFile() const { return (dir_ / "trust.pem").string(); }
    std::string goodCertFile() const { return (dir_ / "good.pem").string(); }
    std::filesystem::path htmlDir() const { return dir_ / "html"; }
    std::string url(const std::string& path) const {
        return "https://localhost:" + std::to_string(port_) + path;
    }
    // Returns one line for each logged request to /echo, holding method, URI and body, or an empty
    // string if the log cannot be opened.
    std::string LoggedBodies() const {
        std::ifstream in(dir_ / "logs/body.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    explicit NginxServer(std::filesystem::path dir) : dir_(std::move(dir)) {}
    void Stop() {
        // The check matters because kill with -1 would signal every process this user may signal.
        // Clearing the id afterwards makes a second call harmless, and the wait without a time
        // limit ensures that the server has gone and leaves no zombie.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int port_ = -1;
    int otherPort_ = -1;
    int sinkPort_ = -1;
    int plainPort_ = -1;
};

}  // namespace lwtest
