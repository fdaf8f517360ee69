/*
 * Runs a PTP session with one device on a thread of its own and decodes the little-endian datasets
 * the device returns. Run connects, reads the device information, opens the session and then keeps
 * an event listener going until a stop is requested or the listener ends, after which Teardown
 * releases everything. The requests all pass through Transaction, which takes them from command to
 * response in a fixed order. They report the transport result and the PTP response code
 * separately, so a caller has to check both. Stop and Teardown use the device pointer under the
 * lock, because they may run on different threads.
 */
#include "initiator.h"

#include <algorithm>

#include "ptpip/binding.h"

namespace ptpstorage {

using ptp::ResponseCode;
using ptp::ToU16;

using platform::Millis;

namespace {

// Passed to IsStopped between attempts, so a stop request also ends the retries.
constexpr Millis kDeviceInfoRetry{250};
constexpr Millis kListenerWait{2000};
constexpr std::size_t kMaxDataIn = 64u << 20;  // far above any chunk the server asks for

// The parameters are copied without a bounds check and must fit the command's array; the callers
// here pass at most three. The data-out size stays 0 until Transaction sets it.
PTPI_COMMAND Command(ptp::OperationCode op, std::initializer_list<std::uint32_t> params) {
    PTPI_COMMAND c{};
    c.operationCode = ToU16(op);
    c.paramCount = std::uint32_t(params.size());
    std::copy(params.begin(), params.end(), c.params);
    return c;
}

}  // namespace

// Compares with what is left instead of adding to at_, so a huge n cannot wrap around. at_ never
// passes the end, which keeps the subtraction valid here and in the other readers.
bool DatasetReader::Skip(std::size_t n) {
    if (data_.size() - at_ < n)
        return false;
    at_ += n;
    return true;
}

bool DatasetReader::U8(std::uint8_t& v) {
    if (data_.size() - at_ < 1)
        return false;
    v = data_[at_++];
    return true;
}

bool DatasetReader::U16(std::uint16_t& v) {
    if (data_.size() - at_ < 2)
        return false;
    // The low byte comes first: 34 12 reads as 0x1234.
    v = std::uint16_t(data_[at_] | data_[at_ + 1] << 8);
    at_ += 2;
    return true;
}

bool DatasetReader::U32(std::uint32_t& v) {
    if (data_.size() - at_ < 4)
        return false;
    // Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would not
    // fit a signed int.
    v = std::uint32_t(data_[at_]) | std::uint32_t(data_[at_ + 1]) << 8 |
        std::uint32_t(data_[at_ + 2]) << 16 | std::uint32_t(data_[at_ + 3]) << 24;
    at_ += 4;
    return true;
}

bool DatasetReader::U64(std::uint64_t& v) {
    std::uint32_t lo, hi;
    // The low half comes first. If only the high half is missing, v is untouched but four bytes
    // have already been consumed.
    if (!U32(lo) || !U32(hi))
        return false;
    v = std::uint64_t(hi) << 32 | lo;
    return true;
}

bool DatasetReader::U16Array(std::vector<std::uint16_t>& v) {
    std::uint32_t count;
    // Dividing the remaining bytes avoids overflow in count * 2 and bounds the resize below: with
    // 7 bytes left, a count of 4 fails because only 3 units fit.
    if (!U32(count) || (data_.size() - at_) / 2 < count)
        return false;
    v.resize(count);
    for (auto& x : v)
        (void)U16(x);
    return true;
}

// The count is in 16-bit units and includes the terminating zero, so 3, 'A', 'B', 0 gives "AB". A
// count of 0 is an empty string with no terminator. A missing terminator fails, with v already
// overwritten.
bool DatasetReader::String(std::u16string& v) {
    std::uint8_t count;
    if (!U8(count))
        return false;
    v.clear();
    if (count == 0)
        return true;
    if ((data_.size() - at_) / 2 < count)
        return false;
    for (std::uint8_t i = 0; i < count; ++i) {
        std::uint16_t unit;
        (void)U16(unit);
        v.push_back(char16_t(unit));
    }
    if (v.back() != u'\0')
        return false;
    v.pop_back();
    return true;
}

// Only the model and the serial number are kept, but the fields before them vary in length and
// must be read to find them. After a failure, out may be partly filled.
bool ParseDeviceInfo(const std::vector<std::uint8_t>& data, DeviceInfoFields& out) {
    DatasetReader r(data);
    std::uint16_t u16;
    std::uint32_t u32;
    std::u16string text;
    std::vector<std::uint16_t> list;
    if (!r.U16(u16) || !r.U32(u32) || !r.U16(u16) || !r.String(text) || !r.U16(u16))
        return false;
    for (int i = 0; i < 5; ++i)
        if (!r.U16Array(list))
            return false;
    std::u16string manufacturer, version;
    return r.String(manufacturer) && r.String(out.model) && r.String(version) &&
           r.String(out.serialNumber);
}

// The fixed fields take 52 bytes, then four strings must follow. protectionStatus is written
// before the rest is checked, so it counts only when the result is true.
bool ParseObjectInfo(const std::vector<std::uint8_t>& data, std::uint16_t& protectionStatus) {
    DatasetReader r(data);
    std::uint32_t u32;
    std::uint16_t u16;
    std::u16string text;
    if (!r.U32(u32) || !r.U16(u16) || !r.U16(protectionStatus) || !r.U32(u32) || !r.U16(u16))
        return false;
    for (int i = 0; i < 7; ++i)  // thumb size, thumb w/h, image w/h/depth, parent
        if (!r.U32(u32))
            return false;
    if (!r.U16(u16) || !r.U32(u32) || !r.U32(u32))
        return false;
    for (int i = 0; i < 4; ++i)
        if (!r.String(text))
            return false;
    return true;
}

// True means the dataset was readable, not that it offers an object: check that kind is 2 before
// using the other fields, which are reset first so nothing stale remains.
bool ParseNextObject(const std::vector<std::uint8_t>& data, NextObject& out) {
    DatasetReader r(data);
    out = NextObject{};
    if (!r.U8(out.kind))
        return false;
    if (out.kind != 2)
        return true;  // nothing further is read of a dataset that offers no object
    if (!r.U32(out.handle))
        return false;
    return r.String(out.name) && r.U32(out.size) && r.String(out.second) && r.String(out.third);
}

// Bytes 32 to 63, 64 to 95 and 96 to 127 must each contain a non-zero byte. An empty window fails
// too, so a dataset of 70 bytes is rejected and at least 97 are needed.
bool DeviceInfoLooksFilled(const std::vector<std::uint8_t>& data) {
    for (std::size_t window : {32u, 64u, 96u}) {
        const auto begin = data.begin() + std::ptrdiff_t(std::min(window, data.size()));
        const auto end = data.begin() + std::ptrdiff_t(std::min(window + 32, data.size()));
        if (std::none_of(begin, end, [](std::uint8_t b) { return b != 0; }))
            return false;
    }
    return true;
}

VLPTPEventListener::~VLPTPEventListener() {
    Lock();
    // Run may be blocked in GetEvt, where it cannot notice a stop request, so the wait is
    // cancelled before the thread is ended.
    if (device_)
        device_->vtbl->CancelGetEvt(device_);
    queue_.clear();
    Unlock();
    RequestStop();
    EndThread();
}

bool VLPTPEventListener::IsEmpty() {
    Lock();
    const bool empty = queue_.empty();
    Unlock();
    return empty;
}

// Hands out events oldest first; with an empty queue, out is left as it was.
bool VLPTPEventListener::Pop(PTPI_EVENT& out) {
    Lock();
    const bool any = !queue_.empty();
    if (any) {
        out = queue_.front();
        queue_.pop_front();
    }
    Unlock();
    return any;
}

void VLPTPEventListener::Run() {
    while (!IsStopped(kListenerWait)) {
        PTPI_EVENT e{};
        // Called without the lock, so Pop and the destructor are not held up while no event
        // arrives. A failure requests a stop, and the loop condition then ends the thread.
        if (device_->vtbl->GetEvt(device_, &e) < 0) {
            RequestStop();
            continue;
        }
        Lock();
        queue_.push_back(e);
        Unlock();
    }
}

VLPTPInitiator::~VLPTPInitiator() {
    Teardown();
    EndThread();
}

// A loader that succeeds without giving a transport counts as a failure. If opening the device
// fails, transport_ stays set for Teardown to release.
PTPI_HRESULT VLPTPInitiator::Connect() {
    Lock();
    PTPI_HRESULT hr = ptpip::CreateTransportFromDll(transportName_, &transport_);
    if (hr >= 0 && transport_)
        hr = transport_->vtbl->OpenDevice(transport_, devicePath_.c_str(), 0, &device_);
    else if (hr >= 0)
        hr = ptpi::kFail;
    Unlock();
    return hr;
}

PTPI_HRESULT VLPTPInitiator::Transaction(PTPI_COMMAND& command, PTPI_RESPONSE& response,
                                         const std::vector<std::uint8_t>* dataOut,
                                         std::vector<std::uint8_t>* dataIn) {
    // Cleared first because callers copy the response code even when the transaction fails early.
    response = PTPI_RESPONSE{};
    if (!device_)
        return ptpi::kConnectionLost;
    if (dataOut)
        command.dataOutSize = std::uint32_t(dataOut->size());
    PTPI_HRESULT hr = device_->vtbl->SendCmd(device_, &command);
    if (hr < 0)
        return hr;
    if (dataOut) {
        std::uint64_t count = dataOut->size();
        if ((hr = device_->vtbl->WriteData(device_, dataOut->data(), &count)) < 0)
            return hr;
    }
    std::uint32_t length = 0;
    if ((hr = device_->vtbl->WaitAck(device_, &length)) < 0)
        return hr;
    // Both values mean no data here. They exceed kMaxDataIn, so without this step they would be
    // refused below and GetRsp would not be reached.
    if (length == 0xFFFFFFFF || length == 0xFFFF0001)
        length = 0;
    if (length > 0) {
        if (!dataIn || length > kMaxDataIn)
            return ptpi::kFail;
        dataIn->resize(length);
        std::uint64_t count = length;
        if ((hr = device_->vtbl->ReadData(device_, dataIn->data(), &count)) < 0)
            return hr;
        // Shrinks the buffer to the count ReadData reported; the minimum keeps it from growing
        // beyond what was requested.
        dataIn->resize(std::size_t(std::min<std::uint64_t>(count, length)));
    } else if (dataIn) {
        dataIn->clear();
    }
    return device_->vtbl->GetRsp(device_, &response);
}

// Tries up to four times while the transaction fails or the dataset looks unfilled. A filled
// dataset that does not parse fails at once, and response is written only once a filled one
// arrives.
PTPI_HRESULT VLPTPInitiator::GetDeviceInfo(std::uint16_t& response, DeviceInfoFields& info) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        PTPI_COMMAND c = Command(ptp::OperationCode::GetDeviceInfo, {});
        PTPI_RESPONSE r;
        std::vector<std::uint8_t> data;
        const PTPI_HRESULT hr = Transaction(c, r, nullptr, &data);
        if (hr >= 0 && DeviceInfoLooksFilled(data)) {
            response = r.responseCode;
            return ParseDeviceInfo(data, info) ? ptpi::kOk : ptpi::kFail;
        }
        if (IsStopped(kDeviceInfoRetry))
            break;
    }
    // Run calls this method before OpenSession, so no session is open on that path.
    if (sessionOpen_) {
        std::uint16_t ignored;
        (void)CloseSession(ignored);
    }
    return ptpi::kFail;
}

