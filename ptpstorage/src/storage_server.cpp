#include "storage_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/crypto.h"
#include "platform/text.h"

namespace ptpstorage {

using ptp::ResponseCode;
using ptp::ToU16;

namespace {

constexpr std::size_t kComponentLimit = 64;

// Only letters, digits, '_' and '-' name anything in the folder.
std::string SafeComponent(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (out.size() == kComponentLimit)
            break;
        const bool keep = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                          (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        out += keep ? char(c) : '_';
    }
    return out;
}

void Log(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

VLStorageServer::~VLStorageServer() {
    EndThread();
}

std::string VLStorageServer::TemporaryName(const std::u16string& deviceId,
                                           const std::u16string& name, const std::u16string& second,
                                           std::uint32_t size, std::uint16_t protection) {
    // The readable part may fold different texts into one; the digest of the
    // exact texts keeps their files apart.
    std::u16string exact = deviceId + u'\0' + name + u'\0' + second;
    std::string raw =
        platform::Utf16ToUtf8(exact) + std::to_string(size) + ':' + std::to_string(protection);
    std::uint8_t digest[32] = {};
    (void)platform::crypto::Digest(
        platform::crypto::DigestKind::Sha256,
        std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()), digest);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", digest[0], digest[1], digest[2], digest[3]);
    return SafeComponent(deviceId) + "_" + SafeComponent(name) + "_" + SafeComponent(second) + "_" +
           std::to_string(size) + "-" + hex + ".tmp" + std::to_string(std::int16_t(protection));
}

std::uint32_t VLStorageServer::ChunkSize(const std::u16string& productId) {
    long value = 0;
    for (char16_t c : productId) {
        if (c < u'0' || c > u'9' || value > 100000)
            break;
        value = value * 10 + (c - u'0');
    }
    return value < 442 ? 0x100000 : 0x800000;
}

bool VLStorageServer::LoadPlugin() {
    auto library = platform::DynamicLibrary::Load(platform::Utf16ToUtf8(pluginName_));
    if (!library) {
        Log("storage plug-in " + platform::Utf16ToUtf8(pluginName_) +
            " not loaded: " + platform::DynamicLibrary::LastLoadError());
        return false;
    }
    auto create = library->Bind<int(StSvrPlugin**, const StSvrPlParams*)>("StSvrPlCreatePlugin");
    params_ = {friendlyName_.c_str(), deviceId_.c_str(), devicePath_.c_str(), serial_.c_str()};
    if (!create || create(&pluginObject_, &params_) != 0) {
        pluginObject_ = nullptr;
        return false;
    }
    plugin_ = std::move(*library);
    return true;
}

void VLStorageServer::ReleasePlugin() {
    if (!plugin_.IsLoaded())
        return;
    if (pluginObject_)
        pluginObject_->Release();
    pluginObject_ = nullptr;
    plugin_.Unload();
}

std::uint16_t VLStorageServer::Download(std::uint32_t handle, std::uint32_t total, int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return ToU16(ResponseCode::GeneralError);
    std::uint64_t offset = std::uint64_t(st.st_size);
    if (offset > total) {  // a leftover of something else: start again
        if (ftruncate(fd, 0) != 0)
            return ToU16(ResponseCode::GeneralError);
        offset = 0;
    }
    if (lseek(fd, off_t(offset), SEEK_SET) < 0)
        return ToU16(ResponseCode::GeneralError);
    const std::uint32_t chunk = ChunkSize(productId_);
    std::uint16_t response = ToU16(ResponseCode::OK);
    std::vector<std::uint8_t> bytes;
    while (offset < total && response == ToU16(ResponseCode::OK)) {
        const PTPI_HRESULT hr =
            GetPartialObject(handle, std::uint32_t(offset), chunk, response, bytes);
        if (hr < 0) {
            status_ = hr;
            return response;
        }
        if (response != ToU16(ResponseCode::OK))
            break;
        if (bytes.empty())
            return ToU16(ResponseCode::IncompleteTransfer);  // never asks again for nothing
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return ToU16(ResponseCode::GeneralError);
            done += std::size_t(n);
        }
        offset += bytes.size();
    }
    if (response == ToU16(ResponseCode::OK) && fdatasync(fd) != 0)
        return ToU16(ResponseCode::GeneralError);
    return response;
}

std::uint16_t VLStorageServer::HandleObject(const NextObject& object) {
    StSvrPlOffer offer{object.name.c_str(), object.second.c_str(), object.size, 0};
    std::uint16_t response = 0, protection = 0;
    if (GetObjectInfo(object.handle, response, protection) >= 0 &&
        response == ToU16(ResponseCode::OK))
        offer.protectionStatus = protection;
    int accept = 0;
    const int offered = pluginObject_->OfferObject(&offer, &accept);
    if (offered != 0)
        return ToU16(ResponseCode::GeneralError);
    if (!accept)
        return ToU16(ResponseCode::OK);
    if (tempFolder_.empty())
        return ToU16(ResponseCode::GeneralError);
    const std::filesystem::path path =
        tempFolder_ /
        TemporaryName(deviceId_, object.name, object.second, object.size, offer.protectionStatus);
    // A new file exclusively; a leftover only when it is a plain file of ours.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
                        st.st_nlink != 1)) {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        return ToU16(ResponseCode::GeneralError);
    std::uint16_t result = Download(object.handle, object.size, fd);
    close(fd);
    std::error_code ec;
    if (status_ < 0)
        return result;  // the connection went: the partial file stays for a later resume
    if (result == ToU16(ResponseCode::IncompleteTransfer)) {
        std::filesystem::remove(path, ec);
        return result;
    }
    if (result != ToU16(ResponseCode::OK)) {
        std::filesystem::remove(path, ec);
        return ToU16(ResponseCode::GeneralError);
    }
    const std::u16string widePath = platform::Utf8ToUtf16(path.string());
    const int delivered = pluginObject_->DeliverObject(&offer, widePath.c_str());
    std::filesystem::remove(path, ec);
    return delivered == 0 ? ToU16(ResponseCode::OK) : ToU16(ResponseCode::GeneralError);
}

