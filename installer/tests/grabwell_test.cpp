// The download module against a real nginx over HTTP and HTTPS (certificates
// made at test time), and against relays and fixed answers for cut, stalled
// and hostile servers.
#include "installer/grabwell.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "grabwell_peers.h"
#include "grabwell_window.h"
#include "nginx_server.h"
#include "platform/http.h"
#include "platform/testing/env_override.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using lwtest::kDone;
using lwtest::kProgress;
using lwtest::ReadFile;
using lwtest::Window;
using lwtest::WriteFile;
using platform::Message;
using platform::Millis;

// Starts an nginx with generated files and special locations for each test, and drives the
// Grabwell calls against it. A test fills the parameters, makes an instance, probes with
// ConnectToServer, starts the download and pumps messages until the Window has the completion,
// then releases the instance. The probe has to come first, because the download relies on what it
// found. Tests compare the files in folder_ with data_, the bytes nginx serves, and some put a
// relay or a fixed-answer server in nginx's place to get failures that nginx would not produce.
class GrabwellTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("no_proxy", "localhost,127.0.0.1", 1);
        fs::create_directories(folder_);
        std::string why;
        // Each /hop redirect strips one a: /hop/aaz/f goes to /hop/az/f, then to /hop/z/f, which
        // nginx rewrites internally to /files/f. The number of a's is therefore the number of
        // redirects. Under /chunked, sub_filter makes nginx drop Content-Length, while replacing
        // zzzz with itself leaves the bytes alone. Under /whole, max_ranges 0 turns range requests
        // off. At 256k a second, the 5 MiB file under /slow takes about 20 seconds.
        const std::string locations =
            "    location = /fail { return 500; }\n"
            "    location = /loop { return 302 /loop; }\n"
            "    location = /go/rel { absolute_redirect off; return 302 ../files/data.bin; }\n"
            "    location = /go/abs { return 302 $scheme://$http_host/files/data.bin; }\n"
            "    location = /go/ftp { return 302 ftp://127.0.0.1/data.bin; }\n"
            "    location = /go/http { return 302 http://127.0.0.1:1/files/data.bin; }\n"
            "    location ~ ^/hop/a(a*z)/(.+)$ { return 302 /hop/$1/$2; }\n"
            "    location ~ ^/hop/z/(.+)$ { rewrite ^/hop/z/(.+)$ /files/$1 last; }\n"
            "    location /chunked/ { alias HTML/files/; sub_filter_types *; sub_filter_once off;"
            " sub_filter zzzz zzzz; }\n"
            "    location /whole/ { alias HTML/files/; max_ranges 0; }\n"
            "    location /slow/ { alias HTML/files/; limit_rate 256k; }\n"
            "    location = /hang { proxy_read_timeout 60s; proxy_pass http://127.0.0.1:" +
            std::to_string(silent_.port()) + "; }\n";
        std::string withRoots = locations;
        // Each pass searches from the start again, so the loop ends only because the inserted path
        // does not itself contain HTML in capitals. The server does not exist yet, so its html
        // directory is spelled out here and must agree with htmlDir().
        for (std::size_t at; (at = withRoots.find("HTML")) != std::string::npos;)
            withRoots.replace(at, 4, (scratch_ / "nginx/html").string());
        server_ = lwtest::NginxServer::Start(scratch_ / "nginx", withRoots, why);
        if (!server_) {
            // Under CI a server that cannot start is a failure, elsewhere a skip. Both keep the
            // test body from running, so the tests can use server_ without a null check.
            if (std::getenv("CI"))
                FAIL() << why;
            GTEST_SKIP() << why;
        }
        // Set only now because the trust file comes from the started server; the optional allows
        // this late construction, and its destructor ends the override before server_ goes away.
        ca_.emplace("ZORVEL_HTTP_CA_FILE", server_->trustFile());
        fs::create_directories(server_->htmlDir() / "files");
        // 5 MiB is 5242880 bytes, enough for at least five progress steps of at most 1 MiB.
        // small.bin is the first 5000 bytes of the same data, so one string serves as the
        // reference for both.
        data_ = lwtest::RandomBytes(5 << 20, 1);
        WriteFile(server_->htmlDir() / "files/data.bin", data_);
        WriteFile(server_->htmlDir() / "files/small.bin", data_.substr(0, 5000));
        WriteFile(server_->htmlDir() / "files/empty.bin", "");
    }

    std::string Https(const std::string& path) const { return server_->url(path); }
    std::string Http(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server_->plainPort()) + path;
    }

    // Sets what every download here needs and leaves resume, agent and the rest at their defaults;
    // tests change those on the returned copy before making the instance. Only the window's handle
    // goes in, so the window has to stay alive while the instance can still report to it.
    GrabwellInfo Parameters(const std::string& url, const Window& w) const {
        GrabwellInfo p;
        p.window = w.target.handle();
        p.url = platform::Utf8ToUtf16(url);
        p.folder = platform::Utf8ToUtf16(folder_.string());
        p.progressMessage = kProgress;
        p.completionMessage = kDone;
        p.timeout = 10;
        return p;
    }

    struct Probe {
        int result;
        GrabwellInfo info;
    };
    // The info structure works both ways: modifiedDate goes in as the condition for the request,
    // and the answer comes back in the other fields. An empty date asks without a condition.
    Probe ProbeUrl(const std::string& url, const std::u16string& modified = {}) {
        Window w;
        GrabwellInfo p = Parameters(url, w);
        Grabwell* g = Grabwell_MakeInstance(&p);
        EXPECT_NE(g, nullptr);
        // -100 is none of the results the tests expect, so a call that set nothing would stand
        // out.
        Probe out{-100, {}};
        out.info.modifiedDate = modified;
        out.result = Grabwell_ConnectToServer(g, &out.info);
        Grabwell_ReleaseInstance(g);
        return out;
    }

    // Probes and downloads on one instance; the window gets the messages.
    int Download(Grabwell* g, Window& w) {
        GrabwellInfo out;
        const int probe = Grabwell_ConnectToServer(g, &out);
        // A failed probe is returned as 1000 plus its code, so -1 becomes 999 and cannot be
        // confused with a completion of -1.
        if (probe != 0)
            return 1000 + probe;
        // A refused start may still have delivered a completion; then that value is returned
        // below. -1000 means the start failed and the window heard nothing.
        if (Grabwell_StartDownload(g) != 0 && !w.completion)
            return -1000;
        EXPECT_TRUE(w.WaitForCompletion());
        return static_cast<int>(*w.completion);
    }

    // Declared first because folder_ is built from it, and members are destroyed in reverse order,
    // so the server is gone before its directory is removed.
    platform::testing::ScratchDir scratch_;
    fs::path folder_ = scratch_ / "downloads";
    lwtest::SilentListener silent_;
    std::unique_ptr<lwtest::NginxServer> server_;
    std::optional<platform::testing::EnvOverride> ca_;
    std::string data_;
};

