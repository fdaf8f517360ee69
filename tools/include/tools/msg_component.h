// The interface of the outside component that the shell notifier tells about
// a folder and a file. A component is a shared library registered per user or
// per machine under Software\Classes\CLSID\<class>\InprocServer32 (default
// value: the library's absolute path); it exports ZvComCreateInstance.
#pragma once

#include <cstdint>

extern "C" {

inline constexpr char kZvMsgComponentClsid[] = "{5765DF8B-F759-42F9-AA1D-BED8C6C0EAB1}";
inline constexpr char kZvMsgComponentIid[] = "{C02650A6-EE22-446E-900C-B5107ADD8F2E}";

// Variant types, with their automation numbers.
inline constexpr std::uint16_t kZvVtUi1 = 17;
inline constexpr std::uint16_t kZvVtVariant = 12;
inline constexpr std::uint16_t kZvVtArray = 0x2000;

// A one-dimensional array held in a variant: bytes (VT_ARRAY | VT_UI1) or
// variants (VT_ARRAY | VT_VARIANT).
struct ZvMsgVariant {
    std::uint16_t vt;
    std::uint32_t count;  // elements
    const void* data;     // std::uint8_t[count] or ZvMsgVariant[count]
};

struct ZvMsgComponent;

// The interface's own methods, after those every component has.
struct ZvMsgComponentVtbl {
    std::uint32_t (*AddRef)(ZvMsgComponent* self);
    std::uint32_t (*Release)(ZvMsgComponent* self);
    std::int32_t (*NotifyFolder)(ZvMsgComponent* self, ZvMsgVariant lists, std::int32_t* result);
    std::int32_t (*NotifyFile)(ZvMsgComponent* self, ZvMsgVariant lists, std::int32_t* result);
};

struct ZvMsgComponent {
    const ZvMsgComponentVtbl* vtbl;
};

// Result codes (HRESULT numbers).
inline constexpr std::int32_t kZvSOk = 0;
inline constexpr std::int32_t kZvENoInterface = std::int32_t(0x80004002u);
inline constexpr std::int32_t kZvEClassNotRegistered = std::int32_t(0x80040154u);

// The component library's entry: a new instance of class `clsid` with interface `iid`.
using ZvComCreateInstanceFn = std::int32_t(const char* clsid, const char* iid,
                                           ZvMsgComponent** out);
}
