// Little-endian readers and writers over byte spans, written once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ptpip {

// Reads move an offset forward; each checks the length first and leaves the
// output untouched when too few bytes are left.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool U16(std::uint16_t& out) { return Read(out); }
    bool U32(std::uint32_t& out) { return Read(out); }
    bool U64(std::uint64_t& out) { return Read(out); }
    bool Bytes(std::span<std::uint8_t> out) {
        if (Left() < out.size())
            return false;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = bytes_[offset_ + i];
        offset_ += out.size();
        return true;
    }
    std::size_t Left() const { return bytes_.size() - offset_; }
    std::size_t Offset() const { return offset_; }
    std::span<const std::uint8_t> Rest() const { return bytes_.subspan(offset_); }

private:
    template <typename T>
    bool Read(T& out) {
        if (Left() < sizeof(T))
            return false;
        T v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            v |= static_cast<T>(static_cast<T>(bytes_[offset_ + i]) << (8 * i));
        offset_ += sizeof(T);
        out = v;
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

class ByteWriter {
public:
    void U16(std::uint16_t v) { Write(v); }
    void U32(std::uint32_t v) { Write(v); }
    void U64(std::uint64_t v) { Write(v); }
    void Bytes(std::span<const std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    template <typename T>
    void Write(T v) {
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t> bytes_;
};

inline std::uint32_t LoadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace ptpip
