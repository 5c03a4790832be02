#pragma once
// Puts a complete new Shape set in the place of a target's set as a whole.
// The new set lies under `newBase` (its .shp, .shx and .dbf, and a .cpg where
// it has one); the target's old .shp, .shx, .dbf, .cpg and .qix go aside
// first, into `aside` (a folder on the target's file system, which goes with
// them when it is removed), and only then do the new files move in. An old
// .qix never stays beside a new set, where it would make a reader miss
// features.
//
// When any step fails, the new files that moved in are removed and every
// old file goes back, so no failure leaves a set mixed of old and new or
// missing a file; false then. An old file that cannot go back stays in
// `aside`, which is then kept rather than removed with it. Anything but a
// file or a link at one of the target's names (a folder) stops the
// replacement before anything moves, as does a new set that lacks one of
// its three files.

#include <string>

class QTemporaryDir;

namespace platform {

bool ReplaceShapeSet(const std::string& newBase, const std::string& targetBase, QTemporaryDir& aside);

} // namespace platform
