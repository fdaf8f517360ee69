// The objects the library hands out and the table that tracks them, so that a
// stale or foreign pointer is refused instead of used or freed twice.
//
// Lock rule: the table's lock guards the table only and the transports' lock
// (ptpip_entries.cpp) its own table only; each is held just long enough to
// find or change an entry, never across a call into a device, a values object
// or the PTP-IP library. A call holds a reference to every object it uses, so
// a DevRelease from another thread frees it only once that call is over; an
// open device serialises its own calls with its own lock.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "device/hightarn_api.h"

#define LHM_EXPORT extern "C" __attribute__((visibility("default")))

struct LHMManager {};

struct LHMCollection {
    std::vector<LHMVariant> items;
};

struct LHMValues {
    using Guid = std::array<std::uint8_t, 16>;
    struct Error {
        LHMRESULT hr;
    };
    using Value = std::variant<std::uint32_t, Guid, std::u16string, std::vector<std::uint8_t>,
                               std::vector<LHMVariant>, Error>;
    std::mutex lock;  // one caller's values may be read by another's call
    std::map<std::uint32_t, Value> items;
};

namespace hightarn {

enum class ObjectKind { Manager, Device, Values, Collection };

// Puts a new object into the table; the table owns it until it is forgotten.
void* TrackObject(std::shared_ptr<void> object, ObjectKind kind);
template <typename T>
T* Track(std::shared_ptr<T> object, ObjectKind kind) {
    return static_cast<T*>(TrackObject(std::move(object), kind));
}

// The C entries that make a new, empty object of a kind.
template <typename T>
LHMRESULT CreateTracked(T** out, ObjectKind kind) {
    if (!out)
        return LHM_E_INVALIDARG;
    *out = Track(std::make_shared<T>(), kind);
    return LHM_S_OK;
}

// The object when it is live and of that kind, else null.
std::shared_ptr<void> AcquireObject(const void* object, ObjectKind kind);
template <typename T>
std::shared_ptr<T> Acquire(const void* object, ObjectKind kind) {
    return std::static_pointer_cast<T>(AcquireObject(object, kind));
}

struct ForgottenObject {
    ObjectKind kind;
    std::shared_ptr<void> object;
};
// Takes the object out of the table (of the given kind, or of any kind).
std::optional<ForgottenObject> ForgetObject(void* object,
                                            std::optional<ObjectKind> kind = std::nullopt);

// A copy the caller frees with LHMFreeMemory.
char16_t* CopyText(const std::u16string& text);

// A value of the given type under the key, copied out under the object's lock.
template <typename T>
std::optional<T> Find(LHMValues& values, std::uint32_t key) {
    std::lock_guard lock(values.lock);
    auto it = values.items.find(key);
    if (it == values.items.end())
        return std::nullopt;
    const T* v = std::get_if<T>(&it->second);
    return v ? std::optional<T>(*v) : std::nullopt;
}

// Printable ASCII of an outside text for a record line, '?' for the rest, at most 256.
std::string RecordText(const char16_t* text);
// Appends one line to a record file of the state folder.
bool AppendRecord(const std::string& file, const std::string& line);

}  // namespace hightarn
