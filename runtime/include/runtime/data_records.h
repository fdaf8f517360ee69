// Value records for image, transfer and file-copy work. They hold, copy,
// compare and free their members and do nothing more.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "runtime/buffer.h"
#include "runtime/export.h"
#include "runtime/file_path.h"
#include "runtime/string_data.h"
#include "runtime/time_value.h"

using ZvqValueList = std::vector<std::uint64_t>;

struct ZVQ_API CZvqPoint {
    std::int32_t x = 0, y = 0;
};
struct ZVQ_API CZvqSize {
    std::int32_t cx = 0, cy = 0;
};
struct ZVQ_API CZvqFontData {
    std::uint64_t value = 0;
};
struct ZVQ_API CZvqWindowData {
    std::uint64_t value = 0;
};
struct ZVQ_API CZvqFocusArea {
    std::int32_t kind = 0, left = 0, top = 0, right = 0, bottom = 0;
};

struct ZVQ_API CZvqGeotagData {
    struct ZVQ_API CZvqGeotagDMS {
        double degrees = 0, minutes = 0, seconds = 0;
        CZvqGeotagDMS() = default;
        CZvqGeotagDMS(double d, double m, double s) : degrees(d), minutes(m), seconds(s) {}
        // Exact comparison of the three parts, with no carrying between them: 10, 60, 0 and 11, 0,
        // 0 name the same angle but compare unequal. A NaN part makes a value unequal even to
        // itself.
        bool operator==(const CZvqGeotagDMS& o) const {
            return degrees == o.degrees && minutes == o.minutes && seconds == o.seconds;
        }
        bool operator!=(const CZvqGeotagDMS& o) const { return !(*this == o); }
    };

    // Zero is a real latitude or longitude, so presence is kept in these flags and cannot be read
    // from the numbers.
    std::uint8_t hasLatitude = 0, hasLongitude = 0;
    double latitude = 0, longitude = 0, altitude = 0, direction = 0, speed = 0, accuracy = 0;
    std::uint64_t timestamp = 0;
    std::uint8_t hasTimestamp = 0, hasAltitude = 0;
    CZvqStringData mapDatum;

    // One coordinate flag is enough to make the record non-empty. A record that carries just an
    // altitude or a timestamp still counts as empty.
    bool IsEmpty() const { return hasLatitude == 0 && hasLongitude == 0; }
    // The timestamp, its flag and the datum do not take part.
    bool operator==(const CZvqGeotagData& o) const;
    // Follows operator==, so two records that differ in timestamp alone are not reported as
    // different.
    bool operator!=(const CZvqGeotagData& o) const { return !(*this == o); }
};

struct ZVQ_API CZvqImagePropertyData {
    struct Entry {
        float x = 0, y = 0, width = 0, height = 0;
        std::int32_t kind = 0;
        // Compares member by member, with exact float equality.
        bool operator==(const Entry&) const = default;
    };
    std::int32_t width = 0, height = 0, orientation = 0, rating = 0, label = 0;
    CZvqTime captureTime;
    std::int32_t protect = 0, colorSpace = 0;
    CZvqGeotagData geotag;
    std::vector<Entry> areas;

    bool operator==(const CZvqImagePropertyData& o) const;
    bool operator!=(const CZvqImagePropertyData& o) const { return !(*this == o); }
};

struct ZVQ_API CZvqModuleData {
    std::int32_t id = 0, version = 0, flags = 0;
    CZvqStringData name;
};

struct ZVQ_API CZvqNameData {
    std::uint64_t id = 0;
    CZvqStringData name;
};

struct ZVQ_API CZvqNodeData {
    std::uint64_t id = 0;
    CZvqStringData name;
    std::int32_t kind = 0, state = 0;
    std::uint64_t parent = 0;
    // Links to other records are plain 64-bit numbers, so copying or destroying a node never
    // touches the nodes it refers to.
    ZvqValueList children, files, relations;
};

struct ZVQ_API CZvqFolderData {
    std::uint64_t id = 0, parent = 0;
    // Copying the record joins the path's sharers, which are linked to each other by pointers.
    // Copy it through its constructors or assignment, never bytewise.
    CZvqFilePath path;
    ZvqValueList items;
};

struct ZVQ_API CZvqFileCopyData {
    CZvqFilePath source;
    CZvqStringData name;
};

struct ZVQ_API CZvqFTPSettingData {
    std::int32_t serverType = 0;
    CZvqStringData server, user;
    std::int32_t port = 0;
    CZvqStringData password;  // not compared
    std::uint8_t passive = 0;
    CZvqStringData folder, proxy;
    std::uint8_t useProxy = 0, anonymous = 0;
    std::int32_t proxyPort = 0;

