#pragma once
// Names of the 1 x 1 degree elevation tiles of the world data set and of the
// 5 x 5 degree folders that group them (lat, lon in degrees):
//   tile  "N035E139": the cell whose south-west corner is (floor(lat), floor(lon));
//   group "N035E135_N040E140": south-west and north-east corners of the group.
// A coordinate that is not finite, or beyond any real position, gives an
// empty name.

#include <string>

std::string AlosTileName(double lat, double lon);
std::string AlosGroupName(double lat, double lon);
