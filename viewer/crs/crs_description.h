#pragma once
// The description of a coordinate system, one fact per line in Japanese and
// English, for the list box of the description dialog: projected system,
// geographic system, datum, ellipsoid with its axes and flattening, prime
// meridian, angular and linear units, and the projection method with its
// labelled parameters. The system is given by an EPSG code (projected or
// geographic; below 2000 the caller's own number of a system without one,
// shown with the caller's name) and its PROJ.4 text. Lines come from what the
// EPSG look-ups know of the code, completed from the text; a code no table
// knows gives no line for that fact, and nothing here shows an error.
// Each line keeps the line feed that ends its format.

#include <optional>
#include <string>
#include <vector>

class QListWidget;

// Chartwise's description, or the conversion programs' one: they set the
// keys with their own PROJ.4 reading, print the semi-minor axis with ten
// decimals and describe only ellipsoids with an EPSG code.
enum class DescriptionBuild { Chartwise, Tools };

// The lines; none (std::nullopt) when there is no PROJ.4 text at all.
std::optional<std::vector<std::string>> DescribeCoordinateSystemLines(
    int code, const std::string& name, const char* proj4, DescriptionBuild build = DescriptionBuild::Chartwise);

// Replaces the list box's items by the lines (shown without their final line
// feed, which a list box row cannot show); without a PROJ.4 text the list box
// keeps what it had.
void DescribeCoordinateSystem(QListWidget* list, int code, const std::string& name, const char* proj4,
                              DescriptionBuild build = DescriptionBuild::Chartwise);