// Refuses a second session, and treats any returned data as a failure. A response other than OK
// still returns the transport's success, but leaves sessionOpen_ false.
PTPI_HRESULT VLPTPInitiator::OpenSession(std::uint16_t& response) {
    if (sessionOpen_)
        return ptpi::kFail;
    PTPI_COMMAND c = Command(ptp::OperationCode::OpenSession, {1});
    PTPI_RESPONSE r;
    std::vector<std::uint8_t> data;
    PTPI_HRESULT hr = Transaction(c, r, nullptr, &data);
    if (hr >= 0 && !data.empty())
        hr = ptpi::kFail;
    response = r.responseCode;
    if (hr >= 0 && response == ToU16(ResponseCode::OK))
        sessionOpen_ = true;
    return hr;
}

PTPI_HRESULT VLPTPInitiator::CloseSession(std::uint16_t& response) {
    if (!sessionOpen_)
        return ptpi::kFail;
    // Cleared before the request, so a close that fails is not attempted again by Teardown.
    sessionOpen_ = false;
    PTPI_COMMAND c = Command(ptp::OperationCode::CloseSession, {});
    PTPI_RESPONSE r;
    std::vector<std::uint8_t> data;
    PTPI_HRESULT hr = Transaction(c, r, nullptr, &data);
    response = r.responseCode;
    return hr >= 0 && !data.empty() ? ptpi::kFail : hr;
}

