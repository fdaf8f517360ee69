// A value or the std::error_code that says why there is none; the return type
// of every platform call that can fail and also has something to give back.
//
// Every facility reports its failures in a std::error_category of its own
// (system calls: the generic category; the registry, crypto, protected data,
// HTTP, XML and PNG: their status enums, which convert to std::error_code and
// compare with it). LW_TRY and LW_TRY_ASSIGN pass a failure on to the caller.
#pragma once

#include <cerrno>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

namespace platform {

// A facility's status enum that converts to std::error_code.
template <typename E>
concept ErrorCodeEnum = std::is_error_code_enum_v<E>;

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
    template <ErrorCodeEnum E>
    Result(E error) : error_(error) {}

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

// Success or why not, for calls with nothing to give back. `return {};` is success;
// a zero error_code (any facility's Ok) is success as well.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(std::error_code error) : error_(error) {}
    Result(std::errc error) : error_(std::make_error_code(error)) {}
    template <ErrorCodeEnum E>
    Result(E error) : error_(error) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    std::error_code error() const { return error_; }

private:
    std::error_code error_;
};

namespace try_detail {

template <typename T>
bool Failed(const Result<T>& r) {
    return !r.ok();
}
template <typename T>
std::error_code Failure(const Result<T>& r) {
    return r.error();
}
inline bool Failed(const std::error_code& e) {
    return static_cast<bool>(e);
}
inline std::error_code Failure(const std::error_code& e) {
    return e;
}
// A status enum is passed on as it is, so that a function returning that enum
// can use LW_TRY as well as one returning a Result.
template <ErrorCodeEnum E>
bool Failed(E e) {
    return static_cast<bool>(std::error_code(e));
}
template <ErrorCodeEnum E>
E Failure(E e) {
    return e;
}

}  // namespace try_detail

}  // namespace platform

#define LW_TRY_CONCAT_INNER_(a, b) a##b
#define LW_TRY_CONCAT_(a, b) LW_TRY_CONCAT_INNER_(a, b)

// Evaluates a Result, an error_code or a status enum; returns its failure from
// the enclosing function.
#define LW_TRY(...)                                                \
    do {                                                           \
        auto&& lw_try_value_ = (__VA_ARGS__);                      \
        if (::platform::try_detail::Failed(lw_try_value_))         \
            return ::platform::try_detail::Failure(lw_try_value_); \
    } while (false)

// `LW_TRY_ASSIGN(auto fd, OpenRegularFile(path, O_RDONLY));` declares (or
// assigns) the value of a Result, or returns its error from the enclosing function.
#define LW_TRY_ASSIGN(lhs, ...) \
    LW_TRY_ASSIGN_IMPL_(LW_TRY_CONCAT_(lw_try_result_, __LINE__), lhs, __VA_ARGS__)
#define LW_TRY_ASSIGN_IMPL_(tmp, lhs, ...) \
    auto tmp = (__VA_ARGS__);              \
    if (!tmp.ok())                         \
        return tmp.error();                \
    lhs = std::move(tmp).value()
