// The storage host's worker: pulls the objects a device offers, one after
// the other, and hands each to the storage plug-in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "initiator.h"
#include "ptpstorage/storage_plugin.h"

namespace ptpstorage {

class VLStorageServer final : public VLPTPInitiator {
public:
    VLStorageServer() = default;
    ~VLStorageServer() override;

    void SetPluginName(std::u16string name) { pluginName_ = std::move(name); }
    void SetDeviceId(std::u16string id) { deviceId_ = std::move(id); }
    void SetFriendlyName(std::u16string name) { friendlyName_ = std::move(name); }
    void SetProductId(std::u16string id) { productId_ = std::move(id); }
    // Where partial downloads wait: a private folder of this user (made 0700).
    void SetTemporaryFolder(std::filesystem::path folder) { tempFolder_ = std::move(folder); }

    // The temporary file's name for an object, every part made safe (empty
    // when no safe name can be made).
    static std::string TemporaryName(const std::u16string& deviceId, const std::u16string& name,
                                     const std::u16string& second, std::uint32_t size,
                                     std::uint16_t protection);
    // Bytes per GetPartialObject for a product id given as decimal text.
    static std::uint32_t ChunkSize(const std::u16string& productId);

protected:
    void Run() override;

private:
    bool LoadPlugin();
    void ReleasePlugin();
    // Handles one offered object; the code for the device, and the status.
    std::uint16_t HandleObject(const NextObject& object);
    std::uint16_t Download(std::uint32_t handle, std::uint32_t total, int fd);

    std::u16string pluginName_, deviceId_, friendlyName_, productId_, serial_;
    std::filesystem::path tempFolder_;
    platform::DynamicLibrary plugin_;
    StSvrPlugin* pluginObject_ = nullptr;
    StSvrPlParams params_{};
};

}  // namespace ptpstorage