PTPI_HRESULT VLPTPInitiator::GetObjectInfo(std::uint32_t handle, std::uint16_t& response,
                                           std::uint16_t& protectionStatus) {
    PTPI_COMMAND c = Command(ptp::OperationCode::GetObjectInfo, {handle});
    PTPI_RESPONSE r;
    std::vector<std::uint8_t> data;
    PTPI_HRESULT hr = Transaction(c, r, nullptr, &data);
    response = r.responseCode;
    // The dataset is parsed only after an OK response; otherwise protectionStatus keeps the
    // caller's value.
    if (hr >= 0 && response == ToU16(ResponseCode::OK) && !ParseObjectInfo(data, protectionStatus))
        hr = ptpi::kFail;
    return hr;
}

PTPI_HRESULT VLPTPInitiator::GetPartialObject(std::uint32_t handle, std::uint32_t offset,
                                              std::uint32_t max, std::uint16_t& response,
                                              std::vector<std::uint8_t>& bytes) {
    PTPI_COMMAND c = Command(ptp::OperationCode::GetPartialObject, {handle, offset, max});
    PTPI_RESPONSE r;
    const PTPI_HRESULT hr = Transaction(c, r, nullptr, &bytes);
    response = r.responseCode;
    return hr;
}

PTPI_HRESULT VLPTPInitiator::NextObjectRequest(std::uint16_t resultCode, std::uint16_t& response,
                                               std::vector<std::uint8_t>& data) {
    PTPI_COMMAND c = Command(ptp::OperationCode::GetNextObject, {resultCode});
    PTPI_RESPONSE r;
    const PTPI_HRESULT hr = Transaction(c, r, nullptr, &data);
    response = r.responseCode;
    return hr;
}

