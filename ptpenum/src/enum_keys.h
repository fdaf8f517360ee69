// The enumerator's registry key, shared with the PTP-IP library and the wizard.
#pragma once

namespace ptpenum {

inline constexpr char16_t kEnumeratorKey[] =
    u"SOFTWARE\\Classes\\CLSID\\{b753a2ae-e23a-472d-9d8e-2c5e371ed458}";
inline constexpr char16_t kParametersKey[] =
    u"SOFTWARE\\Classes\\CLSID\\{b753a2ae-e23a-472d-9d8e-2c5e371ed458}\\Parameters";

}  // namespace ptpenum
