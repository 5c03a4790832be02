#pragma once
// The per-user working folder of the map image export and of other scratch
// work: "Chartwise/" in the user's Documents folder, with its trailing
// separator; empty when the system names no Documents folder, in which case
// callers must refuse (a relative scratch folder would land in the current
// folder).

#include <string>

std::string GetUserDataFolder();
