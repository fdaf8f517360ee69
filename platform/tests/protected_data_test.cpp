/*
 * Checks sealing and opening of byte strings with a key file for each scope: round trips, damaged
 * blobs, and the handling of the key file itself. ProtectData makes a missing key, while
 * UnprotectData reports KeyUnavailable, and several tests depend on that difference. The fixture's
 * ScratchDir decides where keys are kept, so a test begins without them, and a second ScratchDir
 * inside a test stands for another user.
 */
#include "platform/protected_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/testing/scratch.h"

namespace {

using platform::ProtectData;
using platform::ProtectScope;
using platform::ProtectStatus;
using platform::UnprotectData;
using Bytes = std::vector<std::uint8_t>;

Bytes B(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// An empty needle counts as absent; std::search would report it as found at the start of any
// non-empty hay.
bool Contains(const Bytes& hay, const Bytes& needle) {
    return !needle.empty() &&
           std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

class ProtectedData : public testing::Test {
protected:
    platform::testing::ScratchDir scratch;
};

TEST_F(ProtectedData, RoundTripsInBothScopesWithoutClearText) {
    const Bytes big(200000, 0x5A);
    for (ProtectScope scope : {ProtectScope::CurrentUser, ProtectScope::LocalMachine}) {
        for (const Bytes& plain : {Bytes{}, B("p4ssw0rd-of-the-transmitter"), big}) {
            SCOPED_TRACE(int(scope));
            Bytes blob, back;
            ASSERT_EQ(ProtectData(scope, plain, blob), ProtectStatus::Ok);
            // The overhead is the same for empty, short and long input, so there is no padding and
            // an empty text still gives a blob of kProtectedOverhead bytes.
            EXPECT_EQ(blob.size(), plain.size() + platform::kProtectedOverhead);
            // The scope is stored readable at offset 5, which is how UnprotectData can choose the
            // key without being told the scope.
            EXPECT_EQ(blob[5], std::uint8_t(scope));
            EXPECT_FALSE(Contains(blob, B("p4ssw0rd")));
            ASSERT_EQ(UnprotectData(blob, back), ProtectStatus::Ok);
            EXPECT_EQ(back, plain);
        }
    }
    // Fresh nonces: the same text seals differently each time.
    Bytes a, b;
    ASSERT_EQ(ProtectData(ProtectScope::CurrentUser, B("same"), a), ProtectStatus::Ok);
    ASSERT_EQ(ProtectData(ProtectScope::CurrentUser, B("same"), b), ProtectStatus::Ok);
    EXPECT_NE(a, b);
    EXPECT_NE(platform::ProtectKeyPath(ProtectScope::CurrentUser),
              platform::ProtectKeyPath(ProtectScope::LocalMachine));
}

TEST_F(ProtectedData, TamperedOrTruncatedBlobsFailCleanly) {
    Bytes blob;
    ASSERT_EQ(ProtectData(ProtectScope::CurrentUser, B("secret value"), blob), ProtectStatus::Ok);
    struct Row {
        const char* label;
        std::size_t at;
        ProtectStatus want;
    } flips[] = {{"Magic", 0, ProtectStatus::BadFormat},
                 {"Version", 4, ProtectStatus::BadFormat},
                 {"ScopeToMachine", 5, ProtectStatus::AuthFailed},
                 {"Nonce", 10, ProtectStatus::AuthFailed},
                 {"Ciphertext", 20, ProtectStatus::AuthFailed},
                 {"Tag", blob.size() - 1, ProtectStatus::AuthFailed}};
    for (const auto& row : flips) {
        SCOPED_TRACE(row.label);
        Bytes bad = blob, out = B("untouched");
        // Flips a single bit. The scope byte gets 0x01 so that it names the other scope and passes
        // the format check; the failure must then come from the key or the authentication.
        bad[row.at] ^= row.at == 5 ? 0x01 : 0x40;
        // The machine key does not exist yet: that is no success either.
        ProtectStatus s = UnprotectData(bad, out);
        if (row.at == 5)
            EXPECT_TRUE(s == ProtectStatus::KeyUnavailable || s == row.want);
        else
            EXPECT_EQ(s, row.want);
        // A failed call leaves the caller's buffer as it was, so no unauthenticated text gets out.
        EXPECT_EQ(out, B("untouched"));
    }
    for (std::size_t len : {std::size_t(0), std::size_t(5), std::size_t(33), blob.size() - 1}) {
        Bytes cut(blob.begin(), blob.begin() + std::ptrdiff_t(len)), out;
        ProtectStatus s = UnprotectData(cut, out);
        // A cut may be noticed by the format check or only by the authentication, so either status
        // will do; the last length lacks just one byte.
        EXPECT_TRUE(s == ProtectStatus::BadFormat || s == ProtectStatus::AuthFailed) << len;
    }
    Bytes out;
    const Bytes entropy = B("extra");
    ASSERT_EQ(ProtectData(ProtectScope::CurrentUser, B("x"), blob, entropy), ProtectStatus::Ok);
    // The blob does not say that extra entropy was used, so leaving it out looks the same as
    // tampering.
    EXPECT_EQ(UnprotectData(blob, out), ProtectStatus::AuthFailed);
    EXPECT_EQ(UnprotectData(blob, out, entropy), ProtectStatus::Ok);
}

TEST_F(ProtectedData, AnotherUsersKeyCannotOpenIt) {
    Bytes blob, out;
    ASSERT_EQ(ProtectData(ProtectScope::CurrentUser, B("mine"), blob), ProtectStatus::Ok);
    {
        platform::testing::ScratchDir other;  // another user's configuration
        // Opening must not create a key: a new one could never open this blob, and the caller
        // would get AuthFailed in place of the real reason.
        EXPECT_EQ(UnprotectData(blob, out), ProtectStatus::KeyUnavailable);
        Bytes theirs;
        ASSERT_EQ(ProtectData(ProtectScope::CurrentUser, B("theirs"), theirs), ProtectStatus::Ok);
        // Now this user has a key, but a different one, so the failure moves from finding the key
        // to authenticating the blob.
        EXPECT_EQ(UnprotectData(blob, out), ProtectStatus::AuthFailed);
    }
}

TEST_F(ProtectedData, KeyFileIsPrivateAndALooseOneIsRefused) {
    Bytes blob, out;
    ASSERT_EQ(ProtectData(ProtectScope::CurrentUser, B("k"), blob), ProtectStatus::Ok);
    const auto key = platform::ProtectKeyPath(ProtectScope::CurrentUser);
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::filesystem::file_size(key), 36u);

    ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
    EXPECT_EQ(UnprotectData(blob, out), ProtectStatus::KeyUnavailable);
    // Sealing refuses the loose key too, and must neither replace it nor touch blob: the check
    // after the mode is restored opens the earlier blob with the earlier key.
    EXPECT_EQ(ProtectData(ProtectScope::CurrentUser, B("k"), blob), ProtectStatus::KeyUnavailable);
    ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
    EXPECT_EQ(UnprotectData(blob, out), ProtectStatus::Ok);

    // A key file replaced by a link to another file is not followed.
    const auto elsewhere = scratch / "elsewhere.key";
    std::filesystem::rename(key, elsewhere);
    // The link leads to the same valid key with the right mode, so the link itself is the only
    // ground for refusal.
    std::filesystem::create_symlink(elsewhere, key);
    EXPECT_EQ(UnprotectData(blob, out), ProtectStatus::KeyUnavailable);
}

TEST_F(ProtectedData, ConcurrentFirstUseMakesOneKey) {
    constexpr int kThreads = 8;
    std::vector<Bytes> blobs(kThreads);
    std::vector<ProtectStatus> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // Each thread writes only its own element of vectors sized beforehand, so no lock is
            // needed; the checks wait until after the joins.
            results[std::size_t(i)] =
                ProtectData(ProtectScope::LocalMachine, B("racing"), blobs[std::size_t(i)]);
        });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_EQ(results[std::size_t(i)], ProtectStatus::Ok);
        Bytes out;
        // The blob is opened with the key that stayed on disk. A thread that had sealed with a key
        // of its own, since overwritten, would fail here.
        EXPECT_EQ(UnprotectData(blobs[std::size_t(i)], out), ProtectStatus::Ok) << i;
    }
    // No temporary key file is left behind.
    int files = 0;
    // Matches ".key" anywhere in the name, so a temporary name built by adding a suffix is counted
    // as well.
    for (auto& e : std::filesystem::directory_iterator(
             platform::ProtectKeyPath(ProtectScope::LocalMachine).parent_path()))
        files += e.path().filename().string().find(".key") != std::string::npos;
    EXPECT_EQ(files, 1);
}

}  // namespace
