/*
 * Checks the value semantics of the library's data records: who owns the bytes after a copy, which
 * fields equality looks at, which defaults a new record has, and what a move leaves behind. Each
 * test builds its own objects, so the order of the tests does not matter.
 */
#include "runtime/data_records.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Buffer, CopiesOwnTheirBytes) {
    CZvqBuffer empty;
    CZvqBuffer copy(empty);
    EXPECT_EQ(copy.GetBuffer(), nullptr);
    EXPECT_EQ(copy.GetSize(), 0u);
    EXPECT_EQ(empty.Allocate(0), nullptr);
    EXPECT_EQ(empty.GetSize(), 0u);

    CZvqBuffer a;
    std::memcpy(a.Allocate(4), "abcd", 4);
    CZvqBuffer b;
    b = a;
    ASSERT_NE(b.GetBuffer(), a.GetBuffer());
    EXPECT_EQ(std::memcmp(b.GetBuffer(), "abcd", 4), 0);
    // Assigns b to itself through a reference; an operator= that freed its buffer before copying
    // would lose the bytes.
    CZvqBuffer& alias = b;
    b = alias;
    EXPECT_EQ(std::memcmp(b.GetBuffer(), "abcd", 4), 0);
    a.Free();
    EXPECT_EQ(a.GetBuffer(), nullptr);
    EXPECT_EQ(std::memcmp(b.GetBuffer(), "abcd", 4), 0);
}

TEST(Records, FtpSettingsIgnoreTheFourthString) {
    CZvqFTPSettingData a, b;
    a.server.InitWithUtf8("ftp.example");
    b.server.InitWithUtf8("ftp.example");
    // The passwords differ, yet the records must compare equal; the folder changed below does
    // count.
    a.password.InitWithUtf8("one");
    b.password.InitWithUtf8("two");
    EXPECT_EQ(a, b);
    b.folder.InitWithUtf8("/up");
    EXPECT_NE(a, b);
}

TEST(Records, GeotagEmptinessAndEquality) {
    CZvqGeotagData g;
    EXPECT_TRUE(g.IsEmpty());
    g.hasLongitude = 1;
    EXPECT_FALSE(g.IsEmpty());
    CZvqGeotagData h = g;
    // Neither the timestamp nor the map datum takes part in equality, while latitude does.
    h.timestamp = 99;
    h.mapDatum.InitWithUtf8("WGS-84");
    EXPECT_EQ(g, h);
    h.latitude = 1.5;
    EXPECT_NE(g, h);
    EXPECT_EQ(CZvqGeotagData::CZvqGeotagDMS(1, 2, 3), CZvqGeotagData::CZvqGeotagDMS(1, 2, 3));
}

TEST(Records, RenameDefaultsAndOriginal) {
    CZvqRenameData r;
    const std::int32_t before[7] = {0, 0, 0, 1, 3, 1, 3};
    EXPECT_EQ(std::memcmp(r.settings, before, sizeof before), 0);
    r.SetToOriginal();
    // Only the first three settings change; the other four keep their defaults.
    const std::int32_t after[7] = {3, 3, 4, 1, 3, 1, 3};
    EXPECT_EQ(std::memcmp(r.settings, after, sizeof after), 0);
    EXPECT_EQ(r.options[0], 10);
}

TEST(Records, DragDataMoveEmptiesTheSource) {
    CZvqDragData a;
    a.items = {1, 2, 3};
    CZvqDragData b(std::move(a));
    EXPECT_EQ(b.items.size(), 3u);
    EXPECT_TRUE(a.items.empty());
}

TEST(Records, ImagePropertiesCompareTheirList) {
    CZvqImagePropertyData a, b;
    a.areas.push_back({0.1f, 0.2f, 0.3f, 0.4f, 1});
    b = a;
    EXPECT_EQ(a, b);
    // The areas are compared by content, so one changed field in one element is enough.
    b.areas[0].kind = 2;
    EXPECT_NE(a, b);
    CZvqTransferSourceData t;
    EXPECT_FALSE(t.IsEffectiveImageSize());
    t.imageWidth = t.imageHeight = 10;
    EXPECT_TRUE(t.IsEffectiveImageSize());
}

}  // namespace
