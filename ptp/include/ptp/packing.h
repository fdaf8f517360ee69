// PTP's little-endian packing and its data types (arrays, strings, DateTime):
// the one place where PTP data sets are read and written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_order.h"

namespace ptp {

enum class CodecStatus {
    kOk = 0,
    kTruncated,  // a field runs past the end of the bytes
    kInvalid,    // a field holds a value its format does not allow
};

// Reads fields from a byte span; every read checks the bytes left first and
// leaves the output and the cursor alone when they do not suffice.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t offset() const { return offset_; }
    std::size_t remaining() const { return bytes_.size() - offset_; }
    std::span<const std::uint8_t> rest() const { return bytes_.subspan(offset_); }

    [[nodiscard]] bool ReadU8(std::uint8_t& out);
    [[nodiscard]] bool ReadU16(std::uint16_t& out);
    [[nodiscard]] bool ReadU32(std::uint32_t& out);
    [[nodiscard]] bool ReadU64(std::uint64_t& out);
    [[nodiscard]] bool ReadBytes(std::size_t count, std::vector<std::uint8_t>& out);
    [[nodiscard]] bool ReadBytes(std::span<std::uint8_t> out);

private:
    template <typename T>
    bool ReadFixed(T& out) {
        if (remaining() < sizeof(T))
            return false;
        out = platform::LoadLe<T>(bytes_.data() + offset_);
        offset_ += sizeof(T);
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

// Appends to the given vector, or to one of its own (then Take() it).
class ByteWriter {
public:
    ByteWriter() : out_(own_) {}
    explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    ByteWriter(const ByteWriter&) = delete;
    ByteWriter& operator=(const ByteWriter&) = delete;

    std::vector<std::uint8_t>& bytes() { return out_; }
    std::vector<std::uint8_t> Take() { return std::move(out_); }

    void WriteU8(std::uint8_t v) { out_.push_back(v); }
    void WriteU16(std::uint16_t v);
    void WriteU32(std::uint32_t v);
    void WriteU64(std::uint64_t v);
    void WriteBytes(std::span<const std::uint8_t> bytes);

private:
    std::vector<std::uint8_t> own_;
    std::vector<std::uint8_t>& out_;
};

// uint32 count, then count uint16 values.
[[nodiscard]] CodecStatus ReadUint16Array(ByteReader& in, std::vector<std::uint16_t>& out);
void WriteUint16Array(ByteWriter& out, std::span<const std::uint16_t> values);

// UTF-16LE text: units of two bytes each (an odd last byte is ignored), the
// whole span or up to the first 0 unit.
enum class Utf16End { kAll, kAtZero };
std::u16string ReadUtf16Le(std::span<const std::uint8_t> bytes, Utf16End end = Utf16End::kAll);
void WriteUtf16Le(ByteWriter& out, std::u16string_view text);

// uint32 byte count, then the bytes, no terminator.
[[nodiscard]] CodecStatus ReadByteString(ByteReader& in, std::vector<std::uint8_t>& out);
void WriteByteString(ByteWriter& out, std::span<const std::uint8_t> bytes);

// A PTP string: UTF-16 units including the terminating 0 unit. On the wire a
// uint8 count of units, then the units (count 0: nothing follows).
class PtpString {
public:
    // The most units one string can hold on the wire, terminator included.
    static constexpr std::size_t kMaxUnits = 255;

    PtpString() = default;

    // Texts longer than kMaxUnits - 1 units are cut so that the count fits its byte.
    static PtpString FromWide(std::u16string_view text);
    // Each byte widened to one unit.
    static PtpString FromNarrow(std::string_view text);
    // Through the system code page.
    static PtpString FromMultiByte(std::string_view text);
    static PtpString FromUtf8(std::string_view text);
    // Units as they are (at most kMaxUnits), no terminator added.
    static PtpString FromUnits(std::span<const char16_t> units);

    // Writes *this only on success; `in` moves past the string then.
    [[nodiscard]] CodecStatus Parse(ByteReader& in);
    void Build(ByteWriter& out) const;
    std::size_t Size() const { return 1 + 2 * units_.size(); }

    void Clear() { units_.clear(); }
    bool empty() const { return units_.empty(); }
    // Units on the wire, terminator included.
    std::size_t UnitCount() const { return units_.size(); }
    char16_t At(std::size_t index) const { return index < units_.size() ? units_[index] : 0; }
    const char16_t* Data() const { return units_.data(); }

    // Up to the first 0 unit.
    std::u16string ToWide() const;
    // Low byte of each unit, up to the first 0 unit.
    std::string ToNarrow() const;
    std::string ToUtf8() const;

    bool operator==(const PtpString& other) const { return units_ == other.units_; }
    bool operator!=(const PtpString& other) const { return !(*this == other); }

private:
    std::vector<char16_t> units_;
};

// A DateTime is a PTP string of exactly 16 units: "YYYYMMDDThhmmss" and the terminator.
inline constexpr std::size_t kDateTimeUnits = 16;
[[nodiscard]] CodecStatus ReadDateTime(ByteReader& in, PtpString& out);
// The current local time as a DateTime.
PtpString MakeDateTimeStamp();

}  // namespace ptp
