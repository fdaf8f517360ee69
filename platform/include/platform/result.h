// A value or the std::error_code that says why there is none; the return type
// of every platform call that can fail and also has something to give back.
#pragma once

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

namespace platform {

// The error of the last failed system call, as an error_code.
inline std::error_code LastSystemError(int err = errno) {
    return std::error_code(err, std::generic_category());
}
inline std::error_code MakeError(std::errc e) {
    return std::make_error_code(e);
}

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(std::error_code error) : error_(error) {}
    Result(std::errc error) : error_(std::make_error_code(error)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    std::error_code error() const { return error_; }

    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T&& operator*() && { return std::move(*value_); }

private:
    std::optional<T> value_;
    std::error_code error_;
};

}  // namespace platform
