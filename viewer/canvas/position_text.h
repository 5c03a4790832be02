#pragma once
// Texts in which the canvas shows a position: world coordinates with the
// precision their system calls for, and longitude/latitude in degrees,
// minutes and seconds. Texts are UTF-8.

#include "platform/system/win_types.h"

#include <string>

// Splits |deg| into whole degrees, whole minutes and seconds; the sign is
// dropped (callers choose E/W and N/S). Always TRUE.
BOOL DegToDms(double deg, int* d, int* m, double* s);

// An angle as every DMS text shows it: |deg| split as DegToDms does, the
// seconds rounded to hundredths and carried into the minutes and degrees when
// they round to 60, so that no text reads 60 seconds or 60 minutes.
struct DmsParts {
    int d = 0;
    int m = 0;
    double s = 0.0;
};
DmsParts DmsForDisplay(double deg);

// One angle: "E139ﾟ30' 0.00"" for a longitude (degrees three wide),
// "N35ﾟ15' 0.00"" for a latitude (two wide); W and S for values <= 0.
std::string FormatDmsAngle(double deg, bool longitude);

// "E139ﾟ30' 0.00", N35ﾟ15' 0.00"": the two angles of FormatDmsAngle.
std::string FormatLonLatDms(double lon, double lat);

// World x and y: "%3.0f, %3.0f" without a definition, "%.6f, %.6f" for a
// geographic one, "%.0f, %.0f" for a projected one.
std::string FormatWorldText(double x, double y, const std::string& proj4);

// The fallback of the DMS text when the map has no coordinate system.
std::string FormatPlainText(double x, double y);

// True when the definition is geographic: its first 13 bytes are "+proj=longlat".
bool IsLongLatDefinition(const std::string& proj4);
