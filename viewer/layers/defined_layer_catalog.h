#pragma once
// DefinedLayerCatalog: the background ("defined") layer classes, one row per
// DefinedLayerIndex 0..38 (34 has none), in the order the selection dialog
// offers them. The name is the type name the class sets for itself and the
// name under which a work file stores the layer; the initial level is the
// level a replacing layer starts at; EPSG is the code of the data, -1 where
// it depends on the zone. Classes marked takesLevel are constructed with a
// level, the others without arguments.

#include <array>
#include <string_view>

struct DefinedLayerRow {
    int index;
    const char* name; // UTF-8
    int initialLevel;
    int epsg;
    const char* className;
    bool takesLevel;
};

extern const std::array<DefinedLayerRow, 38> DefinedLayerCatalog;

// The index of the first row (in table order) named exactly `name`; -1.
int DefinedLayerIndexOf(std::string_view name);
// The initial level of the row with that index; -1 when there is none.
int DefinedLayerInitialLevel(int index);
// The row with that index, or null.
const DefinedLayerRow* FindDefinedLayerRow(int index);
