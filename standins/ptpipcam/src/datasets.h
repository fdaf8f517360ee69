/*
 * Declares the writers that append PTP strings and counted arrays to a caller's Writer, and
 * builders that return a finished data set as bytes.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ptpipcam/camera.h"
#include "wire.h"

namespace ptpipcam {

// Listed by 0x1004 and repeated in each ObjectInfo, so both must use this constant.
inline constexpr std::uint32_t kStorageId = 0x00010001;

void PutString(wire::Writer& w, const std::string& text);
void PutArray16(wire::Writer& w, const std::vector<std::uint16_t>& v);
void PutArray32(wire::Writer& w, const std::vector<std::uint32_t>& v);
std::vector<std::uint8_t> BuildStorageInfo(std::uint64_t used);
std::vector<std::uint8_t> BuildObjectInfo(const CameraFile& f);

}  // namespace ptpipcam