    bool operator==(const CZvqFTPSettingData& o) const;
    // Settings that differ in the password alone give false here, so this test cannot tell that a
    // password has changed.
    bool operator!=(const CZvqFTPSettingData& o) const { return !(*this == o); }
};

struct ZVQ_API CZvqProfileData {
    std::int32_t kind = 0, index = 0;
    CZvqFilePath path;
    // Each copy of the record duplicates these bytes. After a failed allocation the block is null
    // while its size is still non-zero, so check the pointer before reading.
    CZvqBuffer data;
};

class ZVQ_API CZvqProfileImage {
public:
    CZvqProfileImage() = default;
    virtual ~CZvqProfileImage() = default;
    CZvqProfileData profile;
    std::uint64_t id = 0;

protected:
    // Copying is protected so that code holding a base reference cannot slice a derived object;
    // derived classes can still copy their base part.
    CZvqProfileImage(const CZvqProfileImage&) = default;
    CZvqProfileImage& operator=(const CZvqProfileImage&) = default;
};

struct ZVQ_API CZvqRelationData {
    std::uint64_t id = 0;
    CZvqStringData name;
    CZvqFilePath path;
    std::int32_t values[8] = {};
    ZvqValueList sources, targets;
};

struct ZVQ_API CZvqRenameData {
    std::int32_t mode = 0, enabled = 1;
    CZvqStringData prefix, suffix;
    // The defaults are not all zero, so a record must be reset by assigning a fresh one and not by
    // clearing its fields to 0.
    std::int32_t settings[7] = {0, 0, 0, 1, 3, 1, 3};
    std::uint8_t keepOriginal = 0;
    std::int32_t options[9] = {10, 0, 0, 0, 0, 10, 0, 1, 3};
    std::uint8_t useDate = 0, useCounter = 0;

    // The first three settings back to the original-name choice.
    void SetToOriginal() {
        // Starting from the defaults, settings becomes 3, 3, 4, 1, 3, 1, 3. The last four entries,
        // the prefix, the suffix and the options keep their values.
        settings[0] = 3;
        settings[1] = 3;
        settings[2] = 4;
    }
};

struct ZVQ_API CZvqSourceData {
    std::uint64_t id = 0;
    CZvqFilePath path;
    CZvqStringData name;
    std::int32_t kind = 0, state = 0, flags = 0;
    std::uint64_t size = 0, time = 0;
    std::int32_t group = 0, order = 0;
    ZvqValueList related;
};

struct ZVQ_API CZvqTransferSourceData {
    CZvqSourceData source;
    std::int32_t imageWidth = 0, imageHeight = 0;
    std::uint64_t transferred = 0, total = 0;
    // Separate from source.state; setting one leaves the other unchanged.
    std::int32_t state = 0;
    std::uint64_t target = 0;
    std::uint8_t done = 0, failed = 0;
    std::uint64_t session = 0;
    ZvqValueList parts;

    // Both sides must be non-zero: 640 by 0 gives false, as does a fresh record.
    bool IsEffectiveImageSize() const { return imageWidth != 0 && imageHeight != 0; }
};

struct ZVQ_API CZvqDragData {
    ZvqValueList items;
    CZvqDragData() = default;
    // Declaring the move operations below would otherwise delete the implicit copies, so they are
    // requested here.
    CZvqDragData(const CZvqDragData&) = default;
    CZvqDragData& operator=(const CZvqDragData&) = default;
    // The source is guaranteed to be empty afterwards. Being noexcept lets a std::vector of these
    // records move them when it grows.
    CZvqDragData(CZvqDragData&& o) noexcept : items(std::move(o.items)) { o.items.clear(); }
    CZvqDragData& operator=(CZvqDragData&& o) noexcept {
        // Without this test, moving an object onto itself would reach the clear below and lose its
        // items.
        if (this != &o) {
            items = std::move(o.items);
            o.items.clear();
        }
        return *this;
    }
};

struct ZVQ_API CZvqHistogramData {
    std::vector<std::uint32_t> values;
};

struct ZVQ_API CZvqIPTCData {
    // One text per key, in ascending key order. Look up with find, because operator[] adds an
    // empty text for an absent key.
    std::map<std::uint32_t, CZvqStringData> fields;
};

struct ZVQ_API CZvqIPTCPresetData {
    std::map<std::uint32_t, CZvqStringData> fields;
    std::int32_t id = 0;
    CZvqStringData name;
    // Holds texts, not flags, under its own keys; nothing here keeps those keys in step with
    // fields.
    std::map<std::uint32_t, CZvqStringData> enabled;
};
