// The three configuration-file readers from arbitrary text.
#include "device/config_xml.h"
#include "device/device_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    DeviceSession& session = DeviceSession::Instance();
    (void)ConfigXml::ReadCategories(text, session);
    (void)ConfigXml::ReadCameraInfo(text, session);
    (void)ConfigXml::ReadLinks(text, session);
    session.SetCameraPid(size);
    session.LookupCameraCategory();
    (void)session.IsListedDevicePath(u"usb#vid_04b0&pid_1234");
    return 0;
}
