#include "foundation/store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "foundation/foundation.h"
#include "foundation/key_value.h"
#include "foundation/services.h"
#include "platform/testing/scratch.h"
#include "test_util.h"

namespace {

using namespace foundation;
using lwtest::Bytes;

class Store : public testing::Test {
protected:
    void SetUp() override {
        int result = 0;
        LibraryTerminate(&result);
        // Stored items go to this case's own machine folder.
        setenv("ZORVEL_MACHINE_DIR", (scratch_ / "machine").c_str(), 1);
    }
    void TearDown() override { unsetenv("ZORVEL_MACHINE_DIR"); }

    static Bytes Entry(std::uint16_t id, const char* name) {
        Bytes e(kLogEntrySize, 0);
        std::strcpy(reinterpret_cast<char*>(e.data() + 640), name);
        e[kLogEntryIdOffset] = static_cast<std::uint8_t>(id);
        e[kLogEntryIdOffset + 1] = static_cast<std::uint8_t>(id >> 8);
        return e;
    }
    static std::string StoredPath(std::uint16_t logId, std::int32_t kind) {
        int result = -1;
        std::int32_t size = 0;
        NamingService()->GetName(&result, "ZorvelFoundation", logId, kind, &size, nullptr);
        std::string name(static_cast<std::size_t>(size), '\0');
        NamingService()->GetName(&result, "ZorvelFoundation", logId, kind, &size, name.data());
        return name.c_str();
    }
    platform::testing::ScratchDir scratch_;
};

TEST_F(Store, ItemsRoundTripEncipheredAndDamageIsDetected) {
    const Bytes secret = lwtest::Text("usage record of 30 bytes here.");
    int result = -1;
    ProtectedStoreWrite(&result, 3, kStoredEntryItems, static_cast<std::int32_t>(secret.size()),
                        secret.data());
    ASSERT_EQ(result, 0);
    std::ifstream in(StoredPath(3, kStoredEntryItems), std::ios::binary);
    std::string file(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(file.find("usage record"), std::string::npos);  // not in clear
    std::int32_t length = 0;
    ProtectedStoreRead(&result, 3, kStoredEntryItems, nullptr, &length);
    ASSERT_EQ(result, 0);
    Bytes back(static_cast<std::size_t>(length));
    ProtectedStoreRead(&result, 3, kStoredEntryItems, back.data(), &length);
    EXPECT_EQ(back, secret);

    // Any changed byte, a cut file or an empty one fails the check.
    const std::string path = StoredPath(3, kStoredEntryItems);
    for (const std::size_t at : {std::size_t{0}, std::size_t{40}, file.size() - 1}) {
        std::string damaged = file;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
        ProtectedStoreRead(&result, 3, kStoredEntryItems, nullptr, &length);
        EXPECT_EQ(result, 302) << at;
    }
    for (const std::size_t size : {std::size_t{0}, std::size_t{31}, file.size() - 16}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << file.substr(0, size);
        ProtectedStoreRead(&result, 3, kStoredEntryItems, nullptr, &length);
        EXPECT_EQ(result, 302) << size;
    }
    ProtectedStoreRead(&result, 4, kStoredEntryItems, nullptr, &length);
    EXPECT_EQ(result, 102);  // nothing stored
}

TEST_F(Store, PendingEntriesAreListedLoadedAndDeleted) {
    int result = -1;
    std::int32_t count = -1;
    GetLogEntryList(&result, nullptr, &count);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(count, 0);
    for (const auto& e : {Entry(7, "seven"), Entry(9, "nine"), Entry(7, "seven again")}) {
        AddLogEntry(&result, e.data());
        ASSERT_EQ(result, 0);
    }
    AddLogEntry(&result, Entry(0, "no id").data());
    EXPECT_EQ(result, 372);
    GetLogEntryList(&result, nullptr, &count);
    ASSERT_EQ(count, 2);
    Bytes all(static_cast<std::size_t>(count) * kLogEntrySize);
    GetLogEntryList(&result, all.data(), &count);
    EXPECT_STREQ(reinterpret_cast<const char*>(all.data() + 640), "seven again");

    // The entry's items survive a restart of the library.
    const Bytes name = lwtest::Text("nine");
    SetDataItem(&result, 5010, name.data(), 4);
    SaveLogEntryItems(&result, 9);
    ASSERT_EQ(result, 0);
    LibraryTerminate(&result);
    LoadLogEntry(&result, 9);
    ASSERT_EQ(result, 0);
    LoadLogEntry(&result, 9);
    EXPECT_EQ(result, 101);  // locked while loaded
    std::int32_t length = 8;
    char back[8] = {};
    GetDataItem(&result, 5010, back, &length);
    EXPECT_EQ(std::string(back, 4), "nine");
    UnloadLogEntry(&result, 9);
    EXPECT_EQ(result, 0);

    DeleteLogEntry(&result, 9);
    ASSERT_EQ(result, 0);
    GetLogEntryList(&result, nullptr, &count);
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(std::filesystem::exists(StoredPath(9, kStoredEntryItems)));
}

TEST_F(Store, ValueTablesAreSetOnlyOnceLoadedAndSurviveSaving) {
    int result = -1;
    const std::int32_t one = 1;
    ValueTableSet(&result, 0, 1, "", 4, &one, 1);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(ValueTable().empty());  // not loaded in this run yet
    ItemTableOpen(&result, 0);
    ASSERT_EQ(result, 0);
    ItemTableStoreNumber(&result, 0, "", 1);
    ItemTableStoreText(&result, 0, "SendDate", "20240307090501");
    const std::int32_t pair[2] = {1, 2};
    ValueTableSet(&result, 0, 10020, "list", 4, pair, 2);
    ItemTableStoreNumber(&result, 0, "", 2);  // replaces
    ItemTableClose(&result, 0);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(ValueTable().size(), 3u);

    LibraryTerminate(&result);
    ItemTableOpen(&result, 0);
    ASSERT_EQ(result, 0);
    std::int32_t number = -1;
    ItemTableReadNumber(&result, 0, "", -1, &number);
    EXPECT_EQ(number, 2);
    ItemTableReadNumber(&result, 0, "Result1", 7, &number);
    EXPECT_EQ(number, 7);  // missing: the default
    std::int32_t length = 0;
    ItemTableReadText(&result, 0, "SendDate", nullptr, &length);
    ASSERT_EQ(length, 15);
    char text[15];
    ItemTableReadText(&result, 0, "SendDate", text, &length);
    EXPECT_STREQ(text, "20240307090501");
    ItemTableReadText(&result, 0, "none", nullptr, &length);
    EXPECT_EQ(result, 104);
    ASSERT_EQ(ValueTable().size(), 3u);
    EXPECT_EQ(ValueTable()[1].name, "SendDate");
    EXPECT_EQ(ValueTable()[2].groupKey, 10020u);
    ValueTableSet(&result, 0, 1, "big", 1, text, 70000);
    EXPECT_EQ(result, 372);
}

TEST_F(Store, ValueTableDecoderRefusesEveryCut) {
    std::vector<ValueRecord> records = {{5, 1, "a", 4, 2, {1, 0, 0, 0, 2, 0, 0, 0}, 0},
                                        {5, 2, "bc", 1, 3, {'x', 'y', 0}, 0}};
    const Bytes stored = EncodeValueTable(records, 5);
    std::vector<ValueRecord> back;
    ASSERT_TRUE(DecodeValueTable(stored.data(), stored.size(), 5, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].value, (Bytes{'x', 'y', 0}));
    for (std::size_t n = 0; n < stored.size(); ++n)
        EXPECT_FALSE(DecodeValueTable(stored.data(), n, 5, back)) << n;
    Bytes longer = stored;
    longer.push_back(0);
    EXPECT_FALSE(DecodeValueTable(longer.data(), longer.size(), 5, back));

    CKeyValue items;
    items.Write(5010, "abc", 3);
    const Bytes encoded = EncodeItems(items);
    CKeyValue decoded;
    for (std::size_t n = 0; n < encoded.size(); ++n)
        EXPECT_FALSE(DecodeItems(encoded.data(), n, decoded)) << n;
    const Bytes huge{1, 0, 0, 0, 1, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f};
    EXPECT_FALSE(DecodeItems(huge.data(), huge.size(), decoded));
    ASSERT_TRUE(DecodeItems(encoded.data(), encoded.size(), decoded));
    EXPECT_EQ(decoded.Count(), 1);
}

}  // namespace
