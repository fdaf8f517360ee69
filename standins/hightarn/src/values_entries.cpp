// The value bags and collections callers fill and read around each command.
#include <cstdlib>
#include <cstring>

#include "objects.h"

using hightarn::Acquire;
using hightarn::Find;
using hightarn::ObjectKind;

namespace {

constexpr std::size_t kMaxBuffer = 1 << 20;
constexpr std::size_t kMaxCollection = 1024;

template <typename T>
LHMRESULT Put(LHMValues* values, std::uint32_t key, T value) {
    auto v = Acquire<LHMValues>(values, ObjectKind::Values);
    if (!v)
        return LHM_E_INVALIDARG;
    std::lock_guard lock(v->lock);
    v->items[key] = std::move(value);
    return LHM_S_OK;
}

template <typename T>
std::optional<T> Get(LHMValues* values, std::uint32_t key) {
    auto v = Acquire<LHMValues>(values, ObjectKind::Values);
    return v ? Find<T>(*v, key) : std::nullopt;
}

}  // namespace

LHM_EXPORT LHMRESULT CreatePortDevValInstance(LHMValues** values) {
    return hightarn::CreateTracked(values, ObjectKind::Values);
}

LHM_EXPORT LHMRESULT CreatePortDevPropVarColInstance(LHMCollection** collection) {
    return hightarn::CreateTracked(collection, ObjectKind::Collection);
}

LHM_EXPORT LHMRESULT Clear(LHMValues* values) {
    auto v = Acquire<LHMValues>(values, ObjectKind::Values);
    if (!v)
        return LHM_E_INVALIDARG;
    std::lock_guard lock(v->lock);
    v->items.clear();
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT SetGuidValue(uint32_t key, const uint8_t* guid16, LHMValues* values) {
    if (!guid16)
        return LHM_E_INVALIDARG;
    LHMValues::Guid g;
    std::memcpy(g.data(), guid16, 16);
    return Put(values, key, g);
}

LHM_EXPORT LHMRESULT SetUnsignedIntegerValue(uint32_t key, uint32_t value, LHMValues* values) {
    return Put(values, key, value);
}

LHM_EXPORT LHMRESULT SetStringValue(uint32_t key, const char16_t* text, LHMValues* values) {
    if (!text)
        return LHM_E_INVALIDARG;
    return Put(values, key, std::u16string(text));
}

LHM_EXPORT LHMRESULT SetBufferValue(uint32_t key, const uint8_t* bytes, uint32_t length,
                                    LHMValues* values) {
    if ((!bytes && length) || length > kMaxBuffer)
        return LHM_E_INVALIDARG;
    return Put(values, key, std::vector<std::uint8_t>(bytes, bytes + length));
}

LHM_EXPORT LHMRESULT SetIPortableDevicePropVariantCollectionValue(uint32_t key,
                                                                  LHMCollection* collection,
                                                                  LHMValues* values) {
    auto c = Acquire<LHMCollection>(collection, ObjectKind::Collection);
    if (!c)
        return LHM_E_INVALIDARG;
    return Put(values, key, c->items);
}

LHM_EXPORT LHMRESULT GetUnsignedIntegerValue(uint32_t key, uint32_t* value, LHMValues* values) {
    auto v = Get<std::uint32_t>(values, key);
    if (!value || !v)
        return LHM_E_NOT_FOUND;
    *value = *v;
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT GetStringValue(uint32_t key, char16_t** text, LHMValues* values) {
    auto v = Get<std::u16string>(values, key);
    if (!text || !v)
        return LHM_E_NOT_FOUND;
    *text = hightarn::CopyText(*v);
    return *text ? LHM_S_OK : LHM_E_OUTOFMEMORY;
}

LHM_EXPORT LHMRESULT GetBufferValue(uint32_t key, uint8_t** bytes, uint32_t* length,
                                    LHMValues* values) {
    auto v = Get<std::vector<std::uint8_t>>(values, key);
    if (!bytes || !length || !v)
        return LHM_E_NOT_FOUND;
    *bytes = static_cast<uint8_t*>(std::malloc(std::max<std::size_t>(v->size(), 1)));
    if (!*bytes)
        return LHM_E_OUTOFMEMORY;
    if (!v->empty())
        std::memcpy(*bytes, v->data(), v->size());
    *length = static_cast<uint32_t>(v->size());
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT GetErrorValue(uint32_t key, LHMRESULT* value, LHMValues* values) {
    auto v = Get<LHMValues::Error>(values, key);
    if (!value || !v)
        return LHM_E_NOT_FOUND;
    *value = v->hr;
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT GetIPortableDevicePropVariantCollectionValue(uint32_t key,
                                                                  LHMCollection** collection,
                                                                  LHMValues* values) {
    auto v = Get<std::vector<LHMVariant>>(values, key);
    if (!collection || !v)
        return LHM_E_NOT_FOUND;
    *collection =
        hightarn::Track(std::make_shared<LHMCollection>(LHMCollection{*v}), ObjectKind::Collection);
    return LHM_S_OK;
}

// Collections belong to one caller at a time, as the real library's do.
LHM_EXPORT LHMRESULT DevPropVarColAdd(const LHMVariant* variant, LHMCollection* collection) {
    auto c = Acquire<LHMCollection>(collection, ObjectKind::Collection);
    if (!variant || !c || c->items.size() >= kMaxCollection)
        return LHM_E_INVALIDARG;
    c->items.push_back(*variant);
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT GetCount(uint32_t* count, LHMCollection* collection) {
    auto c = Acquire<LHMCollection>(collection, ObjectKind::Collection);
    if (!count || !c)
        return LHM_E_INVALIDARG;
    *count = static_cast<uint32_t>(c->items.size());
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT GetAt(uint32_t index, LHMVariant* variant, LHMCollection* collection) {
    auto c = Acquire<LHMCollection>(collection, ObjectKind::Collection);
    if (!variant || !c || index >= c->items.size())
        return LHM_E_INVALIDARG;
    *variant = c->items[index];
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT LHMPropVariantClear(LHMVariant* variant) {
    if (variant)
        *variant = LHMVariant{LHM_VT_EMPTY, 0};
    return LHM_S_OK;
}
