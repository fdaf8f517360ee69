// A path that also answers questions about the item it names: attributes,
// times, size, file type, drive kind, names, link target, existence. Each
// answer is fetched on first use and kept.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/export.h"
#include "runtime/file_path.h"
#include "runtime/time_value.h"

// The library's attribute word; 0 means the query failed.
namespace ZvqAttribute {
inline constexpr std::uint32_t kHidden = 0x00000001;
inline constexpr std::uint32_t kReadOnly = 0x00000002;
inline constexpr std::uint32_t kDeletable = 0x00000004;
inline constexpr std::uint32_t kReadable = 0x00000008;
inline constexpr std::uint32_t kWritable = 0x00000010;
inline constexpr std::uint32_t kFolder = 0x10000000;
}  // namespace ZvqAttribute

// Drive kinds.
namespace ZvqDriveType {
inline constexpr std::uint32_t kLocal = 0x100;
inline constexpr std::uint32_t kOptical = 0x200;
inline constexpr std::uint32_t kRemovable = 0x400;
inline constexpr std::uint32_t kNetwork = 0x800;
}  // namespace ZvqDriveType

class ZVQ_API CZvqFileHandle : public CZvqFilePath {
public:
    CZvqFileHandle() = default;
    CZvqFileHandle(const CZvqFilePath& path);
    CZvqFileHandle(const CZvqFileHandle& other);
    ~CZvqFileHandle() override;
    CZvqFilePath& operator=(const CZvqFilePath& other) override;
    CZvqFileHandle& operator=(const CZvqFileHandle& other);

    void Free() override;
    bool IsEmpty() const override;
    ZvqResult Initialize(const CZvqStringData& text) override;
    using CZvqFilePath::Initialize;

    std::uint32_t GetAttribute();
    static std::uint32_t GetAttribute(const CZvqStringData& path);
    // Only the read-only bit (0x2) of a non-folder is set. Hidden (0x1) is the name's
    // leading period, which only a rename changes: asking for the other state gives
    // 0x1008 and changes nothing.
    ZvqResult SetAttribute(unsigned long attribute);

    // The creation time is 0 where the file system does not keep it. Linux keeps no
    // call that sets it, so SetCreateTime always gives 0x1008.
    ZvqResult GetCreateTime(CZvqTime* out);
    ZvqResult GetUpdateTime(CZvqTime* out);
    ZvqResult GetAccessTime(CZvqTime* out);
    ZvqResult SetCreateTime(const CZvqTime& time);
    ZvqResult SetUpdateTime(const CZvqTime& time);
    ZvqResult SetAccessTime(const CZvqTime& time);
    std::uint32_t GetFileSizeHigh();
    std::uint32_t GetFileSizeLow();
    // Keeps the cached answers.
    ZvqResult Update() { return ZvqResultCode::kOk; }

    std::uint32_t GetFileType();
    static std::uint32_t GetFileType(const CZvqStringData& path);
    std::uint32_t GetDriveTypeW();

    // The full path's last component (the whole path when it ends in a separator).
    ZvqResult GetActualName(CZvqStringData& out);
    // The name a file manager shows for the item.
    ZvqResult GetDisplayName(CZvqStringData& out);

    bool IsExist();
    // A symbolic link stands for a shell link here.
    bool IsLink();
    ZvqResult GetLinkPath(CZvqStringData* out);

    bool IsEqualActually(const CZvqFilePath& other) const;
    bool IsEqualRootPathActually(const CZvqFilePath& other) const;
    bool IsEqualVirtually(const CZvqFilePath& other) const;
    bool IsEqualRootPath(const CZvqFilePath& other) const;
    bool IsVirtually() const;
    ZvqResult ConvertActualPath(CZvqFilePath* out) const;
    // Appends new paths (the caller deletes them) naming the item through each junction.
    ZvqResult ConvertVirtualPath(std::vector<CZvqFilePath*>& out) const;

private:
    ZVQ_LOCAL void ResetCaches();
    ZVQ_LOCAL void CopyCaches(const CZvqFileHandle& other);
    ZVQ_LOCAL void LoadAttributeTimeSize();
    ZVQ_LOCAL std::uint32_t VolumeWriteBit(const CZvqStringData& fullPath);

    const ZvqItemIdList* lastItem_ = nullptr;
    CZvqStringData actualName_, displayName_;
    std::uint32_t attribute_ = 0xFFFFFFFF;
    std::uint32_t fileType_ = 0xFFFFFFFF;
    std::uint32_t driveType_ = 0xFFFFFFFF;
    bool loaded_ = false;
    CZvqTime createTime_, updateTime_, accessTime_;
    std::uint32_t sizeHigh_ = 0, sizeLow_ = 0;
};
