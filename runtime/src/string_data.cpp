#include "runtime/string_data.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "platform/text.h"

// Origins: the encoding in which the text arrived.
enum : int { kOriginNone = 0, kOriginSystem = 1, kOriginUtf8 = 2, kOriginUnicode = 3 };

// Each form is written once, after it is complete, so a reader that finds it
// set needs no lock; the lock serialises the sharers' list and building forms.
struct ZvqStringPayload {
    std::mutex lock;
    std::atomic<int> origin{kOriginNone};
    std::atomic<char*> systemText{nullptr};
    std::atomic<char*> utf8Text{nullptr};
    std::atomic<char16_t*> unicodeText{nullptr};
};

namespace {

ZvqStringPayload* NewPayload() {
    return new (std::nothrow) ZvqStringPayload;
}

void FreePayload(ZvqStringPayload* p) {
    std::free(p->systemText.exchange(nullptr));
    std::free(p->utf8Text.exchange(nullptr));
    std::free(p->unicodeText.exchange(nullptr));
    delete p;
}

std::size_t Length16(const char16_t* s) {
    std::size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

template <typename Char>
Char* CopyText(const Char* text, std::size_t units) {
    auto* out = static_cast<Char*>(std::malloc((units + 1) * sizeof(Char)));
    if (!out)
        return nullptr;
    if (units)
        std::memcpy(out, text, units * sizeof(Char));
    out[units] = 0;
    return out;
}

// The four conversions give a new terminated text, or null when the input is
// null or memory runs out. Malformed input is replaced, never an error.
char16_t* ToUnicode(const char* text, bool fromUtf8) {
    if (!text)
        return nullptr;
    if (!*text)
        return CopyText<char16_t>(u"", 0);
    try {
        const std::u16string w =
            fromUtf8 ? platform::Utf8ToUtf16(text) : platform::SystemToUtf16(text);
        return CopyText(w.data(), w.size());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

char* FromUnicode(const char16_t* text, bool toUtf8) {
    if (!text)
        return nullptr;
    if (!*text)
        return CopyText<char>("", 0);
    try {
        const std::u16string_view in(text, Length16(text));
        const std::string s = toUtf8 ? platform::Utf16ToUtf8(in) : platform::Utf16ToSystem(in);
        return CopyText(s.data(), s.size());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Builders run under the payload's lock once the form was found absent.
char16_t* BuildUnicode(ZvqStringPayload* p) {
    char16_t* made = nullptr;
    switch (p->origin.load(std::memory_order_relaxed)) {
        case kOriginNone:
            made = CopyText<char16_t>(u"", 0);
            if (made)
                p->origin.store(kOriginUnicode);
            break;
        case kOriginSystem:
            made = ToUnicode(p->systemText.load(std::memory_order_relaxed), false);
            break;
        case kOriginUtf8:
            made = ToUnicode(p->utf8Text.load(std::memory_order_relaxed), true);
            break;
        default:
            return nullptr;
    }
    if (made)
        p->unicodeText.store(made, std::memory_order_release);
    return made;
}

// The system and UTF-8 forms pass through UTF-16, which is kept as well.
char* BuildNarrow(ZvqStringPayload* p, bool utf8) {
    const int own = utf8 ? kOriginUtf8 : kOriginSystem;
    std::atomic<char*>& slot = utf8 ? p->utf8Text : p->systemText;
    char* made = nullptr;
    const int origin = p->origin.load(std::memory_order_relaxed);
    if (origin == kOriginNone) {
        made = CopyText<char>("", 0);
        if (made)
            p->origin.store(own);
    } else if (origin != own) {
        const char16_t* wide = p->unicodeText.load(std::memory_order_relaxed);
        if (!wide)
            wide = BuildUnicode(p);
        made = FromUnicode(wide, utf8);
    }
    if (made)
        slot.store(made, std::memory_order_release);
    return made;
}

}  // namespace

CZvqStringData::CZvqStringData() = default;
CZvqStringData::CZvqStringData(const ZvqCharPlatform& text) {
    InitWithChar(text);
}
CZvqStringData::CZvqStringData(const ZvqCharUnicode& text) {
    InitWithChar(text);
}
CZvqStringData::CZvqStringData(const ZvqCharSystem& text) {
    InitWithChar(text);
}
CZvqStringData::CZvqStringData(const ZvqCharUtf8& text) {
    InitWithChar(text);
}

CZvqStringData::CZvqStringData(const CZvqStringData& other) {
    Join(other);
}

CZvqStringData::~CZvqStringData() {
    Clear();
}

CZvqStringData& CZvqStringData::operator=(const CZvqStringData& other) {
    if (this == &other)
        return *this;
    Clear();
    Join(other);
    return *this;
}

// The new sharer goes directly after its source; no text is copied.
void CZvqStringData::Join(const CZvqStringData& source) {
    ZvqStringPayload* p = source.payload_;
    if (!p)
        return;
    std::lock_guard guard(p->lock);
    if (source.payload_ != p)
        return;
    payload_ = p;
    previous_ = const_cast<CZvqStringData*>(&source);
    next_ = source.next_;
    if (next_)
        next_->previous_ = this;
    source.next_ = this;
}

void CZvqStringData::Clear() {
    ZvqStringPayload* p = payload_;
    if (!p)
        return;
    bool last;
    {
        std::lock_guard guard(p->lock);
        if (previous_) {
            previous_->next_ = next_;
            if (next_)
                next_->previous_ = previous_;
        } else if (next_) {
            next_->previous_ = nullptr;
        }
        last = !previous_ && !next_;
        previous_ = next_ = nullptr;
        payload_ = nullptr;
    }
    // Nobody else can reach a payload whose last sharer left.
    if (last)
        FreePayload(p);
}

ZvqResult CZvqStringData::InitWith(int origin, const void* text, std::size_t units) {
    Clear();
    ZvqStringPayload* p = NewPayload();
    if (!p)
        return ZvqResultCode::kOutOfMemory;
    payload_ = p;
    if (!text)
        return ZvqResultCode::kInvalidArgument;
    std::lock_guard guard(p->lock);
    if (origin == kOriginUnicode) {
        const auto* w = static_cast<const char16_t*>(text);
        char16_t* copy = CopyText(w, units == kTerminated ? Length16(w) : units);
        if (!copy)
            return ZvqResultCode::kOutOfMemory;
        p->unicodeText.store(copy, std::memory_order_release);
    } else {
        const auto* s = static_cast<const char*>(text);
        char* copy = CopyText(s, units == kTerminated ? std::strlen(s) : units);
        if (!copy)
            return ZvqResultCode::kOutOfMemory;
        (origin == kOriginUtf8 ? p->utf8Text : p->systemText)
            .store(copy, std::memory_order_release);
    }
    p->origin.store(origin);
    return ZvqResultCode::kOk;
}

ZvqResult CZvqStringData::InitWithSystemEncoding(const char* text) {
    return InitWith(kOriginSystem, text);
}
ZvqResult CZvqStringData::InitWithUtf8(const char* text) {
    return InitWith(kOriginUtf8, text);
}
ZvqResult CZvqStringData::InitWithUnicode(const char16_t* text) {
    return InitWith(kOriginUnicode, text);
}
ZvqResult CZvqStringData::InitWithChar(const ZvqCharPlatform& text) {
    return InitWithUnicode(text.Get());
}
ZvqResult CZvqStringData::InitWithChar(const ZvqCharUnicode& text) {
    return InitWithUnicode(text.Get());
}
ZvqResult CZvqStringData::InitWithChar(const ZvqCharSystem& text) {
    return InitWithSystemEncoding(text.Get());
}
ZvqResult CZvqStringData::InitWithChar(const ZvqCharUtf8& text) {
    return InitWithUtf8(text.Get());
}

// A read on an empty string attaches an empty payload, so that later reads share it.
ZvqStringPayload* CZvqStringData::AttachedPayload() const {
    if (!payload_)
        payload_ = NewPayload();
    return payload_;
}

const char16_t* CZvqStringData::GetPtrUnicode() const {
    ZvqStringPayload* p = AttachedPayload();
    if (!p)
        return nullptr;
    if (const char16_t* t = p->unicodeText.load(std::memory_order_acquire))
        return t;
    std::lock_guard guard(p->lock);
    if (const char16_t* t = p->unicodeText.load(std::memory_order_relaxed))
        return t;
    return BuildUnicode(p);
}

const char* CZvqStringData::GetPtrSystemEncoding() const {
    ZvqStringPayload* p = AttachedPayload();
    if (!p)
        return nullptr;
    if (const char* t = p->systemText.load(std::memory_order_acquire))
        return t;
    std::lock_guard guard(p->lock);
    if (const char* t = p->systemText.load(std::memory_order_relaxed))
        return t;
    return BuildNarrow(p, false);
}

const char* CZvqStringData::GetPtrUtf8() const {
    ZvqStringPayload* p = AttachedPayload();
    if (!p)
        return nullptr;
    if (const char* t = p->utf8Text.load(std::memory_order_acquire))
        return t;
    std::lock_guard guard(p->lock);
    if (const char* t = p->utf8Text.load(std::memory_order_relaxed))
        return t;
    return BuildNarrow(p, true);
}

const char16_t* CZvqStringData::GetPtrPlatform() const {
    return GetPtrUnicode();
}
ZvqCharPlatform CZvqStringData::GetCharPlatform() const {
    return ZvqCharPlatform(GetPtrUnicode());
}
ZvqCharUnicode CZvqStringData::GetCharUnicode() const {
    return ZvqCharUnicode(GetPtrUnicode());
}
std::uint64_t CZvqStringData::GetLengthBytePlatform() const {
    return GetLengthByteUnicode();
}

bool CZvqStringData::HasValueSystemEncoding() const {
    return payload_ && payload_->systemText.load(std::memory_order_acquire);
}
bool CZvqStringData::HasValueUtf8() const {
    return payload_ && payload_->utf8Text.load(std::memory_order_acquire);
}
bool CZvqStringData::HasValueUnicode() const {
    return payload_ && payload_->unicodeText.load(std::memory_order_acquire);
}

std::uint64_t CZvqStringData::GetLengthByteSystemEncoding() const {
    if (!payload_)
        return 0;
    const char* t = GetPtrSystemEncoding();
    return t ? std::strlen(t) : 0;
}

std::uint64_t CZvqStringData::GetLengthByteUtf8() const {
    if (!payload_)
        return 0;
    const char* t = GetPtrUtf8();
    return t ? std::strlen(t) : 0;
}

std::uint64_t CZvqStringData::GetLengthByteUnicode() const {
    if (!payload_)
        return 0;
    const char16_t* t = GetPtrUnicode();
    return t ? 2 * Length16(t) : 0;
}

std::size_t CZvqStringData::GetLengthChar() const {
    if (!payload_)
        return 0;
    switch (payload_->origin.load()) {
        case kOriginSystem: {
            // Characters of the code page, as the multibyte functions count them.
            const char* t = payload_->systemText.load(std::memory_order_acquire);
            if (!t || !*t)
                return 0;
            try {
                const std::u16string w = platform::SystemToUtf16(t);
                std::size_t n = 0;
                for (std::size_t i = 0; i < w.size(); ++i, ++n)
                    if (w[i] >= 0xD800 && w[i] <= 0xDBFF && i + 1 < w.size() &&
                        w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF)
                        ++i;
                return n;
            } catch (const std::bad_alloc&) {
                return 0;
            }
        }
        case kOriginUtf8:
        case kOriginUnicode: {
            const char16_t* t = GetPtrUnicode();
            return t ? Length16(t) : 0;
        }
        default:
            return 0;
    }
}

bool CZvqStringData::IsEmpty() const {
    if (!payload_)
        return true;
    switch (payload_->origin.load()) {
        case kOriginSystem: {
            const char* t = payload_->systemText.load(std::memory_order_acquire);
            return !t || !*t;
        }
        case kOriginUtf8: {
            const char* t = payload_->utf8Text.load(std::memory_order_acquire);
            return !t || !*t;
        }
        case kOriginUnicode: {
            const char16_t* t = payload_->unicodeText.load(std::memory_order_acquire);
            return !t || !*t;
        }
        default:
            return true;
    }
}

CZvqStringData CZvqStringData::Mid(std::size_t start, std::size_t count) const {
    CZvqStringData result;
    if (IsEmpty())
        return result;
    const std::size_t length = GetLengthChar();
    if (length == 0 || start >= length || count > length)
        return result;
    const char16_t* w = GetPtrUnicode();
    if (!w)
        return result;
    const std::size_t units = Length16(w);
    if (start >= units)
        return result;
    result.InitWith(kOriginUnicode, w + start, std::min(count, units - start));
    return result;
}
