#pragma once
// The version number of the map work file that a raster layer's "Layer"
// element belongs to, as the layers compare it when they read the element
// (the number rule is the work file's own, WorkFileVersionNumber).

#include "platform/formats/xml.h"
#include "viewer/workfile/work_file.h"

// The number of the "Version" child of the document element that holds
// `node`; 0 when the document has none.
int WorkFileVersionOf(CXmlNode node);
