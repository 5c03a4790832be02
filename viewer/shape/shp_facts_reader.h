#pragma once
// The short-lived Shape reader of the file-properties dialog, which stands
// below this library and so cannot make one itself: a CShpFile opened
// read-only on the path, with the path as its FileName, listing the facts of
// its data set through FillInfoList.

#include <memory>
#include <string>

class CBaseObj;

// Null when the .shp does not open; a data set whose .dbf alone fails still
// lists its geometry facts.
std::unique_ptr<CBaseObj> OpenShpFactsReader(const std::string& path);

// Makes the file-properties dialog use OpenShpFactsReader.
void RegisterShpFactsReader();
