// Items kept by numeric id, each a block of bytes.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace foundation {

class CKeyValue {
public:
    // *length in: buffer size; out: the item's size. buffer null asks the size.
    // 90 when missing, 105 when the buffer is too short.
    int Read(std::int32_t id, void* buffer, std::int32_t* length) const;
    int Write(std::int32_t id, const void* data, std::int32_t length);
    const std::vector<std::uint8_t>* Find(std::int32_t id) const;
    void Remove(std::int32_t id) { items_.erase(id); }
    void Clear() { items_.clear(); }
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    // Ids in ascending order.
    std::vector<std::int32_t> Ids() const;

private:
    std::map<std::int32_t, std::vector<std::uint8_t>> items_;
};

}  // namespace foundation
