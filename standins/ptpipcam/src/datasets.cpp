// PTP data sets the camera sends: DeviceInfo, StorageInfo, ObjectInfo, arrays.
#include "datasets.h"

namespace ptpipcam {

// The count byte includes the closing zero unit, so "abc" goes out as 4, three 16-bit units and a
// zero unit, 9 bytes in all. Empty text is a lone zero byte with no terminator.
void PutString(wire::Writer& w, const std::string& text) {
    if (text.empty()) {
        w.U8(0);
        return;
    }
    // Cutting at 254 keeps n + 1 within the single count byte.
    std::size_t n = text.size() < 254 ? text.size() : 254;
    w.U8(static_cast<std::uint8_t>(n + 1));
    // The cast to an unsigned byte stops sign extension: 0xE9 becomes 0x00E9, not 0xFFE9.
    for (std::size_t i = 0; i < n; ++i)
        w.U16(static_cast<std::uint8_t>(text[i]));
    w.U16(0);
}

void PutArray16(wire::Writer& w, const std::vector<std::uint16_t>& v) {
    w.U32(static_cast<std::uint32_t>(v.size()));
    for (auto x : v)
        w.U16(x);
}

void PutArray32(wire::Writer& w, const std::vector<std::uint32_t>& v) {
    w.U32(static_cast<std::uint32_t>(v.size()));
    for (auto x : v)
        w.U32(x);
}

std::vector<std::uint8_t> BuildDeviceInfo(const CameraOptions& o) {
    wire::Writer w;
    w.U16(100);         // standard version 1.00
    w.U32(0x00000006);  // vendor extension id
    w.U16(100);
    PutString(w, "microsoft.com: 1.0; simulated.camera: 1.0");
    w.U16(0);  // functional mode
    PutArray16(w, {0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1007, 0x1008, 0x1009, 0x101B,
                   kOpGetPairingDigits, kOpCompletePairing, kOpTestDataOut, kOpTestDataIn});
    PutArray16(w, {0x4002, 0x4004, 0x400C, kEventPairingEnded});
    // An empty array still writes its 32-bit zero count. The data set has no field tags, so
    // leaving it out would shift everything after it.
    PutArray16(w, {});
    PutArray16(w, {0x3801});
    PutArray16(w, {0x3801, 0x3004});
    PutString(w, "Simulated Maker");
    PutString(w, o.name);
    PutString(w, "1.0");
    PutString(w, "SIM000001");
    return w.Take();
}

std::vector<std::uint8_t> BuildStorageInfo(std::uint64_t used) {
    wire::Writer w;
    w.U16(0x0004);  // removable RAM
    w.U16(0x0002);  // generic hierarchical
    w.U16(0x0000);  // read-write
    w.U64(1ULL << 30);
    w.U64((1ULL << 30) - used);
    w.U32(0xFFFFFFFF);
    PutString(w, "Simulated Card");
    PutString(w, "SIMCARD");
    return w.Take();
}

std::vector<std::uint8_t> BuildObjectInfo(const CameraFile& f) {
    // The match is case-sensitive and wants something before the extension: "a.JPG" counts as
    // JPEG, "a.jpg" and ".JPG" do not.
    bool jpeg = f.name.size() > 4 && f.name.substr(f.name.size() - 4) == ".JPG";
    wire::Writer w;
    w.U32(kStorageId);
    w.U16(jpeg ? 0x3801 : 0x3004);
    w.U16(0);
    // Saturates instead of wrapping, since a plain cast would report a 5 GiB file as 1 GiB.
    w.U32(f.Size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(f.Size()));
    w.U16(0);
    for (int i = 0; i < 6; ++i)
        w.U32(0);  // thumb size, thumb w/h, image w/h, depth
    w.U32(0);      // parent: root
    w.U16(0);
    w.U32(0);
    w.U32(0);
    PutString(w, f.name);
    PutString(w, "20260101T120000");
    PutString(w, "20260101T120000");
    PutString(w, "");
    return w.Take();
}

}  // namespace ptpipcam
