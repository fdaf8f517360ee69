/*
 * Runs the HTTP client against a real nginx with TLS and against a listener that never answers.
 * The fixture starts the server with a few fixed locations, and Request builds a request that
 * trusts its certificate; each test then alters one thing, such as the URL, CA file, time limit or
 * proxy, and checks which HttpError comes back. Proxy settings travel through environment
 * variables, which the whole process shares.
 */
#include "platform/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "nginx_server.h"
#include "platform/testing/scratch.h"
#include "platform/testing/wait.h"

namespace {

using platform::http::HttpError;
using platform::http::HttpRequest;
using platform::http::Perform;

class HttpAgainstNginx : public testing::Test {
protected:
    void SetUp() override {
        // Keeps a proxy configured on the machine from taking requests meant for the local server.
        setenv("no_proxy", "localhost,127.0.0.1", 1);
        std::string why;
        // /hang forwards to the silent listener. Its 60 s read timeout is far above the client's
        // limits, so the client gives up before nginx can answer with an error of its own.
        const std::string locations =
            "    location = /missing { return 404; }\n"
            "    location = /busy { return 503 \"busy\"; }\n"
            "    location = /hello { add_header X-Lw-Test yes; return 200 \"hello\"; }\n"
            "    location = /empty { return 200 \"\"; }\n"
            "    location = /hang { proxy_read_timeout 60s; proxy_pass http://127.0.0.1:" +
            std::to_string(silent_.port()) + "; }\n";
        server_ = lwtest::NginxServer::Start(scratch_ / "nginx", locations, why);
        if (!server_) {
            // A missing server is a failure on CI, where a skip would go unnoticed, but only a
            // skip elsewhere.
            if (std::getenv("CI"))
                FAIL() << why;
            GTEST_SKIP() << why;
        }
        std::ofstream(server_->htmlDir() / "big.txt") << std::string(100000, 'x');
    }

    HttpRequest Request(const std::string& path) const {
        HttpRequest r;
        r.url = server_->url(path);
        r.caFile = server_->trustFile();
        r.timeoutMs = 5000;
        return r;
    }

    // Members are destroyed in reverse order, so the server goes first, before the listener it
    // forwards to and the folder it runs in. Keep server_ last.
    platform::testing::ScratchDir scratch_;
    lwtest::SilentListener silent_;
    std::unique_ptr<lwtest::NginxServer> server_;
};

TEST_F(HttpAgainstNginx, ReturnsStatusHeadersAndBody) {
    const auto r = Perform(Request("/hello"));
    ASSERT_EQ(r.error, HttpError::None) << r.errorText;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello");
    // nginx sends X-Lw-Test, so the lookup has to ignore case.
    EXPECT_EQ(r.Header("x-lw-test"), "yes");
    EXPECT_EQ(Perform(Request("/missing")).status, 404);
    EXPECT_EQ(Perform(Request("/busy")).status, 503);
    const auto empty = Perform(Request("/empty"));
    EXPECT_EQ(empty.status, 200);
    EXPECT_TRUE(empty.body.empty());
    EXPECT_EQ(Perform(Request("/big.txt")).body.size(), 100000u);
}

TEST_F(HttpAgainstNginx, PostsTheBodyWithItsHeaders) {
    auto request = Request("/echo");
    request.method = "POST";
    request.body = "<log a=\"1\"/>";
    request.headers = {"Content-Type: text/xml"};
    const auto r = Perform(request);
    ASSERT_EQ(r.error, HttpError::None) << r.errorText;
    EXPECT_EQ(r.body, "sunk");
    std::string logged;
    // The log entry may be written after the reply has arrived, so the test polls for it.
    platform::testing::WaitFor([&] {
        logged = server_->LoggedBodies();
        return logged.find("<log") != std::string::npos;
    });
    EXPECT_NE(logged.find("POST /echo <log a=\"1\"/>"), std::string::npos) << logged;
}

TEST_F(HttpAgainstNginx, RefusesCertificatesForAnotherNameOrUntrusted) {
    auto request = Request("/hello");
    request.url = "https://localhost:" + std::to_string(server_->otherNamePort()) + "/hello";
    auto r = Perform(request);
    EXPECT_EQ(r.error, HttpError::CertificateName) << r.errorText;
    // The handshake failed before any answer could be read, so the status stays 0.
    EXPECT_EQ(r.status, 0);
    // With this CA file the chain is no longer trusted, and that is expected to be reported ahead
    // of the wrong name.
    request.caFile = server_->goodCertFile();
    r = Perform(request);
    EXPECT_EQ(r.error, HttpError::CertificateInvalid) << r.errorText;
}

TEST_F(HttpAgainstNginx, StalledAnswersAndHandshakesTimeOut) {
    auto request = Request("/hang");
    request.timeoutMs = 700;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Perform(request).error, HttpError::Timeout);
    // A generous bound for slow machines, yet well below the 60 s that nginx would wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Here the listener is addressed directly over https, so the TLS handshake is what stalls.
    request.url = "https://localhost:" + std::to_string(silent_.port()) + "/";
    EXPECT_EQ(Perform(request).error, HttpError::Timeout);
}

TEST_F(HttpAgainstNginx, HonoursTheProxyOfTheEnvironment) {
    // A proxy that never answers: the request goes there, not to the server.
    const std::string proxy = "http://127.0.0.1:" + std::to_string(silent_.port());
    setenv("https_proxy", proxy.c_str(), 1);
    setenv("no_proxy", "", 1);
    auto request = Request("/hello");
    request.timeoutMs = 500;
    const auto viaProxy = Perform(request);
    setenv("no_proxy", "localhost", 1);
    const auto direct = Perform(request);
    // Removed before the results are checked, so that later tests do not go through the dead
    // proxy.
    unsetenv("https_proxy");
    EXPECT_EQ(viaProxy.error, HttpError::Timeout) << viaProxy.errorText;
    EXPECT_EQ(direct.error, HttpError::None) << direct.errorText;
}

TEST_F(HttpAgainstNginx, BoundsTheBodyAndReportsConnectionFailures) {
    auto request = Request("/big.txt");
    // The file has 100000 bytes, so the limit is passed midway; the part already received must be
    // dropped, not returned.
    request.maxBodyBytes = 1000;
    auto r = Perform(request);
    EXPECT_EQ(r.error, HttpError::TooLarge);
    EXPECT_TRUE(r.body.empty());
    // A port that nothing listens on refuses the connection at once, which differs from a timeout.
    request.url = "https://127.0.0.1:" + std::to_string(lwtest::FreeLoopbackPort()) + "/";
    EXPECT_EQ(Perform(request).error, HttpError::CannotConnect);
    request.url = "ftp://127.0.0.1/";
    EXPECT_EQ(Perform(request).error, HttpError::BadUrl);
}

}  // namespace
