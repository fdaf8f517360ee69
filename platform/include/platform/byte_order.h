// Fixed-width integers in little- and big-endian byte order, for every codec
// that lays out bytes itself. Loads read exactly sizeof(T) bytes from p;
// callers check the length first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

template <typename T>
constexpr T LoadLe(const std::uint8_t* p) {
    T v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v = static_cast<T>(v | static_cast<T>(static_cast<T>(p[i]) << (8 * i)));
    return v;
}

template <typename T>
constexpr T LoadBe(const std::uint8_t* p) {
    T v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v = static_cast<T>(static_cast<T>(v << 8) | p[i]);
    return v;
}

template <typename T>
constexpr void StoreLe(std::uint8_t* p, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

template <typename T>
constexpr void StoreBe(std::uint8_t* p, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * (sizeof(T) - 1 - i)));
}

template <typename T>
void AppendLe(std::vector<std::uint8_t>& out, T v) {
    std::uint8_t b[sizeof(T)];
    StoreLe(b, v);
    out.insert(out.end(), b, b + sizeof(T));
}

template <typename T>
void AppendBe(std::vector<std::uint8_t>& out, T v) {
    std::uint8_t b[sizeof(T)];
    StoreBe(b, v);
    out.insert(out.end(), b, b + sizeof(T));
}

inline std::uint16_t LoadLe16(const std::uint8_t* p) {
    return LoadLe<std::uint16_t>(p);
}
inline std::uint32_t LoadLe32(const std::uint8_t* p) {
    return LoadLe<std::uint32_t>(p);
}
inline std::uint64_t LoadLe64(const std::uint8_t* p) {
    return LoadLe<std::uint64_t>(p);
}
inline std::uint16_t LoadBe16(const std::uint8_t* p) {
    return LoadBe<std::uint16_t>(p);
}
inline std::uint32_t LoadBe32(const std::uint8_t* p) {
    return LoadBe<std::uint32_t>(p);
}
inline std::uint64_t LoadBe64(const std::uint8_t* p) {
    return LoadBe<std::uint64_t>(p);
}

}  // namespace platform
