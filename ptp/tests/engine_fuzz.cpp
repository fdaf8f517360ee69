// Arbitrary bytes as a device's answers to one transaction of each data
// phase: the engine never reads past them and never reports success for a
// malformed exchange.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>

#include "ptp/engine.h"

namespace {

// Splits the input into the containers the device "sends": each a u16 length then bytes.
class ReplayTransport : public ptp::Transport {
public:
    ReplayTransport(const std::uint8_t* data, std::size_t size) {
        std::size_t at = 0;
        while (at + 2 <= size) {
            std::size_t n = data[at] | data[at + 1] << 8;
            at += 2;
            n = std::min(n, size - at);
            answers_.emplace_back(data + at, data + at + n);
            at += n;
        }
    }
    ptp::EngineError Write(std::span<const std::uint8_t>, std::chrono::milliseconds) override {
        return ptp::EngineError::None;
    }
    ptp::EngineError Read(std::vector<std::uint8_t>& out, std::size_t maxBytes,
                          std::chrono::milliseconds) override {
        if (answers_.empty())
            return ptp::EngineError::Timeout;
        out = std::move(answers_.front());
        answers_.pop_front();
        if (out.size() > maxBytes)
            out.resize(maxBytes);
        return ptp::EngineError::None;
    }

private:
    std::deque<std::vector<std::uint8_t>> answers_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (auto phase : {ptp::DataPhase::None, ptp::DataPhase::In, ptp::DataPhase::Out}) {
        ReplayTransport transport(data, size);
        ptp::TransactionEngine engine(transport, std::chrono::milliseconds(1));
        ptp::Request request{0x90EB, 1, {7}};
        std::uint8_t out[4] = {1, 2, 3, 4};
        ptp::Result r = engine.Transact(request, phase, out, 64);
        if (r.data.size() > 64 || r.paramCount > ptp::kMaxParams)
            std::abort();
        if (r.error != ptp::EngineError::None && (r.responseCode != 0 || !r.data.empty()))
            std::abort();
        if (phase != ptp::DataPhase::In && !r.data.empty())
            std::abort();
    }
    return 0;
}
