// An owned block of bytes; copies copy the bytes.
#pragma once

#include <cstdint>

#include "runtime/export.h"

class ZVQ_API CZvqBuffer {
public:
    CZvqBuffer() = default;
    CZvqBuffer(const CZvqBuffer& other);
    CZvqBuffer& operator=(const CZvqBuffer& other);
    ~CZvqBuffer();

    // Frees the old block and gives a new uninitialised one (null when memory runs out;
    // the size stays recorded).
    void* Allocate(std::uint32_t size);
    void Free();
    void* GetBuffer() const { return data_; }
    std::uint32_t GetSize() const { return size_; }

private:
    void* data_ = nullptr;
    std::uint32_t size_ = 0;
};
