#pragma once
// Codes of the standard regional mesh of Japan, by which the national data
// sets name their files: a latitude/longitude point to the code of the mesh
// that holds it, and a code back to the mesh's bounds. Degrees throughout, in
// the data set's own datum; nothing is shifted or projected here.
//
// Levels are the MeshLevel numbers the layers keep: 1 (first level, "PPQQ"),
// 2 (second level, "PPQQrc"), 25 (five-times mesh, written as the third-level
// code of its south-west third-level mesh, R and C each 0 or 5) and 3 (third
// level, "PPQQrcRC"). A mesh owns its south and west edges.
//
// The codes are well formed for latitudes 6 2/3 to below 66 2/3 degrees and
// longitudes 100 to below 200; outside that they name no mesh. A point within
// the tolerance below a boundary counts as beyond it, except that a digit is
// never pushed past its range: such a point keeps the mesh that really holds
// it. A coordinate that is not a finite number gets an empty code.

#include <optional>
#include <string>
#include <string_view>

inline constexpr int kMeshLevelFirst = 1;
inline constexpr int kMeshLevelSecond = 2;
inline constexpr int kMeshLevelFiveTimes = 25;
inline constexpr int kMeshLevelThird = 3;

// Tolerance added to lat x 1.5 for the first-level row; the 1 km and 250 m
// elevation image layers use kFirstLevelToleranceWide.
inline constexpr double kFirstLevelTolerance = 1e-8;
inline constexpr double kFirstLevelToleranceWide = 1e-7;

struct MeshBounds {
    double west = 0;
    double north = 0;
    double east = 0;
    double south = 0;
};

struct MeshCellSize {
    double height = 0; // degrees of latitude
    double width = 0;  // degrees of longitude
};

// The size of a mesh of the level; false for a level other than 1, 2, 25, 3.
bool RegionalMeshCellSize(int level, MeshCellSize* size);

// Empty for a level other than 1, 2, 25 and 3.
std::string RegionalMeshCode(int level, double lat, double lon, double firstLevelTolerance = kFirstLevelTolerance);

// Bounds read from the code's fixed digit positions; the code is not checked
// (a code of another level gives bounds that do not belong to it). Nothing for
// an unknown level.
std::optional<MeshBounds> RegionalMeshBounds(std::string_view code, int level);
