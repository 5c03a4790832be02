#pragma once
// Opening a Shape file set for reading or update as shapelib does, without
// its one blind spot: a .shx of only its header that states a length of
// up to a gigabyte makes shapelib allocate for that many records (it checks
// the length against the file only when the file holds more than a
// header). Such a set is refused as shapelib refuses other damage: the
// result is null.
//
// Paths are UTF-8. Nothing here reports; `hooks` null means shapelib's own.

#include <shapefil.h>

#include <string>

namespace platform {

SHPHandle OpenShape(const std::string& path, const char* access, SAHooks* hooks = nullptr);

// False when the .shx beside `path` (either letter case, as shapelib looks)
// holds nothing but a header that states records.
bool ShapeIndexHeaderFits(const std::string& path);

} // namespace platform
