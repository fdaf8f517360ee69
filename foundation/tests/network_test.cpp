#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/foundation.h"
#include "foundation/services.h"
#include "nginx_server.h"
#include "platform/testing/scratch.h"
#include "platform/testing/wait.h"

namespace {

using foundation::CNetwork;

class NetworkAgainstNginx : public testing::Test {
protected:
    void SetUp() override {
        setenv("no_proxy", "localhost,127.0.0.1", 1);
        std::string why;
        const std::string locations =
            "    location = /ok { return 200 \"<answer><status>ok</status></answer>\"; }\n"
            "    location = /empty { return 200 \"\"; }\n"
            "    location = /busy { return 503; }\n"
            "    location = /gateway { return 504; }\n"
            "    location = /missing { return 404; }\n"
            "    location = /hang { proxy_read_timeout 60s; proxy_pass http://127.0.0.1:" +
            std::to_string(silent_.port()) + "; }\n";
        server_ = lwtest::NginxServer::Start(scratch_ / "nginx", locations, why);
        if (!server_) {
            if (std::getenv("CI"))
                FAIL() << why;
            GTEST_SKIP() << why;
        }
        network_.SetTrustFile(server_->trustFile());
    }

    int Send(const std::string& url, const char* body = "<feedback/>", int timeout = 5000) {
        int result = -1;
        network_.SendRequest(&result, url.c_str(), body, timeout);
        return result;
    }
    std::string Url(const std::string& path, const char* scheme = "https") const {
        return std::string(scheme) + "://localhost:" + std::to_string(server_->port()) + path;
    }

    platform::testing::ScratchDir scratch_;
    lwtest::SilentListener silent_;
    std::unique_ptr<lwtest::NginxServer> server_;
    CNetwork network_;
};

TEST_F(NetworkAgainstNginx, KeepsTheResponseOfStatus200) {
    ASSERT_EQ(Send(Url("/ok")), 0);
    std::int32_t length = -1;
    const char* text = network_.GetResponse(&length);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "<answer><status>ok</status></answer>");
    EXPECT_EQ(length, static_cast<std::int32_t>(std::strlen(text)));
    network_.FreeResponse();
    EXPECT_EQ(network_.GetResponse(&length), nullptr);
    EXPECT_EQ(length, 0);

    ASSERT_EQ(Send(Url("/empty")), 0);
    text = network_.GetResponse(&length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(text[0], '\0');

    // A request refused for its arguments keeps nothing of the one before.
    const std::string url = Url("/ok");
    const struct {
        const char* url;
        const char* body;
        int timeout;
        int result;
    } refused[] = {{nullptr, "<f/>", 5000, 372},
                   {url.c_str(), nullptr, 5000, 373},
                   {url.c_str(), "<f/>", 0, 374}};
    for (const auto& r : refused) {
        ASSERT_EQ(Send(url), 0);
        ASSERT_NE(network_.GetResponse(&length), nullptr);
        int result = -1;
        network_.SendRequest(&result, r.url, r.body, r.timeout);
        EXPECT_EQ(result, r.result);
        EXPECT_EQ(network_.GetResponse(&length), nullptr) << r.result;
        EXPECT_EQ(length, 0);
    }
}

// A TLS peer that answers without a status line: the request has no status (326).
TEST_F(NetworkAgainstNginx, AnAnswerWithoutAStatusLineGives326) {
    const std::filesystem::path dir = std::filesystem::path(server_->trustFile()).parent_path();
    const auto script = scratch_ / "no_status.py";
    std::ofstream(script) << R"(import socket, ssl, sys
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
s.settimeout(60)
print(s.getsockname()[1], flush=True)
c, _ = s.accept()
t = ctx.wrap_socket(c, server_side=True)
data = b""
while b"\r\n\r\n" not in data:
    more = t.recv(4096)
    if not more:
        break
    data += more
t.sendall(b"no status line here\n")
t.close()
)";
    const std::string cmd = "python3 '" + script.string() + "' '" + (dir / "good.pem").string() +
                            "' '" + (dir / "good.key").string() + "'";
    std::FILE* peer = popen(cmd.c_str(), "r");
    ASSERT_NE(peer, nullptr);
    int port = 0;
    ASSERT_EQ(std::fscanf(peer, "%d", &port), 1);
    EXPECT_EQ(Send("https://localhost:" + std::to_string(port) + "/x"), 326);
    std::int32_t length = -1;
    EXPECT_EQ(network_.GetResponse(&length), nullptr);
    pclose(peer);
}

TEST_F(NetworkAgainstNginx, PostsTheBodyOverTlsWhateverTheScheme) {
    ASSERT_EQ(Send(Url("/echo", "http"), "<log id=\"7\"/>"), 0);
    std::string logged;
    platform::testing::WaitFor([&] {
        logged = server_->LoggedBodies();
        return logged.find("<log") != std::string::npos;
    });
    EXPECT_NE(logged.find("POST /echo <log id=\"7\"/>"), std::string::npos) << logged;
}

TEST_F(NetworkAgainstNginx, MapsStatusesAndFailuresToTheirNumbers) {
    EXPECT_EQ(Send(Url("/busy")), 204);
    EXPECT_EQ(Send(Url("/gateway")), 202);
    EXPECT_EQ(Send(Url("/missing")), 203);
    EXPECT_EQ(Send("https://localhost:" + std::to_string(server_->otherNamePort()) + "/ok"), 205);
    EXPECT_EQ(Send("https://127.0.0.1:" + std::to_string(lwtest::FreeLoopbackPort()) + "/"), 203);
    EXPECT_EQ(Send(Url("/hang"), "x", 600), 202);
    std::int32_t length = -1;
    EXPECT_EQ(network_.GetResponse(&length), nullptr);  // nothing kept after a failure
}

TEST(CNetwork, RefusesBadArgumentsBeforeAnyNetworkUse) {
    CNetwork network;
    int result = -1;
    network.SendRequest(&result, nullptr, "b", 100);
    EXPECT_EQ(result, 372);
    network.SendRequest(&result, "https://localhost/", nullptr, 100);
    EXPECT_EQ(result, 373);
    network.SendRequest(&result, "https://localhost/", "b", 0);
    EXPECT_EQ(result, 374);
    for (const char* url : {"localhost/x", "ftp://host/", "https://:443/", "https://host:99999/",
                            "https://host:12a/", "https://ho st/"}) {
        network.SendRequest(&result, url, "b", 100);
        EXPECT_EQ(result, 321) << url;
    }
    network.SendRequest(nullptr, nullptr, nullptr, 0);  // does nothing
    network.GetConnectedState(&result);
    EXPECT_TRUE(result == 107 || result == 108);
}

}  // namespace
