// Item packets: the values of one pending entry packed into binary packets,
// each carried as a PNG image in Base64 text (the upload body).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/store.h"

namespace uploader {

inline constexpr std::size_t kPacketBufferSize = 48496;
inline constexpr std::size_t kPacketHeaderSize = 26;
// The last entry must end at or before this offset; the end marker follows.
inline constexpr std::size_t kPacketLimit = 48486;
inline constexpr std::int32_t kPacketVersion = 1;

// Group key of the text lists GetTextListItem reads.
inline constexpr std::uint32_t kTextListGroup = 10020;

// The bytes of one entry of a packet (element size, count, group key, name
// length, name, value); empty when the record cannot be carried: its count
// or name does not fit its field, or it is longer than an empty packet holds.
std::vector<std::uint8_t> EncodePacketEntry(const foundation::ValueRecord& record);

// Packs the qualifying records of the log id into packets and hands each to
// send (its bytes and length, end marker included); stops at the first send
// that gives a non-zero status, which becomes *status.
using PacketSink = std::function<int(const std::uint8_t* packet, std::int32_t length)>;
void BuildItemPackets(int* status, std::uint16_t logId, const PacketSink& send);

void BuildAndSendItemPackets(int* status, int kind, std::uint8_t* entry, std::uint8_t* response);
// Converts the packet now in the buffer and runs the upload procedure once.
void SendItemPacket(int* status, int kind, std::uint8_t* entry, std::uint8_t* response,
                    std::int32_t length);

// The upload body: "<![CDATA[\n", Base64 in lines of 44 characters without "="
// fill, "\n]]>". Empty for no bytes.
std::string WrapBase64Cdata(const std::uint8_t* bytes, std::int32_t length);

// The low n bytes of value, most significant first.
void ToBigEndian(std::uint64_t value, int n, std::uint8_t* out);

// After a successful upload: the log id's values and items are emptied.
void ClearEntryItems(int* status, std::uint16_t logId);

void SetSendDate(int* status, const char* text);
void SetSettingValue(int* status, const char* name, std::int32_t value);
void GetSettingValue(int* status, std::int32_t* out);
// The text of group 10020 with that name: *length its element count; copied
// when buffer is given (*length in: its capacity).
void GetTextListItem(int* status, std::uint16_t logId, const char* name, char* buffer,
                     std::int32_t* length);
// Fourteen digits into the 7-byte date (*length 0 on failure).
void ConvertEntryDate(int* status, const char* text, std::uint8_t* out, std::int32_t* length);

}  // namespace uploader
