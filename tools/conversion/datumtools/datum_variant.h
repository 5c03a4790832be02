#pragma once
// What makes Datumhop and Quakeshift two programs of one dialog: the datum
// pair with its grid file, and the texts that name it.

#include "tools/conversion/point_text_file.h"

#include <QString>

namespace datumtools {

struct DatumToolVariant {
    const char* programName;      // "Datumhop"
    conversion::DatumPair pair;
    const char* gridFileName;     // in the program folder
    const char* caption;          // main dialog
    const char* aboutMenuText;
    const char* forwardLine;      // point page's direction lines
    const char* reverseLine;
    int geographicForward;        // output EPSG code of modes 1 and 4
    int geographicReverse;
    int planeForwardBase;         // + zone: output EPSG code of modes 2 and 3
    int planeReverseBase;
};

const DatumToolVariant& DatumhopVariant();
const DatumToolVariant& QuakeshiftVariant();

} // namespace datumtools