TEST_F(GrabwellTest, ProbeFollowsRedirectsAndNamesTheFile) {
    struct Case {
        std::string url;
        int result;
        int status;
        std::string fileName;
        std::string finalPath;
    };
    // Ten redirects are allowed and the eleventh is refused. The chain of ten ends at
    // /hop/z/data.bin, and since the last step is an internal rewrite, the final URL shows that
    // path and not /files.
    const std::string chain10 = "/hop/" + std::string(10, 'a') + "z/data.bin";
    const std::string chain11 = "/hop/" + std::string(11, 'a') + "z/data.bin";
    const std::string chain100 = "/hop/" + std::string(100, 'a') + "z/data.bin";
    // In the case with a query, the file name must come from the path alone: the slash in x=/y
    // must not make it "y". Refused redirects leave the final URL at the address that redirected,
    // with status 302, and going from HTTPS down to HTTP has its own error code.
    const Case cases[] = {
        {Https("/files/data.bin"), 0, 200, "data.bin", "/files/data.bin"},
        {Http("/files/data.bin"), 0, 200, "data.bin", "/files/data.bin"},
        {Https("/files/data.bin?v=2&x=/y#top"), 0, 200, "data.bin", "/files/data.bin?v=2&x=/y#top"},
        {Https("/go/rel"), 0, 200, "data.bin", "/files/data.bin"},
        {Http("/go/abs"), 0, 200, "data.bin", "/files/data.bin"},
        {Https("/go/abs"), 0, 200, "data.bin", "/files/data.bin"},
        {Https(chain10), 0, 200, "data.bin", "/hop/z/data.bin"},
        {Https(chain11), -1, 302, "", ""},
        {Https(chain100), -1, 302, "", ""},
        {Https("/loop"), -1, 302, "", "/loop"},
        {Https("/go/http"), kGrabwellErrorHttpsToHttp, 302, "", "/go/http"},
        {Http("/go/ftp"), -1, 302, "", "/go/ftp"},
        {Https("/files/missing.bin"), -1, 404, "", ""},
        {Https("/fail"), -1, 500, "", ""},
        {Https("/files/"), -1, 403, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const Probe p = ProbeUrl(c.url);
        EXPECT_EQ(p.result, c.result);
        EXPECT_EQ(p.info.status, c.status);
        EXPECT_EQ(platform::Utf16ToUtf8(p.info.fileName), c.fileName);
        // An empty finalPath means the URL is not checked, whereas an empty fileName is compared
        // and must match. Only the end is compared because the port differs between runs.
        if (!c.finalPath.empty()) {
            EXPECT_TRUE(platform::Utf16ToUtf8(p.info.finalUrl).ends_with(c.finalPath))
                << platform::Utf16ToUtf8(p.info.finalUrl);
        }
        if (c.result == 0) {
            EXPECT_EQ(p.info.total, static_cast<std::int64_t>(data_.size()));
        }
    }
    // A certificate for another name, and a scheme that is not HTTP.
    EXPECT_EQ(ProbeUrl("https://localhost:" + std::to_string(server_->otherNamePort()) +
                       "/files/data.bin")
                  .result,
              kGrabwellErrorCertificateName);
    EXPECT_EQ(ProbeUrl("ftp://127.0.0.1/data.bin").result, -1);
}

TEST_F(GrabwellTest, ProbeTellsWhetherTheFileChanged) {
    const fs::path file = server_->htmlDir() / "files/data.bin";
    // 1700000000 seconds is 22:13:20 GMT on 14 November 2023, the same moment as the date string
    // below. nginx by default answers 304 only when the date equals the file's modification time
    // exactly.
    utimbuf times{1700000000, 1700000000};
    ASSERT_EQ(utime(file.c_str(), &times), 0);
    const std::u16string date = u"Tue, 14 Nov 2023 22:13:20 GMT";
    Probe p = ProbeUrl(Https("/files/data.bin"), date);
    EXPECT_EQ(p.result, 0);
    // An unchanged file is a successful probe; only the status tells it from a 200.
    EXPECT_EQ(p.info.status, 304);

    // Changed on the server between the probes.
    WriteFile(file, data_ + "more");
    // Rewriting the file also moved its modification time, so the same date no longer matches and
    // the full answer comes back, four bytes longer.
    p = ProbeUrl(Https("/files/data.bin"), date);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.info.status, 200);
    EXPECT_EQ(p.info.total, static_cast<std::int64_t>(data_.size() + 4));

    // After a 304 there is nothing to download.
    ASSERT_EQ(utime((server_->htmlDir() / "files/small.bin").c_str(), &times), 0);
    Window w;
    GrabwellInfo params = Parameters(Https("/files/small.bin"), w);
    Grabwell* g = Grabwell_MakeInstance(&params);
    GrabwellInfo out;
    out.modifiedDate = date;
    EXPECT_EQ(Grabwell_ConnectToServer(g, &out), 0);
    EXPECT_EQ(out.status, 304);
    EXPECT_EQ(Grabwell_StartDownload(g), -1);
    // No messages are pumped between the start and this check, so the completion has to reach the
    // window before the refused start returns.
    EXPECT_EQ(w.completion, -1);
    Grabwell_ReleaseInstance(g);
}

