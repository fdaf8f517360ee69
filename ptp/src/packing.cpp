/*
 * Reads and writes the little-endian integers, counted arrays and counted strings that the other
 * codecs are made of. ByteReader checks what remains before it moves, and ByteWriter appends to
 * the vector it was given. The array and string readers work on a copy of the reader and assign it
 * back only on success, so a failed read leaves both the position and the output as they were.
 * PtpString keeps its units as they came, terminator included, and drops the terminator only when
 * converted to text.
 */
#include "ptp/packing.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/text.h"

namespace ptp {

bool ByteReader::ReadU8(std::uint8_t& out) {
    if (remaining() < 1)
        return false;
    out = bytes_[offset_++];
    return true;
}

bool ByteReader::ReadU16(std::uint16_t& out) {
    return ReadFixed(out);
}

bool ByteReader::ReadU32(std::uint32_t& out) {
    return ReadFixed(out);
}

bool ByteReader::ReadU64(std::uint64_t& out) {
    return ReadFixed(out);
}

bool ByteReader::ReadBytes(std::size_t count, std::vector<std::uint8_t>& out) {
    // Compares with what is left instead of adding count to the offset, a sum that a huge count
    // could overflow.
    if (remaining() < count)
        return false;
    out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_),
               bytes_.begin() + static_cast<std::ptrdiff_t>(offset_ + count));
    offset_ += count;
    return true;
}

bool ByteReader::ReadBytes(std::span<std::uint8_t> out) {
    if (remaining() < out.size())
        return false;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_), out.size(), out.begin());
    offset_ += out.size();
    return true;
}

void ByteWriter::WriteU16(std::uint16_t v) {
    platform::AppendLe(out_, v);
}

void ByteWriter::WriteU32(std::uint32_t v) {
    platform::AppendLe(out_, v);
}

void ByteWriter::WriteU64(std::uint64_t v) {
    platform::AppendLe(out_, v);
}

