// What the simulated camera answers to each operation.
#include "camera_impl.h"
#include "datasets.h"

namespace ptpipcam {
namespace {

// A parameter left out of the request reads as 0, so the handlers can index without checking the
// count.
std::uint32_t Param(const ReceivedOperation& op, std::size_t i) {
    return i < op.params.size() ? op.params[i] : 0u;
}

// Handles are 1-based positions in the file list: with two files, 1 and 2 are found, while 0 and 3
// give null. The pointer refers into the options, so it lasts only while that list is unchanged.
const CameraFile* FileOf(const CameraOptions& o, std::uint32_t handle) {
    return handle >= 1 && handle <= o.files.size() ? &o.files[handle - 1] : nullptr;
}

Bytes Array32(const std::vector<std::uint32_t>& v) {
    wire::Writer w;
    PutArray32(w, v);
    return w.Take();
}

Answer DeviceInfo(Camera::Impl& cam, Exchange& x) {
    Bytes info = BuildDeviceInfo(cam.options);
    {
        // The lock covers just the countdown. It is released before the send, so a slow peer does
        // not hold up other users of the camera state.
        std::lock_guard<std::mutex> guard(cam.lock);
        if (cam.notReadyLeft > 0) {
            --cam.notReadyLeft;
            // Keeps the length and blanks the content. With notReadyLeft at 2, two requests get
            // zeros and the third gets the real data.
            std::fill(info.begin(), info.end(), 0);
        }
    }
    return Answer{x.SendBytes(info)};
}

// Bytes [offset, offset + max) of an object, its count as the one response
// parameter; the planned drop cuts the connection after the Start Data.
Answer PartialObject(Camera::Impl& cam, const CameraFile& file, Exchange& x,
                     const ReceivedOperation& op) {
    // Clamping the offset first keeps the subtraction below from wrapping. For a file of 1000
    // bytes, offset 900 and max 200 give n = 100; offset 5000 gives n = 0.
    std::uint64_t from = std::min<std::uint64_t>(Param(op, 1), file.Size());
    auto n = static_cast<std::size_t>(std::min<std::uint64_t>(Param(op, 2), file.Size() - from));
    bool drop = false;
    {
        // The test and the update of the byte count happen under one lock, so concurrent reads
        // cannot both claim the single drop.
        std::lock_guard<std::mutex> guard(cam.lock);
        std::uint64_t limit = cam.options.dropAfterObjectBytes;
        // A limit of 0 turns the drop off. With a limit of 1000 and 600 bytes already counted, a
        // read of 400 still passes and one of 401 drops. The dropped read is not added to the
        // count.
        drop = limit && !cam.dropDone && cam.objectBytesSent + n > limit;
        if (drop) {
            cam.dropDone = true;
            ++cam.log.drops;
        } else {
            cam.objectBytesSent += n;
        }
    }
    if (drop) {
        // The peer is told to expect n bytes and gets none of them.
        x.SendStart(n);
        return Answer{false, false, kRespOk, {}, true};
    }
    Bytes part(n);
    // The pattern follows the position in the file, not in this part, so parts read separately
    // join up: offset 250 holds 250 and offset 251 holds 0 again.
    for (std::size_t i = 0; i < n; ++i)
        part[i] =
            file.patternSize ? static_cast<std::uint8_t>((from + i) % 251) : file.data[from + i];
    Answer a;
    a.sent = x.SendBytes(part);
    a.params.push_back(static_cast<std::uint32_t>(n));
    return a;
}

// The next object not yet taken nor passed over on this connection; objects
// whose size does not fit the dataset's 32 bits are never offered.
Answer NextObject(Camera::Impl& cam, Session& s, Exchange& x, const ReceivedOperation& op) {
    const auto& files = cam.options.files;
    wire::Writer w;
    {
        std::lock_guard<std::mutex> guard(cam.lock);
        // New entries start as false and existing ones keep their value, so repeating this on each
        // call loses nothing.
        s.passed.resize(files.size());
        // The request's first parameter reports on the object offered by the previous call.
        // Success marks it taken for the whole camera; any other result marks it passed for this
        // session alone, so another session can still be offered it.
        if (s.offered) {
            cam.log.objectResults.emplace_back(files[*s.offered].name, Param(op, 0));
            if (Param(op, 0) == kRespOk)
                cam.taken[*s.offered] = true;
            else
                s.passed[*s.offered] = true;
            // Must come before the search, whose loop runs only while nothing is on offer.
            s.offered.reset();
        }
        for (std::size_t i = 0; i < files.size() && !s.offered; ++i)
            if (!cam.taken[i] && !s.passed[i] && files[i].Size() <= 0xFFFFFFFFu)
                s.offered = i;
    }
    // The leading byte tells the two replies apart: 1 stands alone when nothing is left, 2 is
    // followed by the object's record.
    if (!s.offered) {
        w.U8(1);
    } else {
        const CameraFile& f = files[*s.offered];
        w.U8(2);
        // Sent as a 1-based handle, the form FileOf expects: index 0 goes out as 1.
        w.U32(static_cast<std::uint32_t>(*s.offered + 1));
        PutString(w, f.name);
        // The cast loses nothing, because the search skipped sizes above 32 bits.
        w.U32(static_cast<std::uint32_t>(f.Size()));
        PutString(w, f.secondText);
        PutString(w, "");
    }
    return Answer{x.SendBytes(w.Take())};
}

// The object store: storages, handles, object infos and objects.
Answer Store(Camera::Impl& cam, Exchange& x, const ReceivedOperation& op) {
    const CameraOptions& o = cam.options;
    Answer a;
    // Looked up for every code, even where the first parameter is a storage id. Those cases ignore
    // the result, and the check after the switch leaves them out.
    const CameraFile* file = FileOf(o, Param(op, 0));
    switch (op.code) {
        case 0x1004:
            a.sent = x.SendBytes(Array32({kStorageId}));
            break;
        case 0x1005: {
            if (Param(op, 0) != kStorageId) {
                a.code = kRespInvalidStorage;
                break;
            }
            std::uint64_t used = 0;
            for (auto& f : o.files)
                used += f.Size();
            a.sent = x.SendBytes(BuildStorageInfo(used));
            break;
        }
        case 0x1007: {
            std::vector<std::uint32_t> handles;
            // The store is flat, so a parent other than the root has no children. An unmatched
            // parent or storage yields an empty array, not an error code.
            bool root = Param(op, 2) == 0 || Param(op, 2) == 0xFFFFFFFF;
            bool storage = Param(op, 0) == kStorageId || Param(op, 0) == 0xFFFFFFFF;
            for (std::uint32_t i = 1; root && storage && i <= o.files.size(); ++i)
                handles.push_back(i);
            a.sent = x.SendBytes(Array32(handles));
            break;
        }
        case 0x1008:
            if (file)
                a.sent = x.SendBytes(BuildObjectInfo(*file));
            break;
        case 0x1009:
            if (file)
                a.sent = x.SendFile(*file);
            break;
        case 0x101B:
            if (file)
                a = PartialObject(cam, *file, x, op);
            break;
    }
    // Reached with nothing sent for 0x1008, 0x1009 and 0x101B, whose cases do nothing without a
    // file.
    if (!file && op.code >= 0x1008 && op.code != 0x1004)
        a.code = kRespInvalidHandle;
    return a;
}

// The test operations: data of any size in and out, and phases that go wrong.
Answer Test(Session& s, Exchange& x, const ReceivedOperation& op) {
    Answer a;
    switch (op.code) {
        case kOpTestDataOut:
            // The data is kept in the session and its size is returned as the response parameter,
            // so the sender can compare it with what it sent.
            s.stored = op.dataOut;
            a.params.push_back(static_cast<std::uint32_t>(op.dataOut.size()));
            break;
        case kOpTestDataIn:
            a.sent = x.SendPattern(Param(op, 0));
            break;
        case kOpTestUnknownLength:
            a.sent = x.SendPattern(Param(op, 0), false);
            break;
        case kOpTestEarlyResponse:
            // Announces data and sends none before the answer is returned.
            a.sent = x.SendStart(Param(op, 0));
            break;
        case kOpTestHang:
            a.hang = true;
            break;
    }
    return a;
}

// Completing records the reported result and sends no data. The other code sends the digits as a
// 32-bit count followed by the bytes.
Answer Pairing(Camera::Impl& cam, Exchange& x, const ReceivedOperation& op) {
    if (op.code == kOpCompletePairing) {
        std::lock_guard<std::mutex> guard(cam.lock);
        cam.log.pairingResults.push_back(Param(op, 0));
        return Answer{};
    }
    wire::Writer w;
    w.U32(static_cast<std::uint32_t>(cam.options.pairingDigits.size()));
    w.Put(cam.options.pairingDigits);
    return Answer{x.SendBytes(w.Take())};
}

}  // namespace

Answer AnswerOperation(Camera::Impl& cam, Session& s, Exchange& x, const ReceivedOperation& op) {
    // Only 0x1001 and 0x1002 pass without an open session. An unknown code sent too early
    // therefore gets the session error, not kRespNotSupported.
    if (op.code != 0x1001 && op.code != 0x1002 && !s.open)
        return Answer{true, false, kRespSessionNotOpen, {}};
    switch (op.code) {
        case 0x1001:
            return DeviceInfo(cam, x);
        case 0x1002: {
            // The answer is built before the flag is set; the other way round, even the first open
            // would report an open session.
            Answer a{true, false, s.open ? kRespSessionAlreadyOpen : kRespOk, {}};
            s.open = true;
            return a;
        }
        case 0x1003:
            // Only the flag changes. The offered and passed state stays in the Session and still
            // applies if it is opened again.
            s.open = false;
            return Answer{};
        case 0x1004:
        case 0x1005:
        case 0x1007:
        case 0x1008:
        case 0x1009:
        case 0x101B:
            return Store(cam, x, op);
        case kOpNextObject:
            return NextObject(cam, s, x, op);
        case kOpGetPairingDigits:
        case kOpCompletePairing:
            return Pairing(cam, x, op);
        case kOpTestDataOut:
        case kOpTestDataIn:
        case kOpTestUnknownLength:
        case kOpTestEarlyResponse:
        case kOpTestHang:
            return Test(s, x, op);
        default:
            return Answer{true, false, kRespNotSupported, {}};
    }
}

}  // namespace ptpipcam
