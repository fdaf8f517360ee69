// Fuzzes the device with whatever a responder may send after the handshakes:
// the input goes out on the command connection (up to a zero byte pair) and
// the event connection (the rest), then the responder hangs up. The device
// runs one transaction through every phase; nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ptpip/ptpi.h"
#include "scripted_responder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ptpip;
    static PTPI_TRANSPORT* transport = [] {
        PTPI_TRANSPORT* t = nullptr;
        PtpiCreateTransport(&t);
        return t;
    }();
    std::size_t split = size;
    for (std::size_t i = 0; i + 1 < size; ++i)
        if (data[i] == 0xFF && data[i + 1] == 0xFF)
            split = i;
    std::vector<std::uint8_t> command(data, data + split);
    std::vector<std::uint8_t> event(data + (split < size ? split + 2 : size), data + size);

    testing::Script script;
    script.version = size > 0 && (data[0] & 1) ? kProtocolVersion : 0;
    script.run = [&](TcpSocket& c, TcpSocket& e) {
        std::vector<std::uint8_t> request;
        testing::ReadAny(c, request);
        testing::SendBytes(e, event);
        testing::SendBytes(c, command);
        c.Abort();
        e.Abort();
    };
    testing::ScriptedResponder responder(script);
    PTPI_DEV* d = nullptr;
    std::u16string url = responder.Url();
    if (transport->vtbl->OpenDevice(transport, url.c_str(), 0, &d) != ptpi::kOk)
        return 0;
    PTPI_COMMAND cmd{};
    cmd.operationCode = 0x1001;
    std::uint32_t length = 0;
    if (d->vtbl->SendCmd(d, &cmd) == ptpi::kOk && d->vtbl->WaitAck(d, &length) == ptpi::kOk) {
        std::vector<std::uint8_t> buf(4096);
        for (int i = 0; i < 64; ++i) {
            std::uint64_t n = buf.size();
            if (d->vtbl->ReadData(d, buf.data(), &n) != ptpi::kOk || n == 0)
                break;
        }
        PTPI_RESPONSE r{};
        d->vtbl->GetRsp(d, &r);
    }
    PTPI_EVENT e{};
    d->vtbl->CancelGetEvt(d);
    d->vtbl->Release(d);
    (void)e;
    return 0;
}