TEST_F(GrabwellTest, DownloadsOverHttpAndHttpsWithSoundProgress) {
    // The second URL redirects, so data.bin as the resulting name shows that the name comes from
    // the final URL and not from /go/abs.
    for (const std::string& url : {Https("/files/data.bin"), Http("/go/abs")}) {
        SCOPED_TRACE(url);
        // A complete file left in the folder would make the next download finish at once without a
        // transfer, and there would be no progress to check.
        fs::remove(folder_ / "data.bin");
        Window w;
        GrabwellInfo p = Parameters(url, w);
        Grabwell* g = Grabwell_MakeInstance(&p);
        ASSERT_EQ(Download(g, w), 0);
        // The instance has to be idle again by the time the completion message is handled, not
        // some time after it.
        EXPECT_EQ(w.stateAtCompletion, kGrabwellIdle);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing 5 MiB of binary data.
        EXPECT_TRUE(ReadFile(folder_ / "data.bin") == data_);
        EXPECT_FALSE(fs::exists(folder_ / "_tmpdata.bin"));
        lwtest::ExpectProgressSound(w, 0, static_cast<std::int64_t>(data_.size()));
        Grabwell_ReleaseInstance(g);
    }
    // Read sizes from one byte's worth of pieces to several MiB keep progress per MiB.
    for (int size : {1000, 3 << 20}) {
        // With a read size of 3 MiB the progress check still allows no step above 1 MiB, so
        // progress cannot simply follow the reads. With 1000 bytes the file takes more than 5000
        // reads.
        fs::remove(folder_ / "data.bin");
        Window w;
        GrabwellInfo p = Parameters(Http("/files/data.bin"), w);
        Grabwell* g = Grabwell_MakeInstance(&p);
        EXPECT_EQ(Grabwell_SetDownloadDataSize(g, size), 0);
        ASSERT_EQ(Download(g, w), 0);
        EXPECT_TRUE(ReadFile(folder_ / "data.bin") == data_);
        lwtest::ExpectProgressSound(w, 0, static_cast<std::int64_t>(data_.size()));
        Grabwell_ReleaseInstance(g);
    }
}