void VLStorageServer::Run() {
    status_ = Connect();
    std::uint16_t response = 0;
    auto good = [this] { return status_ >= 0 && !IsStopped(); };
    if (good()) {
        DeviceInfoFields info;
        const PTPI_HRESULT hr = GetDeviceInfo(response, info);
        if (hr >= 0 && response == ToU16(ResponseCode::OK)) {
            devicePath_ = info.model;  // the plug-in gets the model in this place
            serial_ = info.serialNumber;
        }
    }
    bool pluginLoaded = false;
    if (good()) {
        pluginLoaded = LoadPlugin();
        if (!pluginLoaded)
            status_ = ptpi::kFail;
    }
    if (good() && (OpenSession(response) < 0 || response != ToU16(ResponseCode::OK)))
        status_ = ptpi::kFail;
    NextObject next;
    std::uint16_t last = 0;
    if (good()) {
        std::vector<std::uint8_t> data;
        status_ = NextObjectRequest(ToU16(ResponseCode::OK), last, data);
        if (status_ >= 0 && last == ToU16(ResponseCode::OK) && !ParseNextObject(data, next))
            status_ = ptpi::kFail;
    }
    while (next.kind != 1 && good() && last == ToU16(ResponseCode::OK)) {
        const std::uint16_t result =
            next.kind == 2 ? HandleObject(next) : ToU16(ResponseCode::GeneralError);
        if (!good())
            break;
        std::vector<std::uint8_t> data;
        status_ = NextObjectRequest(result, last, data);
        if (status_ >= 0 && last == ToU16(ResponseCode::OK) && !ParseNextObject(data, next))
            status_ = ptpi::kFail;
    }
    Teardown();
    if (pluginLoaded)
        ReleasePlugin();
}

}  // namespace ptpstorage
