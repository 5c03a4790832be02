#pragma once
// One mesh of a data-set layer drawn into a view: the layer's current mesh
// rectangle and CurrentFile go to the view, which draws the file or, when
// it was not found, whitens the mesh.

class CDrawCtrl;
class CImageObj;

// True when the file was found and drawn; the layer's FileName and
// DrawnCount follow. An unreadable file still counts: the view reports it.
bool DrawCurrentMesh(CImageObj& layer, CDrawCtrl& view, bool found);
