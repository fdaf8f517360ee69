// The library's string value: one text readable as the system code page, UTF-8
// and UTF-16. It keeps the encoding the text arrived in and makes the other
// forms on first request; copies share one payload, safely across threads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/char_wrappers.h"
#include "runtime/export.h"
#include "runtime/result.h"

struct ZvqStringPayload;

class ZVQ_API CZvqStringData {
public:
    CZvqStringData();
    CZvqStringData(const ZvqCharPlatform& text);
    CZvqStringData(const ZvqCharUnicode& text);
    CZvqStringData(const ZvqCharSystem& text);
    CZvqStringData(const ZvqCharUtf8& text);
    CZvqStringData(const CZvqStringData& other);
    ~CZvqStringData();
    CZvqStringData& operator=(const CZvqStringData& other);

    // Leaves the shared payload (the last sharer frees it); the string is empty afterwards.
    void Clear();

    // Replace the value by a copy of the text; 0, or 0x1008 for a null pointer.
    ZvqResult InitWithSystemEncoding(const char* text);
    ZvqResult InitWithUtf8(const char* text);
    ZvqResult InitWithUnicode(const char16_t* text);
    ZvqResult InitWithChar(const ZvqCharPlatform& text);
    ZvqResult InitWithChar(const ZvqCharUnicode& text);
    ZvqResult InitWithChar(const ZvqCharSystem& text);
    ZvqResult InitWithChar(const ZvqCharUtf8& text);

    // Terminated forms, made and cached on first request. Never null for an
    // empty string; valid while this object keeps its payload.
    const char* GetPtrSystemEncoding() const;
    const char* GetPtrUtf8() const;
    const char16_t* GetPtrUnicode() const;
    const char16_t* GetPtrPlatform() const;
    ZvqCharPlatform GetCharPlatform() const;
    ZvqCharUnicode GetCharUnicode() const;

    // True when that form is already present; converts nothing.
    bool HasValueSystemEncoding() const;
    bool HasValueUtf8() const;
    bool HasValueUnicode() const;

    // Byte lengths without the terminator.
    std::uint64_t GetLengthByteSystemEncoding() const;
    std::uint64_t GetLengthByteUtf8() const;
    std::uint64_t GetLengthByteUnicode() const;
    std::uint64_t GetLengthBytePlatform() const;

    // Characters counted in the encoding the text arrived in (UTF-16 code units
    // for UTF-8 and UTF-16 texts, so a surrogate pair counts two).
    std::size_t GetLengthChar() const;
    bool IsEmpty() const;

    // Part of the text in UTF-16 code units; empty when start or count lie beyond the length.
    CZvqStringData Mid(std::size_t start, std::size_t count) const;

private:
    ZVQ_LOCAL void Join(const CZvqStringData& source);
    ZVQ_LOCAL ZvqStringPayload* AttachedPayload() const;
    // units: the text's length, or kTerminated to copy up to its terminator.
    static constexpr std::size_t kTerminated = ~std::size_t(0);
    ZVQ_LOCAL ZvqResult InitWith(int origin, const void* text, std::size_t units = kTerminated);

    mutable CZvqStringData* previous_ = nullptr;
    mutable CZvqStringData* next_ = nullptr;
    mutable ZvqStringPayload* payload_ = nullptr;
};
