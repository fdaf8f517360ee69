// The text and XML profile files, the settings-file decoding and the
// printer-relay name from arbitrary bytes.
#include "device/printer_relay.h"
#include "device/profile_text_file.h"
#include "device/profile_xml_file.h"
#include "profile_test_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TestProfileSession session;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::uint32_t flags = size ? data[0] : 255;
    session.category = size > 1 ? data[1] & 0x0C : 0;
    (void)PrintProfileTXT("unused").Import(bytes, flags);
    std::string text = DecodeSettingsText(bytes);
    (void)PrintProfileXML("unused").ImportText(text, flags);
    (void)PrintrelayXML::ExtractPrinterName(text);
    return 0;
}
