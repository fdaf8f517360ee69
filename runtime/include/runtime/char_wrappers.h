// One-pointer wrappers that say in which encoding a raw text is given. They own nothing.
#pragma once

class ZvqCharUnicode {
public:
    constexpr explicit ZvqCharUnicode(const char16_t* text = nullptr) : text_(text) {}
    constexpr operator const char16_t*() const { return text_; }
    constexpr const char16_t* Get() const { return text_; }

private:
    const char16_t* text_;
};

// The platform's wide form is UTF-16 here, so this is interchangeable with ZvqCharUnicode.
class ZvqCharPlatform {
public:
    constexpr explicit ZvqCharPlatform(const char16_t* text = nullptr) : text_(text) {}
    constexpr ZvqCharPlatform(const ZvqCharUnicode& unicode) : text_(unicode.Get()) {}
    constexpr operator const char16_t*() const { return text_; }
    constexpr operator ZvqCharUnicode() const { return ZvqCharUnicode(text_); }
    constexpr const char16_t* Get() const { return text_; }

private:
    const char16_t* text_;
};

// Text in the system code page.
class ZvqCharSystem {
public:
    constexpr explicit ZvqCharSystem(const char* text = nullptr) : text_(text) {}
    constexpr operator const char*() const { return text_; }
    constexpr const char* Get() const { return text_; }

private:
    const char* text_;
};

class ZvqCharUtf8 {
public:
    constexpr explicit ZvqCharUtf8(const char* text = nullptr) : text_(text) {}
    constexpr operator const char*() const { return text_; }
    constexpr const char* Get() const { return text_; }

private:
    const char* text_;
};
