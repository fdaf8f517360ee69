/*
 * Equality for plain data records, field by field; an image record compares its nested geotag
 * through the geotag's own operator.
 */
#include "runtime/data_records.h"

// Values count even when their flag is clear: two records without a latitude still differ if their
// latitude fields hold different numbers.
bool CZvqGeotagData::operator==(const CZvqGeotagData& o) const {
    return hasLatitude == o.hasLatitude && hasLongitude == o.hasLongitude &&
           latitude == o.latitude && longitude == o.longitude && altitude == o.altitude &&
           direction == o.direction && speed == o.speed && accuracy == o.accuracy &&
           hasAltitude == o.hasAltitude;
}

bool CZvqImagePropertyData::operator==(const CZvqImagePropertyData& o) const {
    return width == o.width && height == o.height && orientation == o.orientation &&
           rating == o.rating && label == o.label && captureTime == o.captureTime &&
           protect == o.protect && colorSpace == o.colorSpace && geotag == o.geotag &&
           areas == o.areas;
}

bool CZvqFTPSettingData::operator==(const CZvqFTPSettingData& o) const {
    // Compares contents, case included, up to the first zero unit, because the view is built from
    // GetPtrUnicode's result alone.
    const auto same = [](const CZvqStringData& a, const CZvqStringData& b) {
        return std::u16string_view(a.GetPtrUnicode()) == std::u16string_view(b.GetPtrUnicode());
    };
    return serverType == o.serverType && same(server, o.server) && same(user, o.user) &&
           port == o.port && passive == o.passive && same(folder, o.folder) &&
           same(proxy, o.proxy) && useProxy == o.useProxy && anonymous == o.anonymous &&
           proxyPort == o.proxyPort;
}
