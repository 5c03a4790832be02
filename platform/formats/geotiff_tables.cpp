/*
 * Holds constant tables and the linear searches over them that lead from an EPSG method to a
 * GeoTIFF transformation and back, from a method to its name, and from a transformation to the
 * keys and codes of its seven parameters. The tables are tied together only by the numbers in
 * them. A transformation that kMethodToCt can produce has a row in kCtToMethod and appears in
 * kSlotRows, so a new one has to be added in all three places. There is no changing state, so the
 * functions can be called in any order.
 */
#include "platform/formats/geotiff_tables.h"

#include <algorithm>
#include <iterator>

namespace {

// One step of a mapping, read from left to right by Map. The two directions are separate tables
// because the mapping is not one to one.
struct CodeToCode {
    int from;
    int to;
};

// Several methods may share a transformation: 9810, 9829 and 9830 all become 15, and 1024, 9804,
// 9805 and 9841 all become 7. The variant is lost in this step, so keep the method code as well if
// it matters later.
constexpr CodeToCode kMethodToCt[] = {
    {9807, 1},  {9812, 3},  {9815, 3},  {9813, 4},  {9814, 5},  {1024, 7},  {9804, 7},  {9805, 7},
    {9841, 7},  {9802, 8},  {9803, 8},  {9801, 9},  {9820, 10}, {9822, 11}, {9810, 15}, {9829, 15},
    {9830, 15}, {9809, 16}, {9823, 17}, {9806, 18}, {9818, 22}, {9811, 26}, {9808, 27},
};

// Each transformation appears once, with one method standing for its whole group. A round trip can
// therefore change the code: 9815 becomes 3, and 3 comes back as 9812.
constexpr CodeToCode kCtToMethod[] = {
    {1, 9807},  {3, 9812},  {4, 9813},  {5, 9814},  {7, 9804},  {8, 9802},  {9, 9801},  {10, 9820},
    {11, 9822}, {15, 9810}, {16, 9809}, {17, 9823}, {18, 9806}, {22, 9818}, {26, 9811}, {27, 9808},
};

struct CodeName {
    int code;
    const char* name;
};

// Covers more methods than kMethodToCt does, so a method can have a name and still map to 32767,
// as 9819 does. Names are not unique (1024 and 9804 share one), so a name cannot be turned back
// into a code.
constexpr CodeName kMethodNames[] = {
    {1024, "Mercator (1SP)"},
    {9601, "Longitude Rotation"},
    {9602, "Geodetic/geocentric Conversions"},
    {9603, "Geocentric Translations"},
    {9604, "Molodenski"},
    {9605, "Abridged Molodenski Transformation"},
    {9606, "Position Vector 7-param. Transformation"},
    {9607, "Coordinate Frame 7-param. Transformation"},
    {9608, "Similarity Transform"},
    {9609, "2-dimensional Affine Transformation"},
    {9610, "2nd-order Polynomial Function"},
    {9611, "3rd-order Polynomial Function"},
    {9612, "4th-order Polynomial Function"},
    {9613, "NADCON"},
    {9614, "Canada NTv1"},
    {9615, "Canada NTv2"},
    {9616, "Vertical Offset"},
    {9617, "Madrid to ED50"},
    {9621, "Similarity Transformation"},
    {9623, "Affine General Geometric Transformation"},
    {9624, "Affine Parametric Transformation"},
    {9648, "General Polynomial of Degree 6"},
    {9651, "Reversible Polynomial of Degree 4"},
    {9653, "Complex Polynomial of Degree 4"},
    {9655, "France Geocentric Interpolation"},
    {9657, "Vertical Offset and Slope"},
    {9659, "Geographic 3D to 2D Conversions"},
    {9666, "UKOOA P6 Seismic Bin Grid Transformation"},
    {9801, "Lambert Conic Conformal (1SP)"},
    {9802, "Lambert Conic Conformal (2SP)"},
    {9803, "Lambert Conic Conformal (2SP Belgium)"},
    {9804, "Mercator (1SP)"},
    {9805, "Mercator (2SP)"},
    {9806, "Cassini-Soldner"},
    {9807, "Transverse Mercator"},
    {9808, "Transverse Mercator (South Orientated)"},
    {9809, "Oblique Stereographic"},
    {9810, "Polar Stereographic"},
    {9811, "New Zealand Map Grid"},
    {9812, "Hotine Oblique Mercator"},
    {9813, "Laborde Oblique Mercator"},
    {9814, "Swiss Oblique Cylindrical"},
    {9815, "Oblique Mercator"},
    {9816, "Tunisia Mining Grid"},
    {9817, "Lambert Conic Near-Conformal"},
    {9818, "American Polyconic"},
    {9819, "Krovak Oblique Conformal Conic"},
    {9820, "Lambert Azimuthal Equal Area"},
    {9821, "Lambert Azimuthal Equal Area (Spherical)"},
    {9822, "Albers Equal Area"},
    {9823, "Equidistant Cylindrical"},
    {9824, "Transverse Mercator Zoned Grid System"},
    {9825, "Pseudo Plate Carree"},
    {9826, "Lambert Conic Conformal(West Orientated)"},
    {9827, "Bonne"},
    {9828, "Bonne (South Orietated)"},
    {9829, "Polar Stereographic (variant B)"},
    {9830, "Polar Stereographic (variant C)"},
    {9831, "Guam Projection"},
    {9832, "Modified Azimuthal Equidistant"},
    {9833, "Hyperbolic Cassini-Soldner"},
    {9834, "Lambert Cylindrical Equal Area (Spherical)"},
    {9835, "Lambert Cylindrical Equal Area"},
    {9836, "Geocentric / topocentric conversions"},
    {9837, "Geocentric / topocentric conversions"},
    {9838, "Vertical Perspective"},
    {9839, "Vertical Perspective (orthographic case)"},
    {9840, "Orthographic Projection"},
    {9841, "Mercator (1SP) (Spherical)"},
    {9842, "Equidistant Cylindrical"},
    {9843, "Geographic 2D CRS axis order reversal"},
    {9844, "Geographic 3D CRS axis order change"},
};

// A parameter may be known under a GeoTIFF key, an EPSG code or both; a 0 marks the missing one
// and must never be matched as a number.
struct Label {
    int keyId; // 0: none
    int epsgCode; // 0: none
    const char* text;
};

// Both number columns are searched with the same argument. That works because key ids (3078 to
// 3096) and EPSG codes (8801 to 8836) do not overlap: 3092 and 8805 both find the natural origin
// scale factor.
constexpr Label kParameterLabels[] = {
    {3078, 8823, "第1標準緯線(Std Parallel 1 Latitude) :"},
    {3079, 8824, "第2標準緯線(Std Parallel 2 Latitude) :"},
    {3080, 8802, "原点経度(Natural Origin Longitude) :"},
    {3081, 8801, "原点緯度(Natural Origin Latitude) :"},
    {3082, 8806, "X軸補正値(False Easting) :"},
    {3083, 8807, "Y軸補正値(False Northing) :"},
    {3084, 8822, "原点経度補正(False Origin Longitude) :"},
    {3085, 8821, "原点緯度補正(False Origin Latitude) :"},
    {3086, 8826, "X軸原点補正(False Origin Easting) :"},
    {3087, 8827, "Y軸原点補正(False Origin Northing) :"},
    {3088, 8812, "投影中心経度(Project Center Longitude) :"},
    {3089, 8811, "投影中心緯度(Project Center Latitude) :"},
    {3090, 8816, "X軸投影中心(Project Center Easting) :"},
    {3091, 8817, "Y軸投影中心(Project Center Northing) :"},
    {3092, 8805, "縮尺倍率(Natural Origin Scale Factor) :"},
    {3093, 8815, "倍率(Initial Line Scale Factor) :"},
    {3094, 8813, "方位角(Azimuth) :"},
    {3095, 0, "経度角度単位(GeogAngularUnit Longitude at Straight Vertical Pole) :"},
    {3096, 8814, "Angle Rectified To Skewed Grid :"},
    {0, 8818, "擬似標準緯線(Pseudo Std Parallel Latitude) :"},
    {0, 8819, "擬似標準平行倍率(Pseudo Std Parallel Scale Factor) :"},
    {0, 8828, "球面原点緯度(Spherical Origin Latitude) :"},
    {0, 8829, "球面原点経度(Spherical Origin Longitude) :"},
    {0, 8830, "初期経度(Initial Longitude) :"},
    {0, 8831, "帯幅(Zone Width) :"},
    {0, 8832, "標準緯線(Latitude Of Standard Parallel) :"},
    {0, 8833, "原点経度(Longitude Of Origin) :"},
    {0, 8834, "地表原点緯度(Latitude Of Topocentric Origin) :"},
    {0, 8835, "地表原点経度(Longitude Of Topocentric Origin) :"},
    {0, 8836, "地表楕円体高度(Ellipsoidal Height Of Topocentric Origin) :"},
};

// One row serves every transformation in cts that shares the same slot layout. The list holds at
// most four; a fifth needs another row with the same slots, as the first two rows show.
struct SlotRow {
    std::array<int, 4> cts; // 0 ends the list
    TransformSlots slotIds;
};

// The position in each list is the parameter's index, so entries must not be reordered or closed
// up over a 0. For transformation 8, slot 2 is the first standard parallel (3078, 8823), while for
// 11 that parameter sits in slot 0. The key in slot 5 is 3082 throughout, but its EPSG code is
// 8806, 8816 or 8826 depending on the row. Transformation 5 has key ids only, so its EPSG list is
// all 0.
constexpr SlotRow kSlotRows[] = {
    {{1, 7, 9, 15}, {{3081, 3080, 0, 0, 3092, 3082, 3083}, {8801, 8802, 0, 0, 8805, 8806, 8807}}},
    {{16, 22, 27, 0}, {{3081, 3080, 0, 0, 3092, 3082, 3083}, {8801, 8802, 0, 0, 8805, 8806, 8807}}},
    {{3, 0, 0, 0}, {{3089, 3088, 3094, 3096, 3093, 3082, 3083}, {8811, 8812, 8813, 8814, 8815, 8816, 8817}}},
    {{4, 0, 0, 0}, {{3089, 3088, 3094, 0, 3093, 3082, 3083}, {8811, 8812, 8813, 0, 8815, 8816, 8817}}},
    {{5, 0, 0, 0}, {{3089, 3088, 0, 0, 0, 3082, 3083}, {}}},
    {{8, 0, 0, 0}, {{3085, 3084, 3078, 3079, 0, 3082, 3083}, {8821, 8822, 8823, 8824, 0, 8826, 8827}}},
    {{10, 17, 0, 0}, {{3089, 3088, 0, 0, 3092, 3082, 3083}, {8811, 8812, 0, 0, 8805, 8806, 8807}}},
    {{11, 0, 0, 0}, {{3078, 3079, 3081, 3080, 0, 3082, 3083}, {8823, 8824, 8821, 8822, 0, 8826, 8827}}},
    {{18, 26, 0, 0}, {{3081, 3080, 0, 0, 0, 3082, 3083}, {8801, 8802, 0, 0, 0, 8806, 8807}}},
};

// Returns the first match, so a second row with the same from value would have no effect. The
// caller picks the fallback because "not found" is 32767 in one direction and 0 in the other.
int Map(const CodeToCode* begin, const CodeToCode* end, int from, int fallback)
{
    const auto it = std::find_if(begin, end, [from](const CodeToCode& row) { return row.from == from; });
    return it == end ? fallback : it->to;
}

} // namespace

