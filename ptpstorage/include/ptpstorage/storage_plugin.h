// What the storage host and a storage plug-in pass to each other. A plug-in
// is a library exporting StSvrPlCreatePlugin.
#pragma once

#include <cstdint>

extern "C" {

struct StSvrPlParams {
    const char16_t* friendlyName;
    const char16_t* deviceId;
    const char16_t* model;
    const char16_t* serialNumber;
};

struct StSvrPlOffer {
    const char16_t* name;
    const char16_t* second;
    std::uint32_t size;
    std::uint16_t protectionStatus;
};

}  // extern "C"

// The plug-in's object, called in slot order: Release, (unused), OfferObject,
// DeliverObject.
class StSvrPlugin {
public:
    virtual void Release() = 0;
    virtual int Reserved() = 0;
    virtual int OfferObject(const StSvrPlOffer* offer, int* accept) = 0;
    virtual int DeliverObject(const StSvrPlOffer* offer, const char16_t* path) = 0;

protected:
    ~StSvrPlugin() = default;
};

extern "C" {
typedef int (*PFN_StSvrPlCreatePlugin)(StSvrPlugin** plugin, const StSvrPlParams* params);
}
