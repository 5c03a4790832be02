#pragma once
// The city list of the defined-layer settings dialog ("csv/JapanCity.csv"):
// CP932 lines of comma-separated fields without quoting. Every non-empty
// line is a row; fields beyond the list's seven columns are dropped, and a
// line that is not CP932 is skipped.

#include <QString>
#include <QStringList>

#include <string_view>
#include <vector>

inline constexpr int kCityListColumns = 7;

std::vector<QStringList> ParseCityList(std::string_view cp932);