int EpsgMethodToCt(int method)
{
    return Map(std::begin(kMethodToCt), std::end(kMethodToCt), method, 32767);
}

int CtToEpsgMethod(int ct)
{
    return Map(std::begin(kCtToMethod), std::end(kCtToMethod), ct, 0);
}

const char* MethodName(int method)
{
    // The result points to a string constant: it stays valid for the whole run and must not be
    // freed.
    for (const CodeName& row : kMethodNames) {
        if (row.code == method)
            return row.name;
    }
    return "unnamed";
}

const char* ParameterLabel(int keyOrEpsgCode)
{
    // Without this test 0 would match the first row that lacks an EPSG code, the one for key 3095,
    // and return its label.
    if (keyOrEpsgCode == 0)
        return "unnamed";
    for (const Label& row : kParameterLabels) {
        if (row.keyId == keyOrEpsgCode || row.epsgCode == keyOrEpsgCode)
            return row.text;
    }
    return "unnamed";
}

bool TransformParameterSlots(int ct, TransformSlots* result)
{
    *result = {};
    // Zero also pads the short cts lists, so a search for it would hit the row of 16, 22 and 27
    // and report parameters for no transformation. The result is cleared before this test, so a
    // false answer never leaves old slots behind.
    if (ct == 0)
        return false;
    for (const SlotRow& row : kSlotRows) {
        if (std::find(row.cts.begin(), row.cts.end(), ct) != row.cts.end()) {
            *result = row.slotIds;
            return true;
        }
    }
    return false;
}
