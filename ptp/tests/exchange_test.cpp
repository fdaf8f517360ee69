// The engine replays recorded exchanges: for each command in the file it must
// send exactly the recorded containers and read the recorded answers as the
// recorded result. The simulated transmitter replays the same files from its
// side, so a change of framing made on both sides still fails.
#include <gtest/gtest.h>

#include <deque>

#include "exchange_file.h"
#include "ptp/engine.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ptp::testing::Container;

class Replay : public ptp::Transport {
public:
    ptp::EngineError Write(std::span<const std::uint8_t> c, std::chrono::milliseconds) override {
        written.emplace_back(c.begin(), c.end());
        return ptp::EngineError::None;
    }
    ptp::EngineError Read(Bytes& out, std::size_t maxBytes, std::chrono::milliseconds) override {
        if (answers.empty())
            return ptp::EngineError::Timeout;
        out = answers.front();
        answers.pop_front();
        if (out.size() > maxBytes)
            out.resize(maxBytes);
        return ptp::EngineError::None;
    }
    std::vector<Bytes> written;
    std::deque<Bytes> answers;
};

TEST(RecordedExchangeTest, EngineSendsAndReadsWhatWasRecorded) {
    auto files = ptp::testing::ExchangeFiles(LW_TEST_DATA_DIR);
    ASSERT_GE(files.size(), 2u);
    for (const auto& path : files) {
        auto file = ptp::testing::ReadExchangeFile(path);
        ASSERT_FALSE(file.containers.empty()) << path;
        Replay wire;
        ptp::TransactionEngine engine(wire, std::chrono::milliseconds(10));
        const auto& cs = file.containers;
        for (std::size_t at = 0; at < cs.size();) {
            // One transaction: its command, an optional data phase, the response.
            const Container& command = cs[at];
            ASSERT_TRUE(command.fromHost && command.Kind() == 1) << path << " #" << at;
            std::size_t end = at + 1;
            while (end < cs.size() && !(cs[end].fromHost && cs[end].Kind() == 1))
                ++end;
            ptp::Request request{command.Code(), 0, {}};
            for (std::size_t p = 12; p < command.bytes.size(); p += 4)
                request.params[request.paramCount++] = command.U32At(p);
            ptp::DataPhase phase = ptp::DataPhase::None;
            Bytes dataOut, dataIn;
            std::vector<Bytes> sent = {command.bytes};
            wire.answers.clear();
            for (std::size_t i = at + 1; i < end; ++i) {
                if (cs[i].fromHost) {
                    phase = ptp::DataPhase::Out;
                    dataOut = cs[i].Payload();
                    sent.push_back(cs[i].bytes);
                } else {
                    if (cs[i].Kind() == 2) {
                        phase = ptp::DataPhase::In;
                        dataIn = cs[i].Payload();
                    }
                    wire.answers.push_back(cs[i].bytes);
                }
            }
            if (request.code == 0x90ED || request.code == 0x1001 || request.code == 0x1014)
                phase = ptp::DataPhase::In;  // the device may skip the phase with a failure
            const Container& response = cs[end - 1];
            wire.written.clear();
            ptp::Result r = engine.Transact(request, phase, dataOut, 0x1400);
            EXPECT_EQ(wire.written, sent) << path << " #" << at;
            EXPECT_EQ(r.error, ptp::EngineError::None) << path << " #" << at;
            EXPECT_EQ(r.responseCode, response.Code()) << path << " #" << at;
            EXPECT_EQ(r.data, dataIn) << path << " #" << at;
            EXPECT_EQ(r.paramCount, (response.bytes.size() - 12) / 4) << path << " #" << at;
            at = end;
        }
    }
}

}  // namespace
