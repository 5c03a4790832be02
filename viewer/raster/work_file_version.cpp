/*
 * Finds the version from the document's root, whichever node is given.
 */
#include "viewer/raster/work_file_version.h"

int WorkFileVersionOf(CXmlNode node)
{
    const CXmlNode version = node.SelectSingleNode("/*/Version");
    return version ? WorkFileVersionNumber(version.Text()) : 0;
}