void ByteWriter::WriteBytes(std::span<const std::uint8_t> bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

CodecStatus ReadUint16Array(ByteReader& in, std::vector<std::uint16_t>& out) {
    ByteReader probe = in;
    std::uint32_t count = 0;
    if (!probe.ReadU32(count))
        return CodecStatus::kTruncated;
    // Dividing avoids overflow in count * 2, and the check precedes the allocation: a count of
    // 0xFFFFFFFF with four bytes left is refused here, since 2 is less than the count. The reads
    // below then cannot fail.
    if (probe.remaining() / 2 < count)
        return CodecStatus::kTruncated;
    std::vector<std::uint16_t> values(count);
    for (auto& v : values)
        (void)probe.ReadU16(v);
    out = std::move(values);
    in = probe;
    return CodecStatus::kOk;
}

void WriteUint16Array(ByteWriter& out, std::span<const std::uint16_t> values) {
    out.WriteU32(static_cast<std::uint32_t>(values.size()));
    for (auto v : values)
        out.WriteU16(v);
}

// With kAtZero the bytes 41 00 00 00 42 00 give "A"; otherwise all three units are kept, the zero
// among them. An odd last byte is dropped, as ReadU16 fails on it.
std::u16string ReadUtf16Le(std::span<const std::uint8_t> bytes, Utf16End end) {
    ByteReader in(bytes);
    std::u16string text;
    text.reserve(bytes.size() / 2);
    std::uint16_t unit = 0;
    while (in.ReadU16(unit)) {
        if (unit == 0 && end == Utf16End::kAtZero)
            break;
        text.push_back(static_cast<char16_t>(unit));
    }
    return text;
}

void WriteUtf16Le(ByteWriter& out, std::u16string_view text) {
    for (char16_t unit : text)
        out.WriteU16(unit);
}

CodecStatus ReadByteString(ByteReader& in, std::vector<std::uint8_t>& out) {
    ByteReader probe = in;
    std::uint32_t count = 0;
    if (!probe.ReadU32(count))
        return CodecStatus::kTruncated;
    std::vector<std::uint8_t> bytes;
    if (!probe.ReadBytes(count, bytes))
        return CodecStatus::kTruncated;
    out = std::move(bytes);
    in = probe;
    return CodecStatus::kOk;
}

void WriteByteString(ByteWriter& out, std::span<const std::uint8_t> bytes) {
    out.WriteU32(static_cast<std::uint32_t>(bytes.size()));
    out.WriteBytes(bytes);
}

namespace {

// Cuts the text one unit short of kMaxUnits so that the zero fits and FromUnits does not cut it
// off. Empty text becomes a single zero unit, not an empty string.
PtpString Terminated(std::u16string_view text) {
    std::u16string units(text.substr(0, PtpString::kMaxUnits - 1));
    units.push_back(0);
    return PtpString::FromUnits(units);
}

}  // namespace

PtpString PtpString::FromWide(std::u16string_view text) {
    return Terminated(text);
}

PtpString PtpString::FromNarrow(std::string_view text) {
    std::u16string wide;
    // Each byte becomes one unit. Without the unsigned cast a negative char would be
    // sign-extended: 0xE9 would give 0xFFE9 instead of 0x00E9.
    for (char c : text)
        wide.push_back(static_cast<unsigned char>(c));
    return Terminated(wide);
}

PtpString PtpString::FromMultiByte(std::string_view text) {
    return Terminated(platform::SystemToUtf16(text));
}

PtpString PtpString::FromUtf8(std::string_view text) {
    return Terminated(platform::Utf8ToUtf16(text));
}

// Takes the units as given, up to kMaxUnits, and adds no terminator.
PtpString PtpString::FromUnits(std::span<const char16_t> units) {
    PtpString s;
    s.units_.assign(units.begin(), units.begin() + std::min(units.size(), kMaxUnits));
    return s;
}

CodecStatus PtpString::Parse(ByteReader& in) {
    ByteReader probe = in;
    std::uint8_t count = 0;
    if (!probe.ReadU8(count))
        return CodecStatus::kTruncated;
    // The count is in units, so a count of 3 needs six more bytes. A count of 0 is valid and
    // leaves the string without units.
    if (probe.remaining() < 2u * count)
        return CodecStatus::kTruncated;
    std::vector<char16_t> units(count);
    for (auto& u : units) {
        std::uint16_t v = 0;
        (void)probe.ReadU16(v);
        u = static_cast<char16_t>(v);
    }
    units_ = std::move(units);
    in = probe;
    return CodecStatus::kOk;
}

void PtpString::Build(ByteWriter& out) const {
    out.WriteU8(static_cast<std::uint8_t>(units_.size()));
    for (char16_t u : units_)
        out.WriteU16(static_cast<std::uint16_t>(u));
}

std::u16string PtpString::ToWide() const {
    // A string without a zero is used whole, because find then returns the end.
    auto end = std::find(units_.begin(), units_.end(), u'\0');
    return std::u16string(units_.begin(), end);
}

std::string PtpString::ToNarrow() const {
    std::string out;
    // Keeps the low byte alone, so units above 0xFF lose information: 0x20AC becomes 0xAC.
    for (char16_t u : ToWide())
        out.push_back(static_cast<char>(u & 0xFF));
    return out;
}

std::string PtpString::ToUtf8() const {
    return platform::Utf16ToUtf8(ToWide());
}

CodecStatus ReadDateTime(ByteReader& in, PtpString& out) {
    ByteReader probe = in;
    std::uint8_t count = 0;
    if (!probe.ReadU8(count))
        return CodecStatus::kTruncated;
    if (count != kDateTimeUnits)
        return CodecStatus::kInvalid;
    PtpString value;
    // The count was taken from the copy, so in still stands on it and Parse reads the string from
    // its start.
    CodecStatus s = value.Parse(in);
    if (s == CodecStatus::kOk)
        out = std::move(value);
    return s;
}

PtpString MakeDateTimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 print as "200001". The text is 15
    // characters, 16 units with the terminator that FromNarrow adds.
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return PtpString::FromNarrow(text);
}

}  // namespace ptp
