#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "foundation/foundation.h"
#include "foundation/key_value.h"
#include "foundation/services.h"
#include "platform/testing/scratch.h"
#include "test_util.h"

namespace {

using namespace foundation;
using lwtest::Bytes;

class Library : public testing::Test {
protected:
    void SetUp() override {
        int result = 0;
        LibraryTerminate(&result);
    }
    platform::testing::ScratchDir scratch_;
};

TEST_F(Library, NullResultPointersDoNothing) {
    std::int32_t length = 5;
    char buffer[8] = "xxxxxxx";
    FormatDecimal(nullptr, 12, buffer, &length);
    GetDataItem(nullptr, 1510, buffer, &length);
    SetDataItem(nullptr, 77, buffer, 3);
    DecodeDataBlock(nullptr, 3, buffer, &length);
    LibraryInitialize(nullptr);
    LibraryTerminate(nullptr);
    EXPECT_STREQ(buffer, "xxxxxxx");
    EXPECT_EQ(length, 5);
    int result = -1;
    GetDataItem(&result, 77, nullptr, &length);
    EXPECT_EQ(result, 104);  // the write above never happened
}

TEST_F(Library, TerminateThenAnyOperationBuildsEverythingAnew) {
    int result = -1;
    const Bytes value{1, 2, 3};
    SetDataItem(&result, 500, value.data(), 3);
    ASSERT_EQ(result, 0);
    IPNG* before = PngService();
    LibraryTerminate(&result);
    EXPECT_EQ(result, 0);
    std::int32_t length = 0;
    GetDataItem(&result, 500, nullptr, &length);
    EXPECT_EQ(result, 104);
    EXPECT_NE(PngService(), nullptr);
    (void)before;
}

TEST_F(Library, DataItemsAreReadInTwoPasses) {
    int result = -1;
    std::int32_t length = 0;
    GetDataItem(&result, 1510, nullptr, &length);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(length, 7);
    std::uint8_t now[7];
    GetDataItem(&result, 1510, now, &length);
    EXPECT_EQ(result, 0);
    EXPECT_GE(now[0] << 8 | now[1], 2024);

    const Bytes value{9, 8, 7, 6};
    SetDataItem(&result, 5100, value.data(), 4);
    std::uint8_t small[2];
    length = 2;
    GetDataItem(&result, 5100, small, &length);
    EXPECT_EQ(result, 105);
    EXPECT_EQ(length, 4);
    GetDataItem(&result, 5100, nullptr, nullptr);
    EXPECT_EQ(result, 375);
    SetDataItem(&result, 5100, nullptr, 4);
    EXPECT_EQ(result, 372);
    GetDataItem(&result, 1110, nullptr, &length);
    EXPECT_EQ(result, 104);  // no client value yet
    const Bytes client(16, 0xC1);
    SetLibraryOption(&result, 1110, 16, client.data());
    ASSERT_EQ(result, 0);
    Bytes back(16);
    length = 16;
    GetDataItem(&result, 1110, back.data(), &length);
    EXPECT_EQ(back, client);
}

TEST_F(Library, OptionsOfThisBuildAndTheOutputFile) {
    int result = -1;
    const std::string path = (scratch_ / "setting.txt").string();
    SetLibraryOption(&result, 2240, 0, nullptr);
    EXPECT_EQ(result, 0);
    SetLibraryOption(&result, 2270, 2, "1");
    EXPECT_EQ(result, 373);  // no output path yet
    SetLibraryOption(&result, 2250, static_cast<std::int32_t>(path.size() + 1), path.c_str());
    EXPECT_EQ(result, 0);
    SetLibraryOption(&result, 2270, 2, "1");
    EXPECT_EQ(result, 0);
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1");
    for (const std::int32_t id : {1530, 1600}) {
        SetLibraryOption(&result, id, 1, "x");
        EXPECT_EQ(result, 0) << id;
    }
    for (const std::int32_t id : {2030, 5100, 9999}) {
        SetLibraryOption(&result, id, 1, "x");
        EXPECT_EQ(result, 104) << id;
    }
    SetLibraryOption(&result, 2010, 10, "short");
    EXPECT_EQ(result, 372);  // a log entry is 848 bytes
}

TEST_F(Library, DecimalTextAndStoredBlocks) {
    int result = -1;
    char text[16];
    std::int32_t length = 0;
    FormatDecimal(&result, -2147483647 - 1, nullptr, &length);
    EXPECT_EQ(length, 12);
    length = sizeof text;
    FormatDecimal(&result, -2147483647 - 1, text, &length);
    EXPECT_STREQ(text, "-2147483648");
    length = 3;
    FormatDecimal(&result, 12345, text, &length);
    EXPECT_EQ(result, 105);

    DecodeDataBlock(&result, 99, nullptr, &length);
    EXPECT_EQ(result, 104);
    RegisterDataBlock(&result, 6, "a%b%c");
    length = 0;
    DecodeDataBlock(&result, 6, nullptr, &length);
    EXPECT_EQ(length, 6);
    DecodeDataBlock(&result, 6, text, &length);
    EXPECT_STREQ(text, "a%b%c");
}

TEST_F(Library, FileServiceAndVersion) {
    const std::string dir = (scratch_ / "a/b").string();
    EXPECT_EQ(FolderCreate(dir), 0);
    const std::uint8_t bytes[3] = {1, 2, 3};
    EXPECT_EQ(FileWrite(dir + "/f", bytes, 3), 0);
    EXPECT_EQ(FileMove(dir + "/f", dir + "/g"), 0);
    EXPECT_EQ(FileMove(dir + "/f", dir + "/h"), 102);
    EXPECT_EQ(FileSecure(dir + "/g"), 0);
    std::vector<std::uint8_t> back;
    EXPECT_EQ(FileRead(dir + "/g", back), 0);
    EXPECT_EQ(back, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(FileDelete(dir + "/g"), 0);
    EXPECT_EQ(FileRead(dir + "/g", back), 102);
    std::string temp;
    EXPECT_EQ(TempPath(temp), 0);
    EXPECT_FALSE(temp.empty());
    int result = -1;
    char version[16];
    std::int32_t length = sizeof version;
    GetVersionText(&result, version, &length);
    EXPECT_STREQ(version, "01.02.02.3000");
    EXPECT_EQ(length, 14);
}

TEST_F(Library, TraceRecordsReachTheTraceFile) {
    int result = -1;
    const std::string path = (scratch_ / "trace.bin").string();
    SetDataItem(&result, 1180, path.c_str(), static_cast<std::int32_t>(path.size() + 1));
    TraceStep(6, 1, 3);
    TraceFailure(6, 2, 104);
    FlushTrace();
    std::ifstream in(path, std::ios::binary);
    const std::string file(std::istreambuf_iterator<char>(in), {});
    ASSERT_GE(file.size(), 12u + 2 * 12);
    EXPECT_EQ(file.substr(0, 4), "LWTR");
    EXPECT_EQ(file.size() % 12, 0u);
}

TEST_F(Library, MergeCopiesItemsAndGathersFeedbackItems) {
    int result = -1;
    LibraryInitialize(&result);
    CKeyValue target, source;
    EXPECT_EQ(MergeKeyValue(target, source), 0);
    EXPECT_TRUE(MergeBuffer().empty());
    const Bytes client(16, 7), keys{1, 2}, logs{3}, big{4, 5}, plain{6};
    target.Write(1110, client.data(), 16);
    target.Write(9300, keys.data(), 2);
    target.Write(42, plain.data(), 1);
    source.Write(9400, logs.data(), 1);
    source.Write(10000, big.data(), 2);
    source.Write(43, plain.data(), 1);
    EXPECT_EQ(MergeKeyValue(target, source), 0);
    EXPECT_EQ(target.Count(), 6);
    EXPECT_EQ(MergeBuffer(), (Bytes{1, 2, 3, 4, 5}));
    Bytes back(16);
    std::int32_t length = 16;
    GetDataItem(&result, 1110, back.data(), &length);
    EXPECT_EQ(back, client);
    CKeyValue wrongClient;
    wrongClient.Write(1110, plain.data(), 1);
    EXPECT_EQ(MergeKeyValue(wrongClient, source), 352);
}

TEST_F(Library, NamedItemsLiveInFilesAndTheRegistry) {
    int result = -1;
    LibraryInitialize(&result);
    const Bytes data{1, 2, 3, 4, 5};
    std::int32_t length = 5;
    Bytes copy = data;
    EXPECT_EQ(NamedItemOperation(4, 10, 77, &length, copy.data(), nullptr), 0);
    Bytes back(5);
    length = 5;
    EXPECT_EQ(NamedItemOperation(3, 10, 77, &length, back.data(), nullptr), 0);
    EXPECT_EQ(back, data);
    EXPECT_EQ(NamedItemOperation(1, 10, 77, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(NamedItemOperation(3, 10, 77, &length, back.data(), nullptr), 102);
    EXPECT_EQ(NamedItemOperation(1, 5, 77, nullptr, nullptr, nullptr), 0);  // missing value: fine
    length = 5;
    EXPECT_EQ(NamedItemOperation(4, 7, 77, &length, copy.data(), nullptr), 372);  // a lock name

    RegistryService()->SecureKey(&result);
    ASSERT_EQ(result, 0);
    length = 5;
    EXPECT_EQ(RegistryItemOperation(4, 77, &length, copy.data()), 0);
    std::int32_t size = 0;
    EXPECT_EQ(RegistryItemOperation(3, 77, &size, nullptr), 0);
    EXPECT_EQ(size, 5);
    size = 2;
    EXPECT_EQ(RegistryItemOperation(3, 77, &size, back.data()), 105);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(NamedItemOperation(1, 5, 77, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(RegistryItemOperation(3, 77, &size, nullptr), 323);
}

}  // namespace
