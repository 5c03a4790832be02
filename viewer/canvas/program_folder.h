#pragma once
// Folder of the running program, where everything that ships beside
// Chartwise is found ("csv/epsg", "Tools/", the symbol font, icons).
#include <string>

// The program's folder with a trailing "/", so callers append relative paths
// such as "csv/epsg" directly; empty when the program's path cannot be read.
std::string GetProgramFolder();
