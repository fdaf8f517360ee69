// A transport library of the older generation, exporting the twelve flat
// entries (built also without PtpCancelGetEvt, and with PtpiCreateTransport
// as well), so that the binding's adapters have something real to load.
#include <cstdint>
#include <string>

#include "ptpip/ptpi.h"

struct FlatState {
    int openEnums = 0;
    int createEnumCalls = 0;
    int openDevices = 0;
    int lastOperation = 0;
    void* lastHandle = nullptr;
    std::uint32_t lastFlags = 0;
};

namespace {
FlatState g_state;
int g_deviceToken;
}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT FlatState* FlatTestState() {
    return &g_state;
}

EXPORT PTPI_HRESULT PtpCreateEnum(std::uint32_t flags, PTPI_ENUM_ROUTINE, void*, void** handle) {
    ++g_state.createEnumCalls;
    ++g_state.openEnums;
    g_state.lastFlags = flags;
    *handle = &g_state;
    return 0;
}
EXPORT PTPI_HRESULT PtpCloseEnum(void*) {
    --g_state.openEnums;
    return 0;
}
EXPORT PTPI_HRESULT PtpOpenDevice(const char16_t* url, std::uint32_t, void** handle) {
    if (std::u16string(url) == u"fail")
        return static_cast<PTPI_HRESULT>(0x80070037);
    ++g_state.openDevices;
    *handle = &g_deviceToken;
    return 0;
}
EXPORT PTPI_HRESULT PtpCloseDevice(void*) {
    --g_state.openDevices;
    return 0;
}
EXPORT PTPI_HRESULT PtpSendCmd(void* h, PTPI_COMMAND* c) {
    g_state.lastHandle = h;
    g_state.lastOperation = c->operationCode;
    return 0;
}
EXPORT PTPI_HRESULT PtpWriteData(void*, const void*, std::uint64_t*) {
    return 0;
}
EXPORT PTPI_HRESULT PtpWaitAck(void*, std::uint32_t* n) {
    *n = 0;
    return 0;
}
EXPORT PTPI_HRESULT PtpReadData(void*, void*, std::uint64_t*) {
    return 0;
}
EXPORT PTPI_HRESULT PtpGetRsp(void*, PTPI_RESPONSE* r) {
    r->responseCode = 0x2001;
    return 0;
}
EXPORT PTPI_HRESULT PtpCancelTransaction(void*, std::uint32_t) {
    return 0;
}
EXPORT PTPI_HRESULT PtpGetEvt(void*, PTPI_EVENT*) {
    return static_cast<PTPI_HRESULT>(0x800703E3);
}
#ifndef LW_FLAT_NO_CANCEL_GET_EVT
EXPORT PTPI_HRESULT PtpCancelGetEvt(void*) {
    return 0;
}
#endif
#ifdef LW_FLAT_WITH_CREATE
EXPORT PTPI_HRESULT PtpiCreateTransport(PTPI_TRANSPORT** t) {
    *t = nullptr;
    return static_cast<PTPI_HRESULT>(0x80004005);  // tells the test this entry was the one used
}
#endif