TEST_F(GrabwellTest, ResumesFromTheTemporaryFile) {
    struct Case {
        const char* path;
        std::int64_t firstFrom;  // where progress starts
    };
    // nginx answers the range with 206 on one path and with the whole file on the other.
    const Case cases[] = {{"/files/small.bin", 1000}, {"/whole/small.bin", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        fs::remove(folder_ / "small.bin");
        // The part is named _tmp plus the file name and holds a true prefix of the source. After a
        // 206 the remaining 4000 bytes are added to these 1000; after a full answer the transfer
        // starts over, so progress counts from 0.
        WriteFile(folder_ / "_tmpsmall.bin", data_.substr(0, 1000));
        Window w;
        GrabwellInfo p = Parameters(Https(c.path), w);
        p.resume = 1;
        Grabwell* g = Grabwell_MakeInstance(&p);
        ASSERT_EQ(Download(g, w), 0);
        EXPECT_TRUE(ReadFile(folder_ / "small.bin") == data_.substr(0, 5000));
        lwtest::ExpectProgressSound(w, c.firstFrom, 5000);

        // Complete already: the completion at once, no transfer.
        Window again;
        // A second instance, without resume set, finds the finished file from the first.
        GrabwellInfo q = Parameters(Https(c.path), again);
        Grabwell* h = Grabwell_MakeInstance(&q);
        GrabwellInfo out;
        ASSERT_EQ(Grabwell_ConnectToServer(h, &out), 0);
        EXPECT_EQ(Grabwell_StartDownload(h), 0);
        // Checked without pumping: the completion must already have been delivered when the start
        // returns 0.
        EXPECT_EQ(again.completion, 0);
        EXPECT_TRUE(again.progress.empty());
        Grabwell_ReleaseInstance(h);
        Grabwell_ReleaseInstance(g);
    }
}

TEST_F(GrabwellTest, ACutConnectionFailsKeepsThePartAndResumes) {
    // The file is 5 MiB and the relay's limit 2 MiB, so the connection is cut while the body is
    // still arriving.
    lwtest::CutRelay relay(server_->plainPort(), 2 << 20, lwtest::CutRelay::Mode::Cut);
    Window w;
    GrabwellInfo p =
        Parameters("http://127.0.0.1:" + std::to_string(relay.port()) + "/files/data.bin", w);
    p.resume = 1;
    Grabwell* g = Grabwell_MakeInstance(&p);
    const int first = Download(g, w);
    EXPECT_NE(first, 0);
    EXPECT_FALSE(fs::exists(folder_ / "data.bin"));
    // How much reached the disk varies, so the size is only bounded here. The measured value is
    // then the starting point that the resumed transfer has to use.
    const auto part = fs::file_size(folder_ / "_tmpdata.bin");
    EXPECT_GT(part, 0u);
    EXPECT_LT(part, data_.size());
    // The part must be an exact prefix, because the resumed transfer puts the rest right behind
    // it.
    EXPECT_TRUE(ReadFile(folder_ / "_tmpdata.bin") == data_.substr(0, part));

    // The same instance starts again and asks for the rest only.
    w.completion.reset();
    w.progress.clear();
    // No second probe is made: the instance still has the result of the first one.
    ASSERT_EQ(Grabwell_StartDownload(g), 0);
    ASSERT_TRUE(w.WaitForCompletion());
    EXPECT_EQ(*w.completion, 0);
    EXPECT_TRUE(ReadFile(folder_ / "data.bin") == data_);
    // Progress has to continue above the size of the part. A transfer that began again at 0 would
    // report values below it and fail here.
    lwtest::ExpectProgressSound(w, static_cast<std::int64_t>(part),
                                static_cast<std::int64_t>(data_.size()));
    Grabwell_ReleaseInstance(g);
}

TEST_F(GrabwellTest, AStalledServerTimesOut) {
    Window w;
    GrabwellInfo p = Parameters(Https("/hang"), w);
    // nginx waits up to 60 seconds for the silent peer behind /hang, so the client's limit of one
    // second runs out first.
    p.timeout = 1;
    Grabwell* g = Grabwell_MakeInstance(&p);
    GrabwellInfo out;
    EXPECT_EQ(Grabwell_ConnectToServer(g, &out), -2);
    // No status line ever arrived, so the status stays 0.
    EXPECT_EQ(out.status, 0);
    Grabwell_ReleaseInstance(g);

    // Stalls in the middle of the body.
    lwtest::CutRelay relay(server_->plainPort(), 1 << 20, lwtest::CutRelay::Mode::Stall);
    Window v;
    GrabwellInfo q =
        Parameters("http://127.0.0.1:" + std::to_string(relay.port()) + "/files/data.bin", v);
    q.timeout = 1;
    g = Grabwell_MakeInstance(&q);
    GrabwellInfo probed;
    // The probe passes through the relay; it is the body that stops, so the timeout is reported
    // through the completion and not by this call.
    ASSERT_EQ(Grabwell_ConnectToServer(g, &probed), 0);
    ASSERT_EQ(Grabwell_StartDownload(g), 0);
    ASSERT_TRUE(v.WaitForCompletion());
    EXPECT_EQ(*v.completion, kGrabwellErrorTimeout);
    EXPECT_FALSE(fs::exists(folder_ / "data.bin"));
    // A timeout keeps the part, as a cut connection does.
    EXPECT_TRUE(fs::exists(folder_ / "_tmpdata.bin"));
    Grabwell_ReleaseInstance(g);
}

TEST_F(GrabwellTest, MissingContentLengthIsAFailureUnlessTheBodyIsEmpty) {
    WriteFile(server_->htmlDir() / "files/nothing.txt", "");
    struct Case {
        const char* path;
        int result;
        const char* file;
    };
    // Both /chunked and /files serve the same directory. Without a length, 5 MiB of data is
    // refused but an empty body is accepted, and empty.bin, with a length of 0, succeeds as well.
    // The -1 is the completion's value: a failed probe would give 999.
    const Case cases[] = {
        {"/chunked/data.bin", -1, "data.bin"},
        {"/chunked/nothing.txt", 0, "nothing.txt"},
        {"/files/empty.bin", 0, "empty.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Window w;
        GrabwellInfo p = Parameters(Https(c.path), w);
        Grabwell* g = Grabwell_MakeInstance(&p);
        EXPECT_EQ(Download(g, w), c.result);
        // Success must create the final file even when it has no bytes, and failure must leave
        // none.
        EXPECT_EQ(fs::exists(folder_ / c.file), c.result == 0);
        if (c.result == 0) {
            EXPECT_EQ(fs::file_size(folder_ / c.file), 0u);
        }
        Grabwell_ReleaseInstance(g);
    }
}

TEST_F(GrabwellTest, CancelKeepsTheTemporaryFileAndMakesNoFinalFile) {
    Window w;
    // The rate limit keeps the transfer running long enough for the cancel to arrive in the middle
    // of it.
    GrabwellInfo p = Parameters(Https("/slow/data.bin"), w);
    Grabwell* g = Grabwell_MakeInstance(&p);
    EXPECT_EQ(Grabwell_CancelDownload(g), -1);  // nothing runs yet
    w.also = [&](const Message& m) {
        // The window records progress before calling this handler, so a size of 1 means the first
        // progress message. The cancel is made once, from inside a message the module sent.
        if (m.message == kProgress && w.progress.size() == 1) {
            EXPECT_EQ(Grabwell_CancelDownload(g), 0);
        }
    };
    EXPECT_EQ(Download(g, w), -1);
    // A cancel and a failure can both complete with -1; the state tells them apart.
    EXPECT_EQ(w.stateAtCompletion, kGrabwellCancelled);
    EXPECT_FALSE(fs::exists(folder_ / "data.bin"));
    const auto part = fs::file_size(folder_ / "_tmpdata.bin");
    EXPECT_GT(part, 0u);
    EXPECT_LT(part, data_.size());
    // The download is over, so a cancel is refused just as it was before the start.
    EXPECT_EQ(Grabwell_CancelDownload(g), -1);
    Grabwell_ReleaseInstance(g);
}

TEST_F(GrabwellTest, ReleaseFromInsideAHandlerWaitsForTheThread) {
    for (std::uint32_t releaseOn : {kProgress, kDone}) {
        Window w;
        GrabwellInfo p = Parameters(Https("/files/data.bin"), w);
        Grabwell* g = Grabwell_MakeInstance(&p);
        bool released = false;
        w.also = [&](const Message& m) {
            // The flag is set before the call, so a message handled while the release is still
            // going on cannot release the instance a second time.
            if (m.message == releaseOn && !released) {
                released = true;
                Grabwell_ReleaseInstance(g);
            }
        };
        GrabwellInfo out;
        ASSERT_EQ(Grabwell_ConnectToServer(g, &out), 0);
        ASSERT_EQ(Grabwell_StartDownload(g), 0);
        // Waits for the release and not for the completion, since a release on a progress message
        // may mean that no completion follows.
        EXPECT_TRUE(platform::PumpMessages(Millis(120000), [&] { return released; }));
        // Nothing arrives after the release.
        const auto seen = w.progress.size();
        // Gives late messages 200 ms to show up; each one would be recorded in w.
        platform::PumpMessages(Millis(200));
        EXPECT_EQ(w.progress.size(), seen);
    }
    // Released while the thread runs, from a thread that does not pump.
    fs::remove(folder_ / "data.bin");
    Window w;
    GrabwellInfo p = Parameters(Https("/slow/data.bin"), w);
    Grabwell* g = Grabwell_MakeInstance(&p);
    GrabwellInfo out;
    ASSERT_EQ(Grabwell_ConnectToServer(g, &out), 0);
    ASSERT_EQ(Grabwell_StartDownload(g), 0);
    // Must return although this thread handles no messages meanwhile: a worker waiting for the
    // window to answer must not block it. No completion may be delivered either.
    Grabwell_ReleaseInstance(g);
    EXPECT_FALSE(w.completion.has_value());
}

TEST_F(GrabwellTest, RefusesInvalidParameters) {
    Window w;
    WriteFile(scratch_ / "a-file", "x");
    struct Case {
        const char* name;
        // Damages one field of otherwise valid parameters, so a refusal can only come from that
        // field.
        std::function<void(GrabwellInfo&)> spoil;
    };
    const Case cases[] = {
        {"no window", [](GrabwellInfo& p) { p.window = platform::TargetHandle::None; }},
        {"no url", [](GrabwellInfo& p) { p.url.clear(); }},
        {"no folder", [](GrabwellInfo& p) { p.folder.clear(); }},
        {"missing folder", [&](GrabwellInfo& p) { p.folder = u"/nonexistent/lw-folder"; }},
        {"a file as folder",
         [&](GrabwellInfo& p) {
             p.folder = platform::Utf8ToUtf16((scratch_ / "a-file").string());
         }},
        {"progress message 1024", [](GrabwellInfo& p) { p.progressMessage = 1024; }},
        {"completion message 7", [](GrabwellInfo& p) { p.completionMessage = 7; }},
    };
    for (const Case& c : cases) {
        GrabwellInfo p = Parameters(Https("/files/data.bin"), w);
        c.spoil(p);
        EXPECT_EQ(Grabwell_MakeInstance(&p), nullptr) << c.name;
    }
    EXPECT_EQ(Grabwell_MakeInstance(nullptr), nullptr);
    GrabwellInfo p = Parameters(Https("/files/data.bin"), w);
    Grabwell* g = Grabwell_MakeInstance(&p);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Grabwell_SetDownloadDataSize(g, 0), -1);
    EXPECT_EQ(Grabwell_SetDownloadDataSize(nullptr, 10), -1);
    EXPECT_EQ(Grabwell_ConnectToServer(g, nullptr), -1);
    // Without a successful probe, the download does not start.
    EXPECT_EQ(Grabwell_StartDownload(g), -1);
    // A start without a probe is both refused and reported: the call returns -1 and the window
    // gets a completion of -1.
    EXPECT_EQ(w.completion, -1);
    Grabwell_ReleaseInstance(g);
    // Releasing null does nothing, so a failed MakeInstance needs no special case when cleaning
    // up.
    Grabwell_ReleaseInstance(nullptr);
    EXPECT_EQ(Grabwell_ConnectToServer(nullptr, &p), -1);
    EXPECT_EQ(Grabwell_StartDownload(nullptr), -1);
    EXPECT_EQ(Grabwell_CancelDownload(nullptr), -1);
    EXPECT_EQ(Grabwell_CanUseNetwork(0), -1);
}

// Answers no real server gives: a clear result, nothing outside the folder.
TEST_F(GrabwellTest, HostileAnswersFailCleanly) {
    const std::string ok5000 = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n";
    const std::string body = data_.substr(0, 5000);
    const std::string longName = "/" + std::string(10000, 'n');
    // With two answers, the first is for the probe and the second for the download. In range.bin
    // the client asks from byte 1000 but gets a 206 from byte 0; appended, that would make 6000
    // bytes. otherrange.bin has the right start but a total of 9000 instead of 5000. bigger.bin
    // promises 10 bytes and sends a chunk of hexadecimal 14, which is 20. changed.bin shrinks to
    // 4000, and short.bin declares 5000 but ends after 3000. The path of /to-up resolves to the
    // root, which leaves no file name.
    lwtest::FixedAnswers server({
        {"/negative.bin", {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n"}},
        {"/huge.bin", {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n"}},
        {"/garbage.bin", {"HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n"}},
        {longName, {ok5000 + body}},
        {"/to-file", {"HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\n\r\n"}},
        {"/to-up", {"HTTP/1.1 302 Found\r\nLocation: /a/../../..\r\n\r\n"}},
        {"/range.bin",
         {ok5000,
          "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4999/5000\r\n"
          "Content-Length: 5000\r\n\r\n" +
              body}},
        {"/otherrange.bin",
         {ok5000,
          "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1000-4999/9000\r\n"
          "Content-Length: 4000\r\n\r\n" +
              body.substr(1000)}},
        {"/bigger.bin",
         {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789",
          "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n14\r\n01234567890123456789\r\n"
          "0\r\n\r\n"}},
        {"/changed.bin",
         {ok5000, "HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n" + body.substr(0, 4000)}},
        {"/short.bin",
         {ok5000, "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + body.substr(0, 3000)}},
    });
    struct Case {
        std::string path;
        int probe;  // 0: the probe passes and the download must fail; -1: the probe fails
        bool resume = false;
    };
    const Case cases[] = {
        {"/negative.bin", -1},   {"/huge.bin", -1},
        {"/garbage.bin", -1},    {longName, -1},
        {"/to-file", -1},        {"/to-up", -1},
        {"/range.bin", 0, true}, {"/otherrange.bin", 0, true},
        {"/bigger.bin", 0},      {"/changed.bin", 0},
        {"/short.bin", 0},
    };
    for (const Case& c : cases) {
        // The cut keeps the name of 10000 letters from filling the failure output.
        SCOPED_TRACE(c.path.substr(0, 40));
        // Files from the previous case would otherwise count as results of this one.
        for (const auto& e : fs::directory_iterator(folder_))
            fs::remove(e.path());
        if (c.resume)
            WriteFile(folder_ / ("_tmp" + c.path.substr(1)), body.substr(0, 1000));
        Window w;
        GrabwellInfo p = Parameters(server.url(c.path), w);
        p.resume = c.resume;
        // The space, the slash and the line feed each need escaping; a raw line feed would break
        // the header line in two.
        p.agent = u"A b/c\n";
        Grabwell* g = Grabwell_MakeInstance(&p);
        GrabwellInfo out;
        const int probe = Grabwell_ConnectToServer(g, &out);
        // The client library itself refuses some answers (its own error code).
        if (c.probe == 0) {
            EXPECT_EQ(probe, 0);
        } else {
            EXPECT_TRUE(probe == -1 || probe == kGrabwellErrorInternal) << probe;
        }
        // Goes by the actual result, so a probe that passes unexpectedly still has its download
        // checked.
        if (probe == 0) {
            ASSERT_EQ(Grabwell_StartDownload(g), 0);
            ASSERT_TRUE(w.WaitForCompletion());
            EXPECT_NE(*w.completion, 0);
            EXPECT_FALSE(fs::exists(folder_ / c.path.substr(1)));
            if (c.resume) {  // the part on disk is as it was
                // A wrong range must be refused before anything is written, or a later resume
                // would build on damaged bytes.
                EXPECT_EQ(ReadFile(folder_ / ("_tmp" + c.path.substr(1))), body.substr(0, 1000));
            }
        }
        Grabwell_ReleaseInstance(g);
    }
    // Nothing was written beside the folder.
    std::set<std::string> names;
    // A name that climbed out of the downloads folder would leave an extra entry here.
    for (const auto& e : fs::directory_iterator(scratch_.path()))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"cache", "config", "data", "downloads", "hives",
                                            "nginx", "runtime"}));
    // The agent went out escaped.
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // The first request belongs to the first case, but all cases send the same agent.
    EXPECT_NE(requests[0].find("User-Agent: A%20b%2Fc%0A\r\n"), std::string::npos) << requests[0];
}

}  // namespace
