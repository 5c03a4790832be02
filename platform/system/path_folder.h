#pragma once
// The folder part of a path, shared by the viewer and the tools.

#include <string>

namespace platform {

// The folder part of a path with the separator it ends in, after a drive
// letter when there is one ("D:\data\roads.shp" -> "D:\data\",
// "/a/b/" -> "/a/b/"). A folder written without a final separator gives
// its parent ("/a/b" -> "/a/"); a bare name gives the empty text.
std::string GetPathFolder(const std::string& path);

} // namespace platform
