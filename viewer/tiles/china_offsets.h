#pragma once
// The GCJ-02 offset of map content in China: positions in WGS 84 (GPS
// readings, GPX files) are shifted with Wgs84ToGcj02 so that they line up
// with the background layers whose tiles are drawn in offset coordinates.
// The inverse has no closed form and is found by iterating the forward
// shift. Pure functions of their arguments, safe from any thread.

// The shifted latitude and longitude of a WGS 84 point, in degrees; a point
// outside the coarse box around China is handed back unchanged. With a null
// output place nothing is written. The inputs are taken by value, so the
// outputs may be the input variables.
void Wgs84ToGcj02(double lat, double lon, double* outLat, double* outLon);

// The WGS 84 point whose shift is the given GCJ-02 point, to well below a
// centimetre; a point outside the box is handed back unchanged. Null outputs
// and aliasing as for Wgs84ToGcj02.
void Gcj02ToWgs84(double lat, double lon, double* outLat, double* outLon);

// True outside the box lon 72.004 .. 137.8347, lat 0.8293 .. 55.8271; the
// edges belong to the box.
bool IsOutsideChina(double lat, double lon);

// The raw offset series at x = lon - 105, y = lat - 35: `a` becomes the
// latitude shift and `b` the longitude shift once converted to degrees.
void GcjOffsetSeries(double x, double y, double* a, double* b);

// The Baidu service's further offset of GCJ-02 (BD-09) and its own Mercator
// plane of BD-09 degrees (metres, from longitude 0 and the equator), in
// which it numbers its tiles. The plane is the service's published
// polynomial fit in latitude bands; the way back from BD-09 is the usual
// approximate inverse, within a few centimetres.
void Gcj02ToBd09(double lat, double lon, double* outLat, double* outLon);
void Bd09ToGcj02(double lat, double lon, double* outLat, double* outLon);
void Bd09ToBd09Mc(double lat, double lon, double* x, double* y);
void Bd09McToBd09(double x, double y, double* lat, double* lon);
