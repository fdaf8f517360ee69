#include "foundation/key_value.h"

#include <cstring>

#include "foundation/results.h"

namespace foundation {

int CKeyValue::Read(std::int32_t id, void* buffer, std::int32_t* length) const {
    if (!length)
        return kBadLength;
    const auto it = items_.find(id);
    if (it == items_.end())
        return kNotFound;
    const auto size = static_cast<std::int32_t>(it->second.size());
    if (buffer) {
        if (*length < size) {
            *length = size;
            return kTooShort;
        }
        if (size)
            std::memcpy(buffer, it->second.data(), it->second.size());
    }
    *length = size;
    return kOk;
}

int CKeyValue::Write(std::int32_t id, const void* data, std::int32_t length) {
    if (length < 0 || (length > 0 && !data))
        return kBadArgument;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    items_[id].assign(bytes, bytes + length);
    return kOk;
}

const std::vector<std::uint8_t>* CKeyValue::Find(std::int32_t id) const {
    const auto it = items_.find(id);
    return it == items_.end() ? nullptr : &it->second;
}

std::vector<std::int32_t> CKeyValue::Ids() const {
    std::vector<std::int32_t> ids;
    ids.reserve(items_.size());
    for (const auto& [id, value] : items_)
        ids.push_back(id);
    return ids;
}

}  // namespace foundation
