#pragma once
// The coordinate-system description's own tables between EPSG coordinate-
// operation methods, GeoTIFF coordinate transformations (CT codes), method
// names, parameter labels and the seven parameter slots of a transformation.
// Lookups of codes the tables do not hold answer with the documented
// fallback; none fails.

#include <array>

// GeoTIFF transformation of an EPSG method; 32767 (user defined) for others.
int EpsgMethodToCt(int method);

// The one EPSG method a GeoTIFF transformation stands for; 0 for others.
int CtToEpsgMethod(int ct);

// "Transverse Mercator" for 9807 and so on; "unnamed" for unknown methods.
const char* MethodName(int method);

// Japanese and English label of a parameter, keyed by its GeoTIFF key id
// (3078-3096) or by its EPSG parameter code (8801-8836); "unnamed" otherwise.
const char* ParameterLabel(int keyOrEpsgCode);

// Slots in the order libgeotiff returns a transformation's parameters.
// A slot without a parameter holds 0.
struct TransformSlots {
    std::array<int, 7> keyIds{};
    std::array<int, 7> epsgCodes{};
};

// The slots of a transformation; false (and both lists all 0) for a
// transformation that has none.
bool TransformParameterSlots(int ct, TransformSlots* result);
