// One PTP session with the simulated camera through the transport library,
// for the tests of the camera's operations.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/scratch.h"
#include "ptpip/ptpi.h"
#include "ptpipcam/camera.h"

namespace ptpip::testing {

using Bytes = std::vector<std::uint8_t>;

struct CameraSession {
    platform::testing::ScratchDir scratch;
    PTPI_TRANSPORT* t = nullptr;
    PTPI_DEV* d = nullptr;
    explicit CameraSession(ptpipcam::Camera& cam) {
        EXPECT_EQ(PtpiCreateTransport(&t), ptpi::kOk);
        EXPECT_EQ(t->vtbl->OpenDevice(t, cam.Url().c_str(), 0, &d), ptpi::kOk);
    }
    ~CameraSession() {
        if (d)
            d->vtbl->Release(d);
        t->vtbl->Release(t);
    }
    // One transaction with a data phase in (when the camera sends one); the
    // first failure of the library, else kOk.
    PTPI_HRESULT Try(std::uint16_t code, std::vector<std::uint32_t> params, Bytes* in,
                     PTPI_RESPONSE& r) {
        PTPI_COMMAND c{};
        c.operationCode = code;
        c.paramCount = static_cast<std::uint32_t>(params.size());
        for (std::size_t i = 0; i < params.size(); ++i)
            c.params[i] = params[i];
        std::uint32_t n = 0;
        PTPI_HRESULT hr = d->vtbl->SendCmd(d, &c);
        if (hr == ptpi::kOk)
            hr = d->vtbl->WaitAck(d, &n);
        Bytes data(hr == ptpi::kOk ? n : 0);
        std::uint64_t got = n;
        if (hr == ptpi::kOk && n)
            hr = d->vtbl->ReadData(d, data.data(), &got);
        if (in)
            *in = data;
        r = PTPI_RESPONSE{};
        return hr == ptpi::kOk ? d->vtbl->GetRsp(d, &r) : hr;
    }
    std::uint16_t Run(std::uint16_t code, std::vector<std::uint32_t> params, Bytes* in = nullptr,
                      PTPI_RESPONSE* response = nullptr) {
        PTPI_RESPONSE r{};
        EXPECT_EQ(Try(code, std::move(params), in, r), ptpi::kOk) << "operation " << code;
        if (response)
            *response = r;
        return r.responseCode;
    }
};

}  // namespace ptpip::testing
