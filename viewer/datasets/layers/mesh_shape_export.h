#pragma once
// The dialog side of a data-set layer's mesh Shape export: asks for the file
// (named after the layer's folder), drops a stale quad-tree index beside it,
// runs the layer's writer and tells the user whether the set was made.
// Nothing is written when the user cancels.

#include <functional>
#include <string>

class CImageObj;

// `write` makes the set at the path: the number of meshes written, or -1
// when it could not be written.
void ExportMeshShape(CImageObj& layer, const std::function<int(const std::string& path)>& write,
                     const char* doneMessage = "作成が完了しました");
