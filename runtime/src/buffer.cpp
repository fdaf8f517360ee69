/*
 * Owns one malloc block and its size: allocating or assigning frees the old block first, so
 * earlier pointers die, and a copy gets a block of its own, or none when the source is empty.
 */
#include "runtime/buffer.h"

#include <cstdlib>
#include <cstring>

CZvqBuffer::CZvqBuffer(const CZvqBuffer& other) {
    *this = other;
}

CZvqBuffer& CZvqBuffer::operator=(const CZvqBuffer& other) {
    if (this == &other)
        return *this;
    Free();
    if (other.data_ && other.size_) {
        if (void* block = Allocate(other.size_))
            std::memcpy(block, other.data_, other.size_);
    }
    return *this;
}

CZvqBuffer::~CZvqBuffer() {
    Free();
}

void* CZvqBuffer::Allocate(std::uint32_t size) {
    Free();
    size_ = size;
    data_ = size ? std::malloc(size) : nullptr;
    return data_;
}

void CZvqBuffer::Free() {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
}
