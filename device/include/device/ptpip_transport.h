// The device-manager library's PTP-IP transport, bound for one question at a
// time: the computer's PTP-IP identity. Each call loads the library from the
// program's folder and releases the transport before it returns.
#pragma once

#include <cstddef>
#include <string>

class PtpipTransport {
public:
    // The transport's device identifier as the library gives it (a GUID text);
    // false when the library, the transport or the identifier cannot be had.
    bool GetDeviceId(std::u16string& text) const;

    // Bytes the identifier stands for: its characters other than '{', '}' and
    // '-' that carry bit 0x10, 0x20 or 0x40, halved (16 for a GUID text); 0
    // without a library or transport.
    std::size_t GetTransportIdLength() const;

    // The counting rule on its own.
    static std::size_t IdLengthOf(std::u16string_view text);
};
