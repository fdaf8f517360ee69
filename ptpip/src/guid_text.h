// The registry form of a GUID: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", with
// the first three fields taken little-endian from the 16 stored bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "packets.h"

namespace ptpip {

std::u16string FormatGuidText(const Guid& g);
// Accepts the 38-character form, either case; anything else gives nothing.
std::optional<Guid> ParseGuidText(std::u16string_view text);

}  // namespace ptpip
