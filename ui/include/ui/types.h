// Small value types shared by the ui layer's API. No Qt in here.
#pragma once

#include <cstdint>

namespace ui {

// 0x00BBGGRR, the system's colour reference.
using Colour = std::uint32_t;
constexpr Colour Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return Colour(r) | (Colour(g) << 8) | (Colour(b) << 16);
}
constexpr std::uint8_t RedOf(Colour c) {
    return c & 0xFF;
}
constexpr std::uint8_t GreenOf(Colour c) {
    return (c >> 8) & 0xFF;
}
constexpr std::uint8_t BlueOf(Colour c) {
    return (c >> 16) & 0xFF;
}

// The colour of message and error lines.
constexpr Colour kMessageRed = 0x0000FF;

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// What a control reports to its dialog.
// Changed: text edited, or a list's selection changed by the user.
enum class Notify { Clicked, Changed, FocusLost };

enum class MbButtons { Ok, YesNo };
enum class MbIcon { None, Warning, Error, Information };
enum class MbDefault { First, Second };
enum class MbResult { Ok, Yes, No, Cancel };

}  // namespace ui