// Cancelling frees the thread from a transaction in progress. The lock must be dropped before
// Join, because the thread's own Teardown takes it and the two would otherwise wait for each
// other.
void VLPTPInitiator::Stop() {
    Lock();
    if (device_)
        device_->vtbl->CancelTransaction(device_, ptpi::kCurrentTransaction);
    Unlock();
    RequestStop();
    (void)Join();
}

// The session is closed while the device still exists, and the device is released before its
// transport. Nulling both pointers makes a second call harmless, as when the destructor follows
// Run.
void VLPTPInitiator::Teardown() {
    Lock();
    if (sessionOpen_) {
        std::uint16_t ignored;
        (void)CloseSession(ignored);
    }
    if (device_)
        device_->vtbl->Release(device_);
    device_ = nullptr;
    if (transport_)
        transport_->vtbl->Release(transport_);
    transport_ = nullptr;
    Unlock();
}

void VLPTPInitiator::Run() {
    status_ = Connect();
    DeviceInfoFields info;
    std::uint16_t response = 0;
    if (status_ >= 0 && !IsStopped()) {
        status_ = GetDeviceInfo(response, info);
        if (status_ >= 0 && response != ToU16(ResponseCode::OK))
            status_ = ptpi::kFail;
    }
    if (status_ >= 0 && !IsStopped()) {
        status_ = OpenSession(response);
        if (status_ >= 0 && response != ToU16(ResponseCode::OK))
            status_ = ptpi::kFail;
    }
    if (status_ >= 0 && device_) {
        // The listener borrows device_ and is destroyed at the end of this block, before Teardown
        // releases the device.
        VLPTPEventListener listener(device_);
        listener.Start();
        PTPI_EVENT e;
        // Events are taken off the queue and dropped, so it does not keep growing during a long
        // session.
        while (!IsStopped(Millis(1)) && !listener.Join(Millis(1)))
            (void)listener.Pop(e);
    }
    Teardown();
}

}  // namespace ptpstorage
