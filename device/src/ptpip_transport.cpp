#include "device/ptpip_transport.h"

#include "device/hightarn_library.h"

namespace {

// Longest identifier taken from the library; a GUID text is 38.
constexpr std::size_t kMaxIdChars = 256;

}  // namespace

bool PtpipTransport::GetDeviceId(std::u16string& text) const {
    text.clear();
    auto library = hightarn_binding::LoadPrivately();
    if (!library)
        return false;
    auto create = library->Bind<LHMRESULT(void**)>("LHMPtpiModuleCreateTransport");
    auto getId = library->Bind<LHMRESULT(void*, char16_t**)>("LHMPtpiTransportGetDeviceID");
    auto release = library->Bind<LHMRESULT(void*)>("LHMPtpiTransportRelease");
    auto freeMemory = library->Bind<void(void*)>("LHMFreeMemory");
    if (!create || !getId || !release)
        return false;
    void* transport = nullptr;
    if (create(&transport) < 0 || !transport) {
        if (transport)
            release(transport);
        return false;
    }
    char16_t* id = nullptr;
    bool ok = getId(transport, &id) >= 0 && id;
    if (ok) {
        std::size_t n = 0;
        while (n < kMaxIdChars && id[n])
            ++n;
        ok = n < kMaxIdChars;
        if (ok)
            text.assign(id, n);
    }
    if (id && freeMemory)
        freeMemory(id);
    release(transport);
    return ok;
}

std::size_t PtpipTransport::IdLengthOf(std::u16string_view text) {
    std::size_t counted = 0;
    for (char16_t c : text) {
        if (c == u'{' || c == u'}' || c == u'-')
            continue;
        if (c & 0x70)
            ++counted;
    }
    return counted / 2;
}

std::size_t PtpipTransport::GetTransportIdLength() const {
    std::u16string text;
    if (!GetDeviceId(text))
        return 0;
    return IdLengthOf(text);
}
